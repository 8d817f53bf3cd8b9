/*
 * Scales nominal limits by one process-wide atomic divisor, which is never stored as 0.
 */
#include "protocol/time_limits.h"

#include <atomic>

namespace wqx {
namespace {
std::atomic<uint32_t> g_divisor{1};
}

uint32_t TimeLimit(uint32_t nominalMs) {
  uint32_t scaled = nominalMs / g_divisor.load();
  // 5 / 10 truncates to 0, which becomes 1.
  return scaled < 1 ? 1 : scaled;
}

void SetTimeLimitDivisor(uint32_t divisor) { g_divisor.store(divisor < 1 ? 1 : divisor); }

} // namespace wqx
