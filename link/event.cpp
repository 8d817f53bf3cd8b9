#include "link/event.h"

#include "base/cpu_relax.h"

#include <algorithm>
#include <new>

namespace wqx {

using Clock = std::chrono::steady_clock;

// Never destroyed: the client, destroyed at unload, may outlive statics made
// after it, and uses these until the end. Made in static storage, not on the
// heap: the first Set may come on a path that must not fail for memory (a
// receive thread's exit).
Mutex &TEvent::Lock() {
  alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
  static Mutex *lock = new (storage) Mutex;
  return *lock;
}

uint32_t &TEvent::Sleepers() {
  static uint32_t sleepers = 0;
  return sleepers;
}

Condition &TEvent::Changed() {
  alignas(Condition) static unsigned char storage[sizeof(Condition)];
  static Condition *changed = new (storage) Condition;
  return *changed;
}

void TEvent::Set() {
  setterProcessor_.store(CurrentProcessor(), std::memory_order_relaxed);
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

// Looks up to looks times; the event found, or -1, and in spun the looks
// taken before it was found.
int TEvent::Spin(TEvent *const *events, int count, uint32_t looks, uint32_t &spun) {
  for (spun = 0; spun < looks; ++spun) {
    int found = Take(events, count);
    if (found >= 0) return found;
    CpuRelax();
  }
  return -1;
}

bool TEvent::SetOnThisProcessor() const {
  const int setter = setterProcessor_.load(std::memory_order_relaxed);
  return setter != kUnknownProcessor && setter == CurrentProcessor();
}

// The first event paces the spin. A set found while spinning lets the next
// wait spin twice as long as this one needed (at least the minimum). A wait
// that had to sleep spins the longest next time when its set came within
// what the longest spin would have covered (timed by this spin's own pace),
// and the minimum otherwise: a phone that answers later than that, or not
// at all, costs only the short spin per wait.
int TEvent::WaitAny(TEvent *const *events, int count, uint32_t timeoutMs) {
  int found = Take(events, count);
  if (found >= 0 || timeoutMs == 0) return found;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
  // A setter that shares this processor could run only once a spin is over.
  if (events[0]->SetOnThisProcessor()) return Sleep(events, count, deadline);
  std::atomic<uint32_t> &pace = events[0]->spinLooks_;
  const uint32_t looks = pace.load(std::memory_order_relaxed);
  uint32_t spun = 0;
  found = Spin(events, count, looks, spun);
  if (found >= 0) {
    pace.store(std::min(kMaxSpinLooks, 2 * spun + kMinSpinLooks), std::memory_order_relaxed);
    return found;
  }
  const Clock::duration spinTime = Clock::now() - start;
  found = Sleep(events, count, deadline);
  const Clock::duration waited = Clock::now() - start;
  const bool longestSpinWouldDo = found >= 0 && waited * looks <= spinTime * kMaxSpinLooks;
  pace.store(longestSpinWouldDo ? kMaxSpinLooks : kMinSpinLooks, std::memory_order_relaxed);
  return found;
}

int TEvent::Sleep(TEvent *const *events, int count, Clock::time_point deadline) {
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
