// Where the run's threads may run. The host's threads (the caller, and the
// library's receive thread, which inherits the caller's set) share two
// processors; every phone thread has a third of its own. Fixed places keep
// the wake-ups between host and phone alike from one repetition to the next,
// which on a shared machine would otherwise flip between a few microseconds
// and tens of them with where the scheduler happened to put the threads.
#pragma once

#include <sys/types.h>

namespace wqxbench {

// Puts the calling thread (and the threads it starts later) on the host's
// processors. Call at the start of the program. Returns false when the
// system has fewer than three processors for us, or refuses.
bool PlaceOnHost();

// Puts the calling thread (and the threads it starts later) on the phone's
// processor. Never blocks.
void PlaceOnPhone();

// Whether the thread of that id (of this process) runs on the phone's
// processor alone. False for every thread when the phones have no processor
// of their own.
bool OnPhoneProcessor(pid_t tid);

} // namespace wqxbench
