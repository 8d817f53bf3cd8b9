// On POSIX systems exit() and dlclose destroy the library's objects while
// its threads still run, and a thread's end needs no lock they hold: the
// threads are stopped and joined as usual.
#include "platform/library_detach.h"

namespace wqx {

bool LibraryDetaching() { return false; }

bool ProcessEnding() { return false; }

} // namespace wqx
