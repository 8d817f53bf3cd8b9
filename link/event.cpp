#include "link/event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wqx {
namespace {

// All events share one lock and one condition: a wait on several events is
// then a plain wait on that condition. Waiters are few (one per transfer).
std::mutex &EventLock() {
  // Never destroyed: the client, destroyed at unload, may outlive statics
  // made after it, and uses this until the end.
  static std::mutex *lock = new std::mutex;
  return *lock;
}

std::condition_variable &EventChanged() {
  static std::condition_variable *changed = new std::condition_variable;
  return *changed;
}

} // namespace

void TEvent::Set() {
  {
    std::lock_guard<std::mutex> hold(EventLock());
    signalled_ = true;
  }
  EventChanged().notify_all();
}

void TEvent::Reset() {
  std::lock_guard<std::mutex> hold(EventLock());
  signalled_ = false;
}

bool TEvent::Wait(uint32_t timeoutMs) {
  TEvent *self = this;
  return WaitAny(&self, 1, timeoutMs) == 0;
}

int TEvent::WaitAny(TEvent *const *events, int count, uint32_t timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto take = [&]() {
    for (int i = 0; i < count; ++i) {
      if (events[i]->signalled_) {
        events[i]->signalled_ = false;
        return i;
      }
    }
    return -1;
  };
  std::unique_lock<std::mutex> hold(EventLock());
  int found = take();
  while (found < 0) {
    bool timedOut = EventChanged().wait_until(hold, deadline) == std::cv_status::timeout;
    found = take();
    if (timedOut) break;
  }
  return found;
}

} // namespace wqx
