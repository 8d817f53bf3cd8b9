// Whether the process is ending around the library: the system has already
// ended every other thread, the receive thread among them, and what those
// threads held (a lock, a transfer they were inside) stays held for good.
// Nothing may then wait for them; the library leaves its objects to the
// system instead of destroying them.
#pragma once

namespace wqx {

// True from the moment the system tells the library that the process ends
// with the library still loaded. Does not block; any thread may call it.
bool ProcessEnding();

} // namespace wqx
