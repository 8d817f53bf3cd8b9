// Bytes handed from the thread that reads a file from the phone to the
// thread that sends them to the browser, with a bound on what waits
// between the two, so memory stays small whatever the file's size.
//
// The bytes wait in one ring of fixed size, allocated once when the first
// bytes come (a download that waits its turn holds no memory): the
// producer copies into it, the consumer sends straight from it. The consumer wakes
// for a batch of bytes at a time (or the end), so a socket gets large
// writes and the two threads wake each other once per batch, not once per
// piece the phone sends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace wqxui {

class ByteChannel {
public:
  // `capacity`: what may wait; `batch`: what the consumer waits for before
  // it sends (at most half the capacity).
  ByteChannel(size_t capacity, size_t batch);

  // Producer: copies the bytes in, waiting while the channel is full.
  // False once the consumer has gone (Close), which should end the read,
  // or when there is no memory for the ring.
  bool Push(const uint8_t *data, size_t length);

  // Producer: no more bytes will come; `whole` tells whether all came.
  void Finish(bool whole);

  // Consumer: waits for a batch (or what is left at the end) and hands the
  // bytes to `send` where they lie, in one or two pieces. False at the end,
  // when the channel was closed, or when `send` failed.
  using Send = std::function<bool(const uint8_t *data, size_t length)>;
  bool Drain(const Send &send);

  // Consumer: whether the producer finished with all the bytes (only
  // meaningful once Drain gave the end).
  bool Whole();

  // The consumer has gone, or the transfer was cancelled (any thread): the
  // waits of both sides end, pushes fail and Drain gives the end.
  void Close();

private:
  // With the lock held: the bytes from `at` up to the ring's end or `length`.
  size_t RunFrom(size_t at, size_t length) const;

  const size_t capacity_;
  const size_t batch_;
  std::unique_ptr<uint8_t[]> ring_;
  std::mutex mutex_;
  std::condition_variable filled_; // the consumer's wait
  std::condition_variable freed_;  // the producer's wait
  size_t head_ = 0;                // the first byte held
  size_t held_ = 0;
  bool finished_ = false;
  bool whole_ = false;
  bool closed_ = false;
};

} // namespace wqxui
