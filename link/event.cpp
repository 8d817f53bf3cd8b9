#include "link/event.h"

#include "base/cpu_relax.h"

#include <chrono>

namespace wqx {
namespace {

// How many looks a wait takes before it sleeps: about 50 µs on a current
// processor, which covers a phone's usual answer to a short request (25 to
// 35 µs over the stand-in driver) and the gap between the messages of a
// stream. An answer found while spinning costs no wake-up of a sleeping
// thread (several µs, most of what the hand-over from the receive thread
// costs); a wait that spins in vain costs the spin once and then sleeps.
constexpr uint32_t kSpinChecks = 2000;

} // namespace

// Never destroyed: the client, destroyed at unload, may outlive statics made
// after it, and uses these until the end.
Mutex &TEvent::Lock() {
  static Mutex *lock = new Mutex;
  return *lock;
}

uint32_t &TEvent::Sleepers() {
  static uint32_t sleepers = 0;
  return sleepers;
}

Condition &TEvent::Changed() {
  static Condition *changed = new Condition;
  return *changed;
}

void TEvent::Set() {
  bool sleepers;
  {
    MutexLock hold(Lock());
    signalled_.store(true);
    sleepers = Sleepers() > 0;
  }
  if (sleepers) Changed().NotifyAll();
}

void TEvent::Reset() { signalled_.store(false); }

bool TEvent::Wait(uint32_t timeoutMs) {
  TEvent *self = this;
  return WaitAny(&self, 1, timeoutMs) == 0;
}

int TEvent::Take(TEvent *const *events, int count) {
  for (int i = 0; i < count; ++i) {
    if (events[i]->signalled_.load(std::memory_order_relaxed) && events[i]->signalled_.exchange(false)) return i;
  }
  return -1;
}

int TEvent::Spin(TEvent *const *events, int count) {
  for (uint32_t look = 0; look < kSpinChecks; ++look) {
    int found = Take(events, count);
    if (found >= 0) return found;
    CpuRelax();
  }
  return -1;
}

int TEvent::WaitAny(TEvent *const *events, int count, uint32_t timeoutMs) {
  int found = Take(events, count);
  if (found >= 0 || timeoutMs == 0) return found;
  found = Spin(events, count);
  return found >= 0 ? found : Sleep(events, count, timeoutMs);
}

int TEvent::Sleep(TEvent *const *events, int count, uint32_t timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  MutexLock hold(Lock());
  ++Sleepers();
  int found = Take(events, count);
  while (found < 0) {
    bool timedOut = !Changed().WaitUntil(Lock(), deadline);
    found = Take(events, count);
    if (timedOut) break;
  }
  --Sleepers();
  return found;
}

} // namespace wqx
