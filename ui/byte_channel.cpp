#include "ui/byte_channel.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace wqxui {

ByteChannel::ByteChannel(size_t capacity, size_t batch)
    : capacity_(std::max<size_t>(capacity, 2)), batch_(std::clamp<size_t>(batch, 1, capacity_ / 2)) {}

size_t ByteChannel::RunFrom(size_t at, size_t length) const { return std::min(length, capacity_ - at); }

bool ByteChannel::Push(const uint8_t *data, size_t length) {
  while (length > 0) {
    size_t tail, room;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A batch's room at least: the consumer sends while this fills. (Less
      // than a batch is held whenever it waits, so half the ring is free.)
      size_t wanted = std::min(length, batch_);
      freed_.wait(lock, [&] { return closed_ || capacity_ - held_ >= wanted; });
      if (closed_) return false;
      if (!ring_) ring_.reset(new (std::nothrow) uint8_t[capacity_]);
      if (!ring_) return false;
      tail = (head_ + held_) % capacity_;
      room = std::min(length, capacity_ - held_);
    }
    // Only the producer touches the free part of the ring.
    size_t first = RunFrom(tail, room);
    std::memcpy(&ring_[tail], data, first);
    std::memcpy(ring_.get(), data + first, room - first);
    data += room;
    length -= room;
    std::lock_guard<std::mutex> lock(mutex_);
    size_t before = held_;
    held_ += room;
    if (before < batch_ && held_ >= batch_) filled_.notify_one();
  }
  return true;
}

void ByteChannel::Finish(bool whole) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  whole_ = whole;
  filled_.notify_one();
}

bool ByteChannel::Drain(const Send &send) {
  size_t at, length;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    filled_.wait(lock, [&] { return closed_ || finished_ || held_ >= batch_; });
    if (closed_ || held_ == 0) return false;
    at = head_;
    length = held_;
  }
  // Only the consumer touches the held part of the ring.
  size_t first = RunFrom(at, length);
  bool sent = send(&ring_[at], first) && (first == length || send(ring_.get(), length - first));
  std::lock_guard<std::mutex> lock(mutex_);
  head_ = (at + length) % capacity_;
  held_ -= length;
  freed_.notify_one();
  return sent;
}

bool ByteChannel::Whole() {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_ && whole_;
}

void ByteChannel::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  freed_.notify_one();
  filled_.notify_one();
}

} // namespace wqxui
