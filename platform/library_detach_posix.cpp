// On POSIX systems exit() and dlclose destroy the library's objects while
// its threads still run, so they can be stopped and joined as usual.
#include "platform/process_exit.h"

namespace wqx {

bool ProcessEnding() { return false; }

} // namespace wqx
