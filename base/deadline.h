// The end of a wait that runs against a time limit. Every wait of the library
// that spans several sleeps measures what is left from one TDeadline, with
// one rounding: MsLeft rounds up, so a sleep of MsLeft never ends before the
// deadline, and it is 0 only once the deadline has passed.
#pragma once

#include <chrono>
#include <cstdint>

namespace wqx {

class TDeadline {
public:
  using Clock = std::chrono::steady_clock;

  explicit TDeadline(uint32_t limitMs) : at_(Clock::now() + std::chrono::milliseconds(limitMs)) {}

  bool Passed() const { return Clock::now() >= at_; }
  uint32_t MsLeft() const {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now());
    return left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0;
  }
  Clock::time_point At() const { return at_; }

private:
  Clock::time_point at_;
};

} // namespace wqx
