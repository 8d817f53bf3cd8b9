// How every call of the host enters the library. No exception leaves it:
// what the library can throw is the standard library's report that memory (or
// a thread, a lock) could not be had, and the call then fails with its
// failure value and EFS_ERR_NOT_ENOUGH_MEMORY. An exception of a host's
// callback (base/host_call.h) fails the call with EFS_ERR_CALLBACK_FAILED. An operation also holds the
// busy guard from start to end: one that starts while another runs, on
// another thread or from a callback of the first, is refused as a duplicate
// request before it touches anything.
#pragma once

#include "base/host_call.h"
#include "efs/usb_wqxefs.h"
#include "protocol/busy_guard.h"

#include <utility>

namespace wqx {

// Runs body; an exception it ends with makes the call return failure.
template <typename R, typename Body> R Contained(TUSBWQXEFS &client, R failure, Body &&body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const THostCallbackFailed &) {
    client.LastError = EFS_ERR_CALLBACK_FAILED;
  } catch (...) {
    client.LastError = EFS_ERR_NOT_ENOUGH_MEMORY;
  }
  return failure;
}

template <typename Body> void Contained(TUSBWQXEFS &client, Body &&body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (const THostCallbackFailed &) {
    client.LastError = EFS_ERR_CALLBACK_FAILED;
  } catch (...) {
    client.LastError = EFS_ERR_NOT_ENOUGH_MEMORY;
  }
}

// Runs body as one operation: contained, and refused with failure while
// another request or operation runs.
template <typename R, typename Body>
R Operation(TUSBWQXEFS &client, const char *name, R failure, Body &&body) noexcept {
  return Contained(client, failure, [&]() -> R {
    TOperationHold hold;
    if (!hold.Held()) {
      RefuseDuplicate(name);
      return failure;
    }
    return std::forward<Body>(body)();
  });
}

template <typename Body> void Operation(TUSBWQXEFS &client, const char *name, Body &&body) noexcept {
  Contained(client, [&] {
    TOperationHold hold;
    if (!hold.Held()) {
      RefuseDuplicate(name);
      return;
    }
    std::forward<Body>(body)();
  });
}

} // namespace wqx
