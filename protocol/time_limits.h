// The time limits of requests and transfers. Tests shorten them; nothing else
// changes them.
#pragma once

#include <cstdint>

namespace wqx {

// The limit in force for a nominal limit in milliseconds (never below 1 ms).
uint32_t TimeLimit(uint32_t nominalMs);

// For tests: every limit becomes nominal / divisor (1 restores them), so a
// test never sleeps out a real limit of 10, 50 or 60 seconds.
void SetTimeLimitDivisor(uint32_t divisor);

} // namespace wqx
