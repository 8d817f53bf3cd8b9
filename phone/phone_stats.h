// Counters a running phone keeps, readable from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace wqx::phone {

struct PhoneStats {
  std::atomic<uint64_t> sessions{0};        // host sessions begun
  std::atomic<uint64_t> requests{0};        // requests taken in (well-formed or not)
  std::atomic<uint64_t> turnarounds{0};     // stop-and-wait turnarounds measured
  std::atomic<uint64_t> turnaroundNsSum{0}; // their total, in nanoseconds
  std::atomic<uint64_t> turnaroundNsMax{0}; // the longest, in nanoseconds
};

} // namespace wqx::phone
