// How a call of the system failed, as the link sees it: one of a few kinds,
// with the system's own code beside it for the last error that keeps it.
// The backends of platform/ make one right at the failing call; nothing
// above platform/ looks at the system's numbers, only at the kind.
#pragma once

#include <cstdint>

namespace wqx {

enum class LinkErrorKind : uint32_t {
  None,      // no failure
  Gone,      // the phone is gone: unplugged, reset, its end of the pipe closed
  Cancelled, // the transfer was cancelled (a stop, a close)
  TimedOut,  // a wait ran out
  Other,     // anything else
};

struct LinkError {
  LinkErrorKind kind = LinkErrorKind::None;
  uint32_t systemCode = 0; // the system's code, 0 with kind None
};

// Failures the library itself finds, with the system codes that name them
// (the same numbers on every system).
constexpr LinkError kLinkNotOpen{LinkErrorKind::Other, 6};          // ERROR_INVALID_HANDLE
constexpr LinkError kLinkGone{LinkErrorKind::Gone, 31};             // ERROR_GEN_FAILURE: the device no longer functions
constexpr LinkError kLinkCancelled{LinkErrorKind::Cancelled, 995};  // ERROR_OPERATION_ABORTED
constexpr LinkError kLinkTimedOut{LinkErrorKind::TimedOut, 1460};   // ERROR_TIMEOUT
constexpr LinkError kLinkOutOfMemory{LinkErrorKind::Other, 8};      // ERROR_NOT_ENOUGH_MEMORY
constexpr LinkError kLinkInternalError{LinkErrorKind::Other, 1359}; // ERROR_INTERNAL_ERROR

} // namespace wqx
