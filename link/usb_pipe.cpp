#include "link/usb_pipe.h"

#include "base/time_limits.h"
#include "platform/alert.h"

#include <cstdio>

namespace wqx {
namespace {

// How long a write may wait for the phone to take its bytes.
constexpr uint32_t kWriteLimitMs = 60000;

} // namespace

TUSBPipe::~TUSBPipe() { Close(); }

bool TUSBPipe::Open(const std::string &devicePath, const char *pipeName) {
  std::lock_guard<std::mutex> serial(openClose_);
  Detach().reset();
  std::unique_ptr<PipeFile> file = OpenPipeFile(devicePath + "\\" + pipeName);
  if (!file) return false;
  std::lock_guard<std::mutex> hold(lock_);
  file_ = std::move(file);
  open_.store(true, std::memory_order_release);
  return true;
}

std::unique_ptr<PipeFile> TUSBPipe::Detach() {
  std::unique_lock<std::mutex> hold(lock_);
  std::unique_ptr<PipeFile> file = std::move(file_);
  open_.store(false, std::memory_order_release);
  if (!file) return file;
  file->Cancel();
  left_.wait(hold, [&] { return inside_ == 0; });
  return file;
}

void TUSBPipe::Close() {
  std::lock_guard<std::mutex> serial(openClose_);
  Detach().reset(); // released outside lock_: no thread is inside it any more
}

void TUSBPipe::Leave(bool reader) {
  std::lock_guard<std::mutex> hold(lock_);
  --inside_;
  if (reader) --readers_;
  left_.notify_all();
}

int32_t TUSBPipe::Read(uint8_t *buffer, uint32_t count, const std::atomic<bool> *stop) {
  PipeFile *file;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!file_ || (stop != nullptr && stop->load())) {
      readError_.store(file_ ? kPipeErrorCancelled : kPipeErrorInvalidHandle);
      return -1;
    }
    file = file_.get();
    ++inside_;
    ++readers_;
  }
  uint32_t error = 0;
  int32_t n = file->Read(buffer, count, &error);
  if (n < 0) readError_.store(error);
  Leave(true);
  return n;
}

int32_t TUSBPipe::Write(const uint8_t *data, uint32_t count, bool alertOnRejection) {
  PipeWriteResult result;
  {
    std::lock_guard<std::mutex> serial(writing_);
    PipeFile *file;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!file_) return -1;
      file = file_.get();
      ++inside_;
    }
    result = file->Write(data, count, TimeLimit(kWriteLimitMs));
    Leave(false);
  }
  // The alert is shown once the next write may go out.
  if (result.bytes < 0 && result.rejectedAtOnce && alertOnRejection) {
    char text[96];
    std::snprintf(text, sizeof text, "Error! BulkOut 으로의 쓰기 실패 : %d", static_cast<int>(result.osError));
    ShowAlert(text);
  }
  return result.bytes < 0 ? -1 : result.bytes;
}

void TUSBPipe::CancelReads() {
  std::lock_guard<std::mutex> hold(lock_);
  if (file_) file_->CancelReads();
}

void TUSBPipe::WaitNoReader() {
  std::unique_lock<std::mutex> hold(lock_);
  left_.wait(hold, [&] { return readers_ == 0; });
}

void TUSBPipe::AllowReads() {
  std::lock_guard<std::mutex> hold(lock_);
  if (file_) file_->AllowReads();
}

void TUSBPipe::CancelWrites() {
  std::lock_guard<std::mutex> hold(lock_);
  if (file_) file_->CancelWrites();
}

void TUSBPipe::AllowWrites() {
  std::lock_guard<std::mutex> hold(lock_);
  if (file_) file_->AllowWrites();
}

} // namespace wqx
