// TUSBLowThreadReal: the connection to one phone. It owns the two bulk pipes,
// the receive accumulation RxBuffer and the receive thread ComThread, which
// reads the incoming pipe, appends every chunk to RxBuffer, sets OnRecvEvent
// and, while OnDLLRecv is set, takes the accumulation out of RxBuffer and
// hands it to OnDLLRecv once the guard of RxBuffer is released.
#pragma once

#include "link/byte_buffer.h"
#include "link/event.h"
#include "link/received_bytes.h"
#include "link/usb_pipe.h"
#include "platform/library_thread.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wqx {

class TUSBLowThreadReal {
public:
  // Raw-receive function: the whole accumulation and its length. The bytes
  // are no longer in RxBuffer; the pointer is valid during the call only.
  // It is called holding no lock of the link, so it may block or call back
  // into the library.
  using RawReceive = void (*)(const uint8_t *data, int32_t length);

  TUSBLowThreadReal() = default;
  ~TUSBLowThreadReal();
  TUSBLowThreadReal(const TUSBLowThreadReal &) = delete;
  TUSBLowThreadReal &operator=(const TUSBLowThreadReal &) = delete;

  // Opens pipe "10" (BulkIn), then "11" (BulkOut), then starts ComThread.
  // A thread still running is stopped first. False when a pipe does not open
  // (BulkIn stays open when only BulkOut failed) or when the thread cannot be
  // started (both pipes are closed again).
  bool Open(const std::string &devicePath);
  // Both pipes hold a file.
  bool IsOpen() const;
  // StopThread, then closes BulkIn and BulkOut. Any number of calls, any thread.
  void Close();
  // Starts ComThread, stopping the one still recorded first.
  void StartThread();
  // Ends ComThread and waits for it; on ComThread itself returns at once.
  // A stopped thread appends nothing, sets no event, calls no OnDLLRecv and
  // leaves RxBuffer as it is. An OnDLLRecv call in progress is waited for, so
  // that none runs once the stop has returned. Never call it (nor Close,
  // Open, StartThread, the destructor) while inside ExamineRx on another
  // thread than ComThread: the thread may need the guard to finish the chunk
  // it is appending.
  void StopThread();

  int32_t Write(const uint8_t *data, uint32_t count);
  // Writes until every byte is out: the total, or -1 (also after 1000 writes
  // in a row that took nothing).
  int32_t Send(const uint8_t *data, uint32_t count);

  // RxBuffer access. Each call takes the guard of RxBuffer itself.
  // ExamineRx runs examine(TReceivedBytes &) under the guard and returns what
  // it returns: steps that must agree (a length test, then a copy or a
  // removal) go inside one examine. The guard is recursive, so examine may
  // call the other calls here. Nobody calls application code or waits for
  // the phone inside examine.
  void ClearRx();
  uint32_t RxLength();
  template <typename Examine> auto ExamineRx(Examine &&examine) {
    std::lock_guard<std::recursive_mutex> hold(rxGuard_);
    TReceivedBytes received(RxBuffer);
    return examine(received);
  }

  TUSBPipe BulkIn;
  TUSBPipe BulkOut;
  std::atomic<RawReceive> OnDLLRecv{nullptr};
  std::atomic<uint32_t> LastError{0};
  std::atomic<int32_t> LastRecvLen{0};
  std::atomic<TEvent *> OnRecvEvent{nullptr};

private:
  using StopFlag = std::shared_ptr<std::atomic<bool>>;

  using ComThreadIds = std::list<std::thread::id>;

  bool Launch();
  void Halt();
  bool OnComThread();
  void ComThread(StopFlag stop, ComThreadIds::iterator self);
  bool Receive(const std::atomic<bool> &stop, uint32_t &error);
  bool Deliver(const uint8_t *block, int32_t n, const std::atomic<bool> &stop);
  bool Unrecord(const StopFlag &stop);
  void NormalEnd(const StopFlag &stop);
  void FailureExit(const StopFlag &stop, uint32_t error);

  std::recursive_mutex rxGuard_;
  TByteBuffer RxBuffer; // guarded by rxGuard_
  std::mutex threadLock_;
  std::unique_ptr<LibraryThread> thread_;             // guarded by threadLock_: the recorded ComThread (hThread)
  StopFlag stop_;                                     // guarded by threadLock_: its stop request, null when none runs
  std::vector<std::unique_ptr<LibraryThread>> ended_; // guarded by threadLock_: threads no longer recorded, maybe still finishing
  // Guarded by threadLock_: the ids of this link's ComThreads whose body
  // runs, recorded or not. Each entry is made by Launch (so the thread
  // itself allocates nothing) and filled and erased by its thread.
  ComThreadIds comThreads_;
};

} // namespace wqx
