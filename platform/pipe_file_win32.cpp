// The phone's bulk pipes on Windows: a file below the device path, opened for
// overlapped input and output. One overlapped record (with its manual-reset
// event) per direction lets one read and one write be in flight together.
//
// A cancel is CancelIoEx, which only asks: the cancelled transfer is still
// waited for (GetOverlappedResult) until it is seen to complete, so that its
// overlapped record, event and buffer stay alive until the system lets go.
#include "platform/pipe_file.h"

#include "platform/owned_handle_win32.h"

#include <windows.h>

#include <mutex>

namespace wqx {
namespace {

// An unnamed manual-reset event, not signalled.
HANDLE NewEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

class Win32PipeFile final : public PipeFile {
public:
  // Takes the open file; creates the read event, then the write event.
  explicit Win32PipeFile(HANDLE file) : file_(file), readEvent_(NewEvent()), writeEvent_(NewEvent()) {
    ZeroMemory(&readRecord_, sizeof readRecord_);
    ZeroMemory(&writeRecord_, sizeof writeRecord_);
    readRecord_.hEvent = readEvent_.Get();
    writeRecord_.hEvent = writeEvent_.Get();
  }
  // Releases the file handle, then the read event, then the write event. No
  // transfer is in flight any more: the owner destroys the file only after
  // every thread has left Read and Write, which wait for their transfers.
  ~Win32PipeFile() override {
    file_.Reset();
    readEvent_.Reset();
    writeEvent_.Reset();
  }

  bool Valid() const { return file_.Valid() && readEvent_.Valid() && writeEvent_.Valid(); }

  int32_t Read(uint8_t *buffer, uint32_t count, uint32_t *osError) override;
  PipeWriteResult Write(const uint8_t *data, uint32_t count, uint32_t timeLimitMs) override;
  void CancelReads() override;
  void AllowReads() override;
  void CancelWrites() override;
  void AllowWrites() override;
  void Cancel() override;

private:
  OwnedHandle file_;
  OwnedHandle readEvent_;
  OwnedHandle writeEvent_;
  OVERLAPPED readRecord_;
  OVERLAPPED writeRecord_;
  // Issuing a transfer and cancelling it are serialised, so a cancel either
  // finds the transfer pending (and CancelIoEx ends it) or the transfer finds
  // the cancel recorded and is not issued.
  std::mutex lock_;
  bool readsCancelled_ = false; // guarded by lock_
  bool writesCancelled_ = false; // guarded by lock_
  bool cancelled_ = false;      // guarded by lock_
};

// ReadFile, then for a pending read GetOverlappedResult with wait: blocks
// without a time limit until the transfer completes or is cancelled.
int32_t Win32PipeFile::Read(uint8_t *buffer, uint32_t count, uint32_t *osError) {
  DWORD done = 0;
  DWORD error = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (readsCancelled_ || cancelled_) {
      *osError = kPipeErrorCancelled;
      return -1;
    }
    if (ReadFile(file_.Get(), buffer, count, &done, &readRecord_)) return static_cast<int32_t>(done);
    error = GetLastError();
  }
  if (error != ERROR_IO_PENDING) {
    *osError = error;
    return -1;
  }
  if (!GetOverlappedResult(file_.Get(), &readRecord_, &done, TRUE)) {
    *osError = GetLastError();
    return -1;
  }
  return static_cast<int32_t>(done);
}

// WriteFile, then for a pending write a bounded wait on the write event. A
// wait that runs out cancels the write and waits until it has completed, so
// that the record is free for the next write; a write that completed all the
// same reports its bytes.
PipeWriteResult Win32PipeFile::Write(const uint8_t *data, uint32_t count, uint32_t timeLimitMs) {
  PipeWriteResult result;
  DWORD done = 0;
  DWORD error = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (cancelled_ || writesCancelled_) {
      result.osError = kPipeErrorCancelled;
      return result;
    }
    if (WriteFile(file_.Get(), data, count, &done, &writeRecord_)) {
      result.bytes = static_cast<int32_t>(done);
      return result;
    }
    error = GetLastError();
  }
  if (error != ERROR_IO_PENDING) {
    result.osError = error;
    result.rejectedAtOnce = true;
    return result;
  }
  const bool inTime = WaitForSingleObject(writeRecord_.hEvent, timeLimitMs) == WAIT_OBJECT_0;
  // A write whose wait ran out is cancelled and waited for; it may still have
  // completed before the cancel took, and then its bytes reached the phone.
  if (!inTime) CancelIoEx(file_.Get(), &writeRecord_);
  if (!GetOverlappedResult(file_.Get(), &writeRecord_, &done, TRUE)) {
    error = GetLastError();
    result.osError = inTime || error != ERROR_OPERATION_ABORTED ? error : kPipeErrorTimeout;
    return result;
  }
  result.bytes = static_cast<int32_t>(done);
  return result;
}

// Asks for the pending read to end; returns at once.
void Win32PipeFile::CancelReads() {
  std::lock_guard<std::mutex> hold(lock_);
  readsCancelled_ = true;
  CancelIoEx(file_.Get(), &readRecord_);
}

// Lets reads be issued again; returns at once.
void Win32PipeFile::AllowReads() {
  std::lock_guard<std::mutex> hold(lock_);
  readsCancelled_ = false;
}

// Asks for the pending write to end; returns at once.
void Win32PipeFile::CancelWrites() {
  std::lock_guard<std::mutex> hold(lock_);
  writesCancelled_ = true;
  CancelIoEx(file_.Get(), &writeRecord_);
}

// Lets writes be issued again; returns at once.
void Win32PipeFile::AllowWrites() {
  std::lock_guard<std::mutex> hold(lock_);
  writesCancelled_ = false;
}

// Asks for both pending transfers to end, for good; returns at once.
void Win32PipeFile::Cancel() {
  std::lock_guard<std::mutex> hold(lock_);
  cancelled_ = true;
  CancelIoEx(file_.Get(), &readRecord_);
  CancelIoEx(file_.Get(), &writeRecord_);
}

} // namespace

std::unique_ptr<PipeFile> OpenPipeFile(const std::string &fullPath) {
  HANDLE file = CreateFileA(fullPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  auto pipe = std::make_unique<Win32PipeFile>(file);
  if (!pipe->Valid()) return nullptr; // an event could not be created: the file is closed again
  return pipe;
}

} // namespace wqx
