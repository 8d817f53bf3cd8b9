// TEvent: an auto-reset event. Setting it releases one wait; set while nobody
// waits, it stays set until the next wait consumes it.
#pragma once

#include <cstdint>

namespace wqx {

class TEvent {
public:
  TEvent() = default;
  TEvent(const TEvent &) = delete;
  TEvent &operator=(const TEvent &) = delete;

  void Set();
  void Reset();
  // Waits until set or until timeoutMs have passed; true when it was set.
  bool Wait(uint32_t timeoutMs);

  // Waits for the first of count events, tested in the order given; consumes
  // and returns the index of the one found set, or -1 when timeoutMs passed.
  static int WaitAny(TEvent *const *events, int count, uint32_t timeoutMs);

private:
  bool signalled_ = false; // guarded by the events' common lock
};

} // namespace wqx
