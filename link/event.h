// TEvent: an auto-reset event. Setting it releases one wait; set while nobody
// waits, it stays set until the next wait consumes it.
#pragma once

#include "base/mutex.h"
#include "platform/current_processor.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace wqx {

class TEvent {
public:
  TEvent() = default;
  TEvent(const TEvent &) = delete;
  TEvent &operator=(const TEvent &) = delete;

  void Set() EXCLUDES(Lock());
  void Reset();
  // Waits until set or until timeoutMs have passed; true when it was set.
  bool Wait(uint32_t timeoutMs) EXCLUDES(Lock());

  // Waits for the first of count events, tested in the order given; consumes
  // and returns the index of the one found set, or -1 when timeoutMs passed.
  // A wait with time to run first spins: it looks at the events a bounded
  // number of times without sleeping, so an event set within the spin costs
  // no wake-up of a sleeping thread (several µs, most of what a hand-over
  // from the receive thread costs); then it sleeps until one is set. How
  // long it spins follows how soon the first event was set in the waits
  // before (see WaitAny): from kMinSpinLooks (about 2 µs) while sets come
  // late or never, up to kMaxSpinLooks (about 100 µs, which covers a phone's
  // usual answer over the stand-in driver, also to a write's 64 KiB chunk,
  // and the gap between the messages of a stream) while they come within
  // it. A wait does not spin at all while the thread that last set the
  // first event ran on the waiter's own processor: that thread could set it
  // only once the spin was over, so the wait sleeps at once and leaves the
  // pace as it was.
  static int WaitAny(TEvent *const *events, int count, uint32_t timeoutMs) EXCLUDES(Lock());

  // The next wait spins the longest, whatever the waits before taught: for
  // a set its caller knows will come at once.
  void ExpectSoon() { spinLooks_.store(kMaxSpinLooks, std::memory_order_relaxed); }

  static constexpr uint32_t kMinSpinLooks = 64;
  static constexpr uint32_t kMaxSpinLooks = 4000;
  // The looks the next wait on this event will spin.
  uint32_t SpinLooks() const { return spinLooks_.load(std::memory_order_relaxed); }

private:
  // All events share one lock and one condition: a wait on several events is
  // then a plain wait on that condition. Waiters are few (one per transfer).
  static Mutex &Lock();
  static Condition &Changed();
  // The waits asleep on the condition: a Set that finds none skips the notify.
  static uint32_t &Sleepers() REQUIRES(Lock());
  // Consumes the first of count events found set: its index, or -1.
  static int Take(TEvent *const *events, int count);
  static int Spin(TEvent *const *events, int count, uint32_t looks, uint32_t &spun);
  // Whether the last set came from a thread on the caller's processor.
  bool SetOnThisProcessor() const;
  static int Sleep(TEvent *const *events, int count, std::chrono::steady_clock::time_point deadline)
      EXCLUDES(Lock());

  // Set under Lock(), so a sleeper that found it clear is always notified;
  // read and consumed without it.
  std::atomic<bool> signalled_{false};
  std::atomic<uint32_t> spinLooks_{kMaxSpinLooks};
  // The processor of the thread that set it last, as that thread saw it.
  std::atomic<int> setterProcessor_{kUnknownProcessor};
};

} // namespace wqx
