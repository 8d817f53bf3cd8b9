// The phone's bulk pipes on Windows: a file below the device path, opened for
// overlapped input and output. One overlapped record (with its manual-reset
// event) per direction lets one read and one write be in flight together.
//
// A cancel is CancelIoEx, which only asks: the cancelled transfer is still
// waited for (GetOverlappedResult) until it is seen to complete, so that its
// overlapped record, event and buffer stay alive until the system lets go.
#include "platform/pipe_file.h"

#include "base/mutex.h"
#include "platform/owned_handle_win32.h"

#include <windows.h>

namespace wqx {
namespace {

// A failed call of the pipe as the link sees it, from the system's code: the
// phone is gone when the device stopped working or its end of the pipe
// closed (a named pipe reports ERROR_BROKEN_PIPE on a read, ERROR_NO_DATA on
// a write), a transfer was cancelled, or anything else.
LinkError PipeError(DWORD code) {
  switch (code) {
  case ERROR_GEN_FAILURE:
  case ERROR_BROKEN_PIPE:
  case ERROR_NO_DATA:
  case ERROR_PIPE_NOT_CONNECTED:
  case ERROR_DEVICE_NOT_CONNECTED:
  case ERROR_DEVICE_REMOVED:
    return LinkError{LinkErrorKind::Gone, code};
  case ERROR_OPERATION_ABORTED:
    return LinkError{LinkErrorKind::Cancelled, code};
  case ERROR_TIMEOUT:
  case WAIT_TIMEOUT:
    return LinkError{LinkErrorKind::TimedOut, code};
  default:
    return LinkError{LinkErrorKind::Other, code};
  }
}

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

  int32_t Read(uint8_t *buffer, uint32_t count, LinkError *error) override EXCLUDES(lock_);
  PipeWriteResult Write(const uint8_t *data, uint32_t count, uint32_t timeLimitMs) override EXCLUDES(lock_);
  void CancelReads() override EXCLUDES(lock_);
  void AllowReads() override EXCLUDES(lock_);
  void CancelWrites() override EXCLUDES(lock_);
  void AllowWrites() override EXCLUDES(lock_);
  void Cancel() override EXCLUDES(lock_);

private:
  OwnedHandle file_;
  OwnedHandle readEvent_;
  OwnedHandle writeEvent_;
  OVERLAPPED readRecord_;
  OVERLAPPED writeRecord_;
  // Issuing a transfer and cancelling it are serialised, so a cancel either
  // finds the transfer pending (and CancelIoEx ends it) or the transfer finds
  // the cancel recorded and is not issued.
  Mutex lock_;
  bool readsCancelled_ GUARDED_BY(lock_) = false;
  bool writesCancelled_ GUARDED_BY(lock_) = false;
  bool cancelled_ GUARDED_BY(lock_) = false;
};

// ReadFile, then for a pending read GetOverlappedResult with wait: blocks
// without a time limit until the transfer completes or is cancelled.
int32_t Win32PipeFile::Read(uint8_t *buffer, uint32_t count, LinkError *error) {
  DWORD done = 0;
  DWORD code = 0;
  {
    MutexLock hold(lock_);
    if (readsCancelled_ || cancelled_) {
      *error = kLinkCancelled;
      return -1;
    }
    if (ReadFile(file_.Get(), buffer, count, &done, &readRecord_)) return static_cast<int32_t>(done);
    code = GetLastError();
  }
  if (code != ERROR_IO_PENDING) {
    *error = PipeError(code);
    return -1;
  }
  if (!GetOverlappedResult(file_.Get(), &readRecord_, &done, TRUE)) {
    *error = PipeError(GetLastError());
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
  DWORD code = 0;
  {
    MutexLock hold(lock_);
    if (cancelled_ || writesCancelled_) {
      result.error = kLinkCancelled;
      return result;
    }
    if (WriteFile(file_.Get(), data, count, &done, &writeRecord_)) {
      result.bytes = static_cast<int32_t>(done);
      return result;
    }
    code = GetLastError();
  }
  if (code != ERROR_IO_PENDING) {
    result.error = PipeError(code);
    result.rejectedAtOnce = true;
    return result;
  }
  const bool inTime = WaitForSingleObject(writeRecord_.hEvent, timeLimitMs) == WAIT_OBJECT_0;
  // A write whose wait ran out is cancelled and waited for; it may still have
  // completed before the cancel took, and then its bytes reached the phone.
  if (!inTime) CancelIoEx(file_.Get(), &writeRecord_);
  if (!GetOverlappedResult(file_.Get(), &writeRecord_, &done, TRUE)) {
    code = GetLastError();
    result.error = inTime || code != ERROR_OPERATION_ABORTED ? PipeError(code) : kLinkTimedOut;
    return result;
  }
  result.bytes = static_cast<int32_t>(done);
  return result;
}

// Asks for the pending read to end; returns at once.
void Win32PipeFile::CancelReads() {
  MutexLock hold(lock_);
  readsCancelled_ = true;
  CancelIoEx(file_.Get(), &readRecord_);
}

// Lets reads be issued again; returns at once.
void Win32PipeFile::AllowReads() {
  MutexLock hold(lock_);
  readsCancelled_ = false;
}

// Asks for the pending write to end; returns at once.
void Win32PipeFile::CancelWrites() {
  MutexLock hold(lock_);
  writesCancelled_ = true;
  CancelIoEx(file_.Get(), &writeRecord_);
}

// Lets writes be issued again; returns at once.
void Win32PipeFile::AllowWrites() {
  MutexLock hold(lock_);
  writesCancelled_ = false;
}

// Asks for both pending transfers to end, for good; returns at once.
void Win32PipeFile::Cancel() {
  MutexLock hold(lock_);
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
