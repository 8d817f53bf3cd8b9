// Calls of the host's callbacks. A C++ host's callback may end with an
// exception; it leaves the callback as THostCallbackFailed, which the call
// boundary reports as EFS_ERR_CALLBACK_FAILED (not as the library's own
// failure to get memory), whatever the host threw.
#pragma once

#include <utility>

namespace wqx {

struct THostCallbackFailed {};

template <typename Callback, typename... Args> void CallHost(Callback callback, Args &&...args) {
  try {
    callback(std::forward<Args>(args)...);
  } catch (...) {
    throw THostCallbackFailed{};
  }
}

} // namespace wqx
