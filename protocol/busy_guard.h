// The process-wide busy guard: one request or operation at a time. An
// operation of the client holds it from its start to its return, so that a
// second one (from another thread, or from a callback of the first) is
// refused before it touches anything; a request the engine is asked for
// outside any operation holds it while it awaits its answer.
#pragma once

#include <atomic>

namespace wqx {

// True while a request or an operation runs.
std::atomic<bool> &BusyGuard();

// Tests and sets the guard in one step; clears it again on destruction when
// it was the one that set it.
class TBusyHold {
public:
  TBusyHold();
  ~TBusyHold();
  TBusyHold(const TBusyHold &) = delete;
  TBusyHold &operator=(const TBusyHold &) = delete;
  bool Held() const { return held_; }

private:
  bool held_;
};

// The hold of one whole operation. While it is held, the requests the
// operation makes on its own thread go ahead without testing the guard again.
class TOperationHold {
public:
  TOperationHold();
  ~TOperationHold();
  TOperationHold(const TOperationHold &) = delete;
  TOperationHold &operator=(const TOperationHold &) = delete;
  bool Held() const { return hold_.Held(); }

private:
  TBusyHold hold_;
};

// True on the thread whose operation holds the guard.
bool OperationRunsHere();

// A request or operation that found the guard set: traced, and the
// duplicate-request alert is shown. Nothing else is touched.
void RefuseDuplicate(const char *label);

} // namespace wqx
