// What the host writes on pipe "11", as one byte stream. Bytes are received
// into one buffer and read in place; the flows look at them, take what they
// need and consume it.
#pragma once

#include "phone/platform/phone_transport.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wqx::phone {

class HostStream {
public:
  explicit HostStream(PhoneSession &session);

  // Waits until at least count bytes (at most kHostMessageMax) wait. Throws
  // SessionEnded when the session ends first.
  void Fill(size_t count);

  // The same, waiting at most limit. Returns whether the bytes came.
  bool FillWithin(size_t count, std::chrono::milliseconds limit);

  // Takes in what has arrived, without waiting. Throws SessionEnded.
  void Poll();

  // Waits for the next arrival when nothing waits. Throws SessionEnded.
  // Afterwards Available() is above 0.
  void WaitForBytes() { Fill(1); }

  const uint8_t *Data() const { return buffer_.data() + begin_; }
  size_t Available() const { return end_ - begin_; }
  void Consume(size_t count);
  // Consumes up to count bytes of what waits, without waiting for more.
  void Drop(size_t count);

  // When the message holding the newest bytes arrived.
  std::chrono::steady_clock::time_point LastArrival() const { return lastArrival_; }

private:
  // Receives one message (waiting at most timeoutMs, -1 without limit).
  // False when none came or there is no room before the waiting bytes are
  // consumed.
  bool ReceiveOne(int32_t timeoutMs);

  PhoneSession &session_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  std::chrono::steady_clock::time_point lastArrival_;
};

} // namespace wqx::phone
