/*
 * Runs blocking transfers on one pipe file while other threads may cancel or close it. Read and
 * Write borrow the raw file pointer under lock_, count themselves in inside_ and transfer with
 * lock_ released; Leave counts them out and wakes the waiters. Detach relies on that count, so the
 * file outlives every transfer that borrowed it.
 */
#include "link/usb_pipe.h"

#include "base/time_limits.h"
#include "base/trace_texts.h"
#include "platform/alert.h"

#include <cstdio>

namespace wqx {
namespace {

// How long a write may wait for the phone to take its bytes.

} // namespace

TUSBPipe::~TUSBPipe() { Close(); }

bool TUSBPipe::Open(const std::string &devicePath, const char *pipeName) {
  MutexLock serial(openClose_);
  // The old file goes before the new one is opened, so a failed open leaves the pipe closed.
  Detach().reset();
  std::unique_ptr<PipeFile> file = OpenPipeFile(devicePath + "\\" + pipeName);
  if (!file) return false;
  MutexLock hold(lock_);
  file_ = std::move(file);
  open_.store(true, std::memory_order_release);
  return true;
}

std::unique_ptr<PipeFile> TUSBPipe::Detach() {
  MutexLock hold(lock_);
  std::unique_ptr<PipeFile> file = std::move(file_);
  open_.store(false, std::memory_order_release);
  if (!file) return file;
  // file_ is already null, so no new transfer can enter and inside_ can only fall. Waiting gives
  // up lock_, which Leave needs.
  file->Cancel();
  while (inside_ != 0) left_.Wait(lock_);
  return file;
}

void TUSBPipe::Close() {
  MutexLock serial(openClose_);
  Detach().reset(); // released outside lock_: no thread is inside it any more
}

LinkError TUSBPipe::ReadError() const {
  MutexLock hold(lock_);
  return readError_;
}

void TUSBPipe::Leave(bool reader, const LinkError &failure) {
  MutexLock hold(lock_);
  --inside_;
  if (reader) --readers_;
  // A successful read passes None and keeps the earlier error; Write passes None even when it
  // fails.
  if (failure.kind != LinkErrorKind::None) readError_ = failure;
  left_.NotifyAll();
}

int32_t TUSBPipe::Read(uint8_t *buffer, uint32_t count, const std::atomic<bool> *stop) {
  PipeFile *file;
  {
    MutexLock hold(lock_);
    // The flag test and the count share one hold of lock_, so WaitNoReader sees any reader that
    // passed.
    if (!file_ || (stop != nullptr && stop->load())) {
      readError_ = file_ ? kLinkCancelled : kLinkNotOpen;
      return -1;
    }
    file = file_.get();
    ++inside_;
    ++readers_;
  }
  LinkError error;
  int32_t n = file->Read(buffer, count, &error);
  Leave(true, n < 0 ? error : LinkError{});
  return n;
}

int32_t TUSBPipe::Write(const uint8_t *data, uint32_t count, bool alertOnRejection) {
  PipeWriteResult result;
  {
    // A writer queued here is not yet in inside_: Close does not wait for it, and it then finds
    // file_ null.
    MutexLock serial(writing_);
    PipeFile *file;
    {
      MutexLock hold(lock_);
      if (!file_) return -1;
      file = file_.get();
      ++inside_;
    }
    result = file->Write(data, count, TimeLimit(limits::kPipeWrite));
    Leave(false, LinkError{});
  }
  // The alert is shown once the next write may go out.
  if (result.bytes < 0 && result.rejectedAtOnce && alertOnRejection) {
    char text[96];
    std::snprintf(text, sizeof text, texts::kBulkOutWriteFailedAlert, static_cast<int>(result.error.systemCode));
    ShowAlert(text);
  }
  return result.bytes < 0 ? -1 : result.bytes;
}

void TUSBPipe::CancelReads() {
  MutexLock hold(lock_);
  if (file_) file_->CancelReads();
}

void TUSBPipe::WaitNoReader() {
  MutexLock hold(lock_);
  while (readers_ != 0) left_.Wait(lock_);
}

void TUSBPipe::AllowReads() {
  MutexLock hold(lock_);
  if (file_) file_->AllowReads();
}

void TUSBPipe::CancelWrites() {
  MutexLock hold(lock_);
  if (file_) file_->CancelWrites();
}

void TUSBPipe::AllowWrites() {
  MutexLock hold(lock_);
  if (file_) file_->AllowWrites();
}

} // namespace wqx
