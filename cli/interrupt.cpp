#include "cli/interrupt.h"

#include <atomic>

namespace wqxcli {
namespace {

// A lock-free atomic may be written from a signal handler.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

} // namespace

bool Interrupted() { return interrupted.load(); }
void NoteInterrupt() { interrupted.store(true); }
void ClearInterrupt() { interrupted.store(false); }

} // namespace wqxcli
