#include "mount/file_node.h"

#include "mount/phone_paths.h"

#include <algorithm>
#include <cerrno>

namespace wqxmount {

FileNode::FileNode(std::unique_ptr<LocalCopy> copy, uint64_t size, bool onPhone, bool fills)
    : copy_(std::move(copy)), size_(size), have_(fills ? 0 : size), filling_(fills), onPhone_(onPhone),
      phoneSize_(static_cast<uint32_t>(size)), lastUse_(std::chrono::steady_clock::now()) {
  if (!fills && size > 0) copy_->Truncate(size);
  dirty_ = !onPhone;
}

void FileNode::FillRuns() {
  std::lock_guard<std::mutex> lock(mutex_);
  fillRuns_ = true;
  lastFill_ = std::chrono::steady_clock::now();
}

void FileNode::FillStarted(uint64_t announced) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastFill_ = std::chrono::steady_clock::now();
  size_ = announced;
  phoneSize_ = static_cast<uint32_t>(announced);
}

int FileNode::Append(const uint8_t *data, size_t length) {
  uint64_t at;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    at = have_;
    // A phone may send more than the size it announced: the copy keeps
    // the announced size, and the local disk no more than that.
    if (at >= size_) return 0;
    length = static_cast<size_t>(std::min<uint64_t>(length, size_ - at));
  }
  // Only the filling read moves have_, so the bytes go in without the lock.
  int result = copy_->Write(reinterpret_cast<const char *>(data), length, at);
  if (result != 0) return -result;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    have_ = at + length;
    lastFill_ = std::chrono::steady_clock::now();
  }
  filled_.notify_all();
  return 0;
}

void FileNode::FillEnded(int error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    filling_ = false;
    fillError_ = error;
    // A read that ended early leaves a copy that stands for nothing.
    if (error == 0 && have_ < size_) fillError_ = EIO;
  }
  filled_.notify_all();
}

// Waits until the copy holds the bytes before upTo, the fill ended, or the
// running fill brought nothing for the stall limit. A fill still queued
// waits for the worker's jobs before it, each bounded by the library's
// limits.
int FileNode::AwaitFill(std::unique_lock<std::mutex> &lock, uint64_t upTo) {
  auto ready = [&] { return !filling_ || have_ >= std::min(upTo, size_); };
  while (!ready()) {
    auto now = std::chrono::steady_clock::now();
    if (fillRuns_ && now - lastFill_ >= stallLimit_) return EIO;
    filled_.wait_until(lock, fillRuns_ ? lastFill_ + stallLimit_ : now + stallLimit_);
  }
  if (have_ >= std::min(upTo, size_)) return 0;
  return fillError_ != 0 ? fillError_ : EIO;
}

int FileNode::AwaitPieces(std::unique_lock<std::mutex> &lock) {
  // Each piece waits only for the local disk.
  filled_.wait(lock, [&] { return piecesUnderWay_ == 0; });
  return writeError_;
}

long FileNode::Readable(size_t length, uint64_t offset) {
  std::unique_lock<std::mutex> lock(mutex_);
  lastUse_ = std::chrono::steady_clock::now();
  if (int error = AwaitPieces(lock)) return -error;
  if (int error = AwaitFill(lock, offset + length)) return -error;
  if (offset >= size_) return 0;
  return static_cast<long>(std::min<uint64_t>(length, size_ - offset));
}

int FileNode::StartWrite(size_t length, uint64_t offset) {
  if (offset + length > kLargestFile) return -EFBIG;
  std::unique_lock<std::mutex> lock(mutex_);
  if (int error = AwaitFill(lock, UINT64_MAX)) return -error;
  if (writeError_ != 0) return -writeError_;
  ++piecesUnderWay_;
  size_ = std::max<uint64_t>(size_, offset + length);
  have_ = size_;
  dirty_ = true;
  lastUse_ = std::chrono::steady_clock::now();
  return 0;
}

// Pieces are written one at a time, in order, and nothing else changes the
// copy while one is under way: the bytes go in without the lock.
void FileNode::FinishWrite(const char *data, size_t length, uint64_t offset) {
  int result = copy_->Write(data, length, offset);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --piecesUnderWay_;
    if (result != 0 && writeError_ == 0) writeError_ = -result;
  }
  filled_.notify_all();
}

int FileNode::AwaitWrites() {
  std::unique_lock<std::mutex> lock(mutex_);
  return -AwaitPieces(lock);
}

int FileNode::Truncate(uint64_t size) {
  if (size > kLargestFile) return -EFBIG;
  std::unique_lock<std::mutex> lock(mutex_);
  // A send is bounded by the library's time limits.
  filled_.wait(lock, [&] { return !sending_; });
  if (int error = AwaitPieces(lock)) return -error;
  if (size > 0) {
    if (int error = AwaitFill(lock, UINT64_MAX)) return -error;
  } else {
    // Nothing of the phone's bytes is needed: the fill may go on, but what
    // it brings no longer counts.
    filled_.wait(lock, [&] { return !filling_; });
    fillError_ = 0;
  }
  if (int result = copy_->Truncate(size)) return result;
  size_ = size;
  have_ = size;
  dirty_ = true;
  return 0;
}

void FileNode::SetStallLimit(std::chrono::milliseconds limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  stallLimit_ = limit;
}

uint64_t FileNode::Size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return size_;
}

bool FileNode::Dirty() {
  std::lock_guard<std::mutex> lock(mutex_);
  return dirty_;
}

bool FileNode::OnPhone() {
  std::lock_guard<std::mutex> lock(mutex_);
  return onPhone_;
}

bool FileNode::Matches(uint32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  return onPhone_ && !dirty_ && fillError_ == 0 && !detached_ && phoneSize_ == size;
}

bool FileNode::Needed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return opens_ > 0 || dirty_ || !onPhone_;
}

bool FileNode::WasWritten() {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

bool FileNode::TakeForSend(uint64_t *size) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (AwaitPieces(lock) != 0 || !dirty_ || detached_) return false;
  dirty_ = false;
  sending_ = true;
  *size = size_;
  return true;
}

void FileNode::SendEnded(bool sent, uint64_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sending_ = false;
    if (sent) {
      onPhone_ = true;
      phoneSize_ = static_cast<uint32_t>(size);
      written_ = true;
    }
  }
  filled_.notify_all();
}

void FileNode::Detach(int error) {
  std::lock_guard<std::mutex> lock(mutex_);
  detached_ = true;
  detachError_ = error;
  dirty_ = false;
}

bool FileNode::Detached(int *error) {
  std::lock_guard<std::mutex> lock(mutex_);
  *error = detachError_;
  return detached_;
}

void FileNode::Opened() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++opens_;
  lastUse_ = std::chrono::steady_clock::now();
}

int FileNode::Closed() {
  std::lock_guard<std::mutex> lock(mutex_);
  lastUse_ = std::chrono::steady_clock::now();
  return --opens_;
}

std::chrono::steady_clock::time_point FileNode::LastUse() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastUse_;
}

} // namespace wqxmount
