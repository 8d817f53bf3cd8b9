// The time limits of requests and transfers. Tests shorten them; nothing else
// changes them.
#pragma once

#include <cstdint>

namespace wqx {

// The limit in force for a nominal limit in milliseconds (never below 1 ms).
uint32_t TimeLimit(uint32_t nominalMs);

// The same for a limit with a name (a request's label, such as
// "SEND WQX_CMD_REQ_GET_DIGEST_KEY", or a wait's): the limit a test set for
// that name, otherwise TimeLimit(nominalMs).
uint32_t TimeLimit(const char *name, uint32_t nominalMs);

// For tests: every limit becomes nominal / divisor (1 restores them), so a
// test never sleeps out a real limit of 10, 50 or 60 seconds.
void SetTimeLimitDivisor(uint32_t divisor);

// For tests: the limit named name becomes limitMs and every other limit
// keeps its length, so that only the wait meant to run out is shortened.
// A limitMs of 0 restores it; RestoreTimeLimits restores every named limit.
void SetTimeLimit(const char *name, uint32_t limitMs);
void RestoreTimeLimits();

} // namespace wqx
