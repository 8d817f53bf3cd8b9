// ReadSpin: how often a read of the stand-in driver's socket tries for a
// message before it sleeps in poll. The phone's next message mostly follows
// within tens of µs (the answer to a request, the next block of a read, a
// RESUME), and a thread that sleeps in poll wakes several µs after it, so a
// read tries up to kTries times first.
//
// A spin that runs out pays nothing: the message comes later than the spin
// covers (a slow or silent phone), or cannot come while the spin holds the
// processor, because the thread that would ask for it shares that processor.
// After a spin that ran out the next reads sleep at once. Their number doubles
// with every spin that runs out and halves with every one that found its
// message, so spins go on only where they keep paying.
// One reader uses it at a time.
#pragma once

#include <cstdint>

namespace wqx {

class ReadSpin {
public:
  static constexpr int kTries = 64; // about 40 µs of failed receives
  static constexpr uint32_t kMaxSleepingReads = 4096;

  // A read begins: it may try kTries times, or not at all while reads sleep
  // at once.
  void Start();
  // Whether the read tries once more instead of sleeping.
  bool TryAgain();
  // How many of the next reads sleep at once.
  uint32_t SleepingReads() const { return sleepingReads_; }

private:
  int triesLeft_ = 0;
  bool spinning_ = false;    // this read spins and has not run out
  uint32_t sleepingReads_ = 0;
  uint32_t backoff_ = 0;     // the reads to sleep after the next spin that runs out
};

} // namespace wqx
