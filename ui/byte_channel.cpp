#include "ui/byte_channel.h"

namespace wqxui {

bool ByteChannel::Push(const uint8_t *data, size_t length) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A chunk larger than the capacity still goes in once the channel is empty.
  changed_.wait(lock, [&] { return closed_ || held_ == 0 || held_ + length <= capacity_; });
  if (closed_) return false;
  chunks_.emplace_back(data, data + length);
  held_ += length;
  changed_.notify_all();
  return true;
}

void ByteChannel::Finish(bool whole) {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  whole_ = whole;
  changed_.notify_all();
}

std::vector<uint8_t> ByteChannel::Pop() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return closed_ || finished_ || !chunks_.empty(); });
  if (chunks_.empty()) return {};
  std::vector<uint8_t> chunk = std::move(chunks_.front());
  chunks_.pop_front();
  held_ -= chunk.size();
  changed_.notify_all();
  return chunk;
}

bool ByteChannel::Whole() {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_ && whole_;
}

void ByteChannel::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  chunks_.clear();
  held_ = 0;
  changed_.notify_all();
}

} // namespace wqxui
