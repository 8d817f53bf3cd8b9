#include "link/event.h"

#include <chrono>

namespace wqx {

// Never destroyed: the client, destroyed at unload, may outlive statics made
// after it, and uses these until the end.
Mutex &TEvent::Lock() {
  static Mutex *lock = new Mutex;
  return *lock;
}

Condition &TEvent::Changed() {
  static Condition *changed = new Condition;
  return *changed;
}

void TEvent::Set() {
  {
    MutexLock hold(Lock());
    signalled_ = true;
  }
  Changed().NotifyAll();
}

void TEvent::Reset() {
  MutexLock hold(Lock());
  signalled_ = false;
}

bool TEvent::Wait(uint32_t timeoutMs) {
  TEvent *self = this;
  return WaitAny(&self, 1, timeoutMs) == 0;
}

int TEvent::Take(TEvent *const *events, int count) {
  for (int i = 0; i < count; ++i) {
    if (events[i]->signalled_) {
      events[i]->signalled_ = false;
      return i;
    }
  }
  return -1;
}

int TEvent::WaitAny(TEvent *const *events, int count, uint32_t timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  MutexLock hold(Lock());
  int found = Take(events, count);
  while (found < 0) {
    bool timedOut = !Changed().WaitUntil(Lock(), deadline);
    found = Take(events, count);
    if (timedOut) break;
  }
  return found;
}

} // namespace wqx
