// TUSBPipe: one bulk pipe of the phone, opened below a device path. Every
// operation blocks its caller until the transfer has ended; one read and one
// write may be in flight together, from two threads. Writes from several
// threads are serialised: one write at a time is in flight on the pipe (the
// Windows pipe file has one overlapped record for writes).
#pragma once

#include "platform/pipe_file.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace wqx {

class TUSBPipe {
public:
  TUSBPipe() = default;
  ~TUSBPipe();
  TUSBPipe(const TUSBPipe &) = delete;
  TUSBPipe &operator=(const TUSBPipe &) = delete;

  // Opens devicePath + "\" + pipeName. True when the pipe is ready. A pipe
  // that is open already is closed first, so nothing it held is lost.
  bool Open(const std::string &devicePath, const char *pipeName);
  // One transfer of at most count bytes: the bytes delivered, or -1.
  // After -1, ReadError() holds the system's code. A reader whose *stop is
  // set is refused (-1) instead of starting a transfer; see CancelReads.
  int32_t Read(uint8_t *buffer, uint32_t count, const std::atomic<bool> *stop = nullptr);
  // One write: the bytes taken, or -1. A write the system rejects at once
  // shows the alert, unless alertOnRejection is false (a thread that must
  // not block in a message box leaves the failure to its caller); a closed
  // pipe gives -1 at once without one. A write waits for one in flight on
  // another thread.
  int32_t Write(const uint8_t *data, uint32_t count, bool alertOnRejection = true);
  // Ends a pending transfer, waits until no thread is inside one, and
  // releases the pipe. Any number of calls; safe from any thread.
  void Close();
  // True while the pipe holds an open file. Takes no lock.
  bool IsOpen() const { return open_.load(std::memory_order_acquire); }
  // The system's code of the last failed Read.
  uint32_t ReadError() const { return readError_.load(); }

  // Stopping one reader without closing the pipe: the reader's stop flag is
  // set first, then CancelReads makes a pending Read end, WaitNoReader waits
  // until the reader has left Read, and AllowReads lets the next reader in.
  // A reader that tests its flag inside Read can never slip in between.
  void CancelReads();
  void WaitNoReader();
  void AllowReads();
  // The same for writes, without a wait: CancelWrites makes a pending Write
  // end with -1 and refuses later ones until AllowWrites.
  void CancelWrites();
  void AllowWrites();

private:
  // Takes the file out (the pipe reads as closed at once), cancels its
  // transfers and waits until every thread has left them.
  std::unique_ptr<PipeFile> Detach();
  void Leave(bool reader);

  std::mutex openClose_; // serialises Open and Close
  std::mutex writing_;   // serialises writes; taken before lock_, held across the transfer
  std::mutex lock_;
  std::condition_variable left_;
  std::unique_ptr<PipeFile> file_; // guarded by lock_
  int inside_ = 0;                 // guarded by lock_: threads inside Read or Write
  int readers_ = 0;                // guarded by lock_: threads inside Read
  std::atomic<bool> open_{false};  // file_ is set; written under lock_
  std::atomic<uint32_t> readError_{0};
};

} // namespace wqx
