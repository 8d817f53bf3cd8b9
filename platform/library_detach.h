// How far the system has come in taking the library out of the process.
//
// While the library is being detached (unloaded, or the process ends with it
// loaded) its objects are destroyed under the system's loader lock, which a
// thread needs to end: nothing may wait for a thread's end then. When the
// process is ending, the system has already ended every other thread, the
// receive thread among them, and what those threads held (a lock, a
// transfer they were inside) stays held for good: nothing may wait for them
// at all, so the library leaves its objects to the system.
#pragma once

namespace wqx {

// True from the moment the system begins to detach the library. Does not
// block; any thread may call it.
bool LibraryDetaching();

// True when that detach is the end of the process. Does not block; any
// thread may call it.
bool ProcessEnding();

} // namespace wqx
