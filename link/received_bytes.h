// TReceivedBytes: the bytes that wait in the link's RxBuffer, as a caller
// sees them while the link holds the guard of RxBuffer for it
// (TUSBLowThreadReal::ExamineRx). A view is valid only inside that call, and
// a pointer from Data() only until the next RemoveFront or Clear. Only the
// link makes a view (its constructor is private), in ExamineRx with the
// guard held, so a function that is given one needs no REQUIRES of its own:
// holding the view is holding the guard. Tests and the fuzz target make
// views of buffers of their own through TReceivedBytesForTests
// (tests/support/received_bytes_for_tests.h). When the link's view ends it publishes the buffer's
// length to the link's copy, which RxLength reads without the guard.
#pragma once

#include "link/byte_buffer.h"

#include <atomic>
#include <cstdint>

namespace wqx {

class TUSBLowThreadReal;
class TReceivedBytesForTests;

// The receive thread reads a whole transfer of the phone at once.
constexpr uint32_t kReadBlock = 262144;
// Emptied, RxBuffer keeps a storage of up to a read block (and its spare
// byte), which the next chunk or answer reuses instead of new memory whose
// pages must first be touched; a larger one (a long listing's) is released.
constexpr uint32_t kKeptRxStorage = kReadBlock + 1;

class TReceivedBytes {
public:
  ~TReceivedBytes() {
    if (publishedLength_) publishedLength_->store(buffer_.Length(), std::memory_order_release);
  }
  TReceivedBytes(const TReceivedBytes &) = delete;
  TReceivedBytes &operator=(const TReceivedBytes &) = delete;

  const uint8_t *Data() const { return buffer_.Data(); }
  uint32_t Length() const { return buffer_.Length(); }
  // Consumes the first count bytes (count at most Length()).
  void RemoveFront(uint32_t count) { buffer_.RemoveFront(count); }
  // Consumes every waiting byte.
  void Clear() { buffer_.Empty(kKeptRxStorage); }
  // Moves every waiting byte into receiver, whose content is dropped and
  // whose storage the link's buffer takes in exchange: no byte is copied.
  void TakeAll(TByteBuffer &receiver) {
    receiver.RemoveFront(receiver.Length());
    receiver.Swap(buffer_);
  }

private:
  friend class TUSBLowThreadReal;
  friend class TReceivedBytesForTests;
  // publishedLength, when given, receives the buffer's length as the view
  // leaves it.
  explicit TReceivedBytes(TByteBuffer &buffer, std::atomic<uint32_t> *publishedLength = nullptr)
      : buffer_(buffer), publishedLength_(publishedLength) {}

  TByteBuffer &buffer_;
  std::atomic<uint32_t> *publishedLength_;
};

} // namespace wqx
