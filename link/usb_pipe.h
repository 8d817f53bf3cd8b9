// TUSBPipe: one bulk pipe of the phone, opened below a device path. Every
// operation blocks its caller until the transfer has ended; one read and one
// write may be in flight together, from two threads. Writes from several
// threads are serialised: one write at a time is in flight on the pipe (the
// Windows pipe file has one overlapped record for writes).
#pragma once

#include "base/mutex.h"
#include "platform/pipe_file.h"

#include <atomic>
#include <cstdint>
#include <memory>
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
  bool Open(const std::string &devicePath, const char *pipeName) EXCLUDES(openClose_, lock_);
  // One transfer of at most count bytes: the bytes delivered, or -1.
  // After -1, ReadError() says why. A reader whose *stop is set is refused
  // (-1) instead of starting a transfer; see CancelReads.
  int32_t Read(uint8_t *buffer, uint32_t count, const std::atomic<bool> *stop = nullptr) EXCLUDES(lock_);
  // One write: the bytes taken, or -1. A write the system rejects at once
  // shows the alert, unless alertOnRejection is false (a thread that must
  // not block in a message box leaves the failure to its caller); a closed
  // pipe gives -1 at once without one. A write waits for one in flight on
  // another thread.
  int32_t Write(const uint8_t *data, uint32_t count, bool alertOnRejection = true) EXCLUDES(writing_, lock_);
  // Ends a pending transfer, waits until no thread is inside one, and
  // releases the pipe. Any number of calls; safe from any thread.
  void Close() EXCLUDES(openClose_, lock_);
  // True while the pipe holds an open file. Takes no lock.
  bool IsOpen() const { return open_.load(std::memory_order_acquire); }
  // Why the last failed Read failed, with the system's code.
  LinkError ReadError() const EXCLUDES(lock_);

  // Stopping one reader without closing the pipe: the reader's stop flag is
  // set first, then CancelReads makes a pending Read end, WaitNoReader waits
  // until the reader has left Read, and AllowReads lets the next reader in.
  // A reader that tests its flag inside Read can never slip in between.
  void CancelReads() EXCLUDES(lock_);
  void WaitNoReader() EXCLUDES(lock_);
  void AllowReads() EXCLUDES(lock_);
  // The same for writes, without a wait: CancelWrites makes a pending Write
  // end with -1 and refuses later ones until AllowWrites.
  void CancelWrites() EXCLUDES(lock_);
  void AllowWrites() EXCLUDES(lock_);

private:
  // The link that owns its two pipes names their locks in its lock order.
  friend class TUSBLowThreadReal;

  // Takes the file out (the pipe reads as closed at once), cancels its
  // transfers and waits until every thread has left them.
  std::unique_ptr<PipeFile> Detach() REQUIRES(openClose_) EXCLUDES(lock_);
  // A thread leaves Read (with why it failed, if it did) or Write.
  void Leave(bool reader, const LinkError &failure) EXCLUDES(lock_);

  Mutex openClose_; // serialises Open and Close
  Mutex writing_;   // serialises writes, held across the transfer
  mutable Mutex lock_ ACQUIRED_AFTER(openClose_, writing_);
  Condition left_;                                 // a thread left Read or Write
  std::unique_ptr<PipeFile> file_ GUARDED_BY(lock_); // the open file, null when closed
  int inside_ GUARDED_BY(lock_) = 0;               // threads inside Read or Write
  int readers_ GUARDED_BY(lock_) = 0;              // threads inside Read
  LinkError readError_ GUARDED_BY(lock_);          // why the last failed Read failed
  std::atomic<bool> open_{false};                  // file_ is set; written under lock_
};

} // namespace wqx
