#include "platform/read_spin.h"

#include <algorithm>

namespace wqx {

// A read that ended while it still spun found its message (or a cancel).
void ReadSpin::Start() {
  if (spinning_) backoff_ /= 2;
  spinning_ = sleepingReads_ == 0;
  if (spinning_) {
    triesLeft_ = kTries;
  } else {
    triesLeft_ = 0;
    --sleepingReads_;
  }
}

bool ReadSpin::TryAgain() {
  if (triesLeft_ > 0) {
    --triesLeft_;
    return true;
  }
  if (spinning_) {
    backoff_ = std::min(kMaxSleepingReads, std::max(1u, 2 * backoff_));
    sleepingReads_ = backoff_;
    spinning_ = false;
  }
  return false;
}

} // namespace wqx
