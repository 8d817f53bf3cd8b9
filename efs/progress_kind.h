// The kind a progress callback (read, write, listing) is called with.
#pragma once

#include <cstdint>

namespace wqx {

constexpr int32_t kProgressStart = 0;   // once, when the transfer begins
constexpr int32_t kProgressRunning = 1; // after each step of the transfer
constexpr int32_t kProgressEnd = 2;     // once, when it has ended well

} // namespace wqx
