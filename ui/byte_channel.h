// Bytes handed from the thread that reads a file from the phone to the
// thread that sends them to the browser, with a bound on what waits
// between the two, so memory stays small whatever the file's size.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace wqxui {

class ByteChannel {
public:
  explicit ByteChannel(size_t capacity) : capacity_(capacity) {}

  // Producer: copies the bytes in, waiting while the channel is full.
  // False once the consumer has gone (Close), which should end the read.
  bool Push(const uint8_t *data, size_t length);

  // Producer: no more bytes will come; `whole` tells whether all came.
  void Finish(bool whole);

  // Consumer: the next bytes, waiting for them; empty at the end.
  std::vector<uint8_t> Pop();

  // Consumer: whether the producer finished with all the bytes (only
  // meaningful once Pop gave the end).
  bool Whole();

  // Consumer: gone; the producer's waits end and its pushes fail.
  void Close();

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> chunks_;
  size_t held_ = 0;
  size_t capacity_;
  bool finished_ = false;
  bool whole_ = false;
  bool closed_ = false;
};

} // namespace wqxui
