// The phone's device information as the client keeps it: one record for the
// client's life, whose address a host may keep and read from any thread
// (WQXEFS_GetWQXConfig takes no guard and may run during an Open). New
// information is written into the record in place, and only the bytes that
// differ, so that a host reading it while an Open of the same phone asks for
// it again sees no write at all; the record is never freed.
#pragma once

#include "wqxefs.h"

#include <atomic>
#include <cstddef>

namespace wqx {

class TDeviceRecord {
public:
  // Whether the client holds device information.
  explicit operator bool() const { return held_.load(std::memory_order_acquire); }
  const WQXConfig *operator->() const { return &record_; }
  // The record, or null while the client holds no device information.
  WQXConfig *get() { return held_.load(std::memory_order_acquire) ? &record_ : nullptr; }

  // Takes new information (the record's bytes are changed where they differ).
  void Set(const WQXConfig &info) {
    auto *to = reinterpret_cast<unsigned char *>(&record_);
    const auto *from = reinterpret_cast<const unsigned char *>(&info);
    for (size_t i = 0; i < sizeof record_; ++i) {
      if (to[i] != from[i]) to[i] = from[i];
    }
    held_.store(true, std::memory_order_release);
  }
  // The client holds no device information; the record's bytes stay.
  void reset() { held_.store(false, std::memory_order_release); }

private:
  WQXConfig record_{};
  std::atomic<bool> held_{false};
};

} // namespace wqx
