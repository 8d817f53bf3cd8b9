/*
 * Gathers received messages into one buffer, where the unread bytes lie between begin_ and end_.
 * The waiting calls all go through ReceiveOne, which appends one message, and Consume moves begin_
 * forward.
 */
#include "phone/host_stream.h"

#include "phone/session_end.h"

#include <algorithm>
#include <cstring>

namespace wqx::phone {

// Room for two messages lets Fill finish: while fewer than kHostMessageMax bytes wait, another
// whole message fits once they are moved to the front.
HostStream::HostStream(PhoneSession &session) : session_(session), buffer_(2 * size_t{kHostMessageMax}) {}

void HostStream::Fill(size_t count) {
  while (Available() < count) ReceiveOne(-1);
}

bool HostStream::FillWithin(size_t count, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (Available() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The deadline covers the whole wait, not each message. Less than a millisecond left counts as
    // none, since 0 would only poll.
    if (left.count() <= 0) return false;
    ReceiveOne(static_cast<int32_t>(left.count()));
  }
  return true;
}

void HostStream::Poll() {
  while (ReceiveOne(0)) {
  }
}

void HostStream::Consume(size_t count) {
  begin_ += std::min(count, Available());
  if (begin_ == end_) begin_ = end_ = 0;
}

void HostStream::Drop(size_t count) { Consume(std::min(count, Available())); }

bool HostStream::ReceiveOne(int32_t timeoutMs) {
  // Moving the waiting bytes makes pointers taken from Data() stale, so fetch them again after any
  // receive.
  if (buffer_.size() - end_ < kHostMessageMax && begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, Available());
    end_ -= begin_;
    begin_ = 0;
  }
  // Full: more than one message's worth waits unconsumed, which is more
  // than any look at the stream needs.
  if (buffer_.size() - end_ < kHostMessageMax) return false;
  int32_t got = session_.Receive(buffer_.data() + end_, kHostMessageMax, timeoutMs);
  if (got < 0) throw SessionEnded{};
  if (got == 0) return false;
  end_ += static_cast<size_t>(got);
  lastArrival_ = std::chrono::steady_clock::now();
  return true;
}

} // namespace wqx::phone
