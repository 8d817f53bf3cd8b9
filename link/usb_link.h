// TUSBLowThreadReal: the connection to one phone. It owns the two bulk pipes,
// the receive accumulation RxBuffer and the receive thread ComThread, which
// reads the incoming pipe, appends every chunk to RxBuffer, sets OnRecvEvent
// and, while OnDLLRecv is set, takes the accumulation out of RxBuffer and
// hands it to OnDLLRecv once the guard of RxBuffer is released. While armed
// for a stream of blocks it also answers each complete block (ArmAutoResume).
#pragma once

#include "link/auto_resume.h"
#include "link/byte_buffer.h"
#include "link/event.h"
#include "link/received_bytes.h"
#include "link/usb_pipe.h"
#include "platform/library_thread.h"

#include <atomic>
#include <cstdint>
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
  // Ends ComThread and waits for it, and for earlier ones (a ComThread that
  // calls it does not wait for itself).
  // A stopped thread appends nothing, sets no event, calls no OnDLLRecv, ends
  // no link and leaves RxBuffer as it is; an answer it is writing to BulkOut
  // is cancelled (a write of another thread meanwhile may fail too) and is
  // over when the stop returns. An OnDLLRecv call in progress is
  // waited for up to the callback limit (TimeLimit of 5,000 ms), so none runs
  // once the stop has returned unless it blocked past that limit: such a
  // thread stays recorded and is joined by a later stop once it has returned
  // (a stop waits for it no more; the destructor leaves it to end on its
  // own). Never call it (nor Close, Open,
  // StartThread, the destructor) while inside ExamineRx on another thread
  // than ComThread: the thread may need the guard to finish the chunk it is
  // appending.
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
  // Moves every waiting byte into receiver, whose content is dropped and
  // whose storage RxBuffer takes in exchange: no byte is copied and, while
  // receiver keeps its storage, nothing is allocated.
  void TakeRx(TByteBuffer &receiver);

  // The answer ComThread sends itself, in a stream of blocks (TAutoResume):
  // once armed, every chunk that completes a block to answer makes ComThread
  // write the answer to BulkOut before it appends the chunk to RxBuffer, so
  // the answer is out before anyone can take the block. ComThread calls no
  // application code for it and writes holding no guard of RxBuffer; a
  // failed write is left to the consumer, which answers that block and the
  // rest itself. Arm while nothing of the stream has arrived. Disarm returns
  // once no such write is in flight, and none follows.
  void ArmAutoResume(const uint8_t *answer, uint32_t answerLength, uint32_t blockLength, uint32_t blocksToAnswer);
  void DisarmAutoResume();
  // The blocks answered since the last arming, always the first ones of the
  // stream. Every block whose bytes the caller finds in RxBuffer (looked at
  // under the guard) and whose index is below it has been answered.
  uint32_t AutoResumed() const { return autoResumed_.load(std::memory_order_acquire); }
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
  // What one ComThread and the threads that stop it share.
  struct ThreadState {
    std::atomic<bool> stop{false};       // asked to end: it does nothing more
    std::atomic<bool> delivering{false}; // inside OnDLLRecv
    std::atomic<std::thread::id> owner{}; // the ComThread itself, once it runs
  };
  using SharedState = std::shared_ptr<ThreadState>;

  // A thread no longer recorded, maybe still finishing.
  struct EndedThread {
    std::unique_ptr<LibraryThread> thread;
    SharedState state;
    bool late = false; // its callback outlasted a stop's limit
  };

  bool Launch();
  void Halt();
  void JoinEnded(std::vector<EndedThread> threads);
  void ComThread(SharedState stop);
  bool Receive(ThreadState &state, uint32_t &error);
  bool Deliver(const uint8_t *block, int32_t n, ThreadState &state);
  void AnswerBlock(const uint8_t *block, int32_t n, const ThreadState &state);
  bool Unrecord(const SharedState &stop);
  void NormalEnd(const SharedState &stop);
  void FailureExit(const SharedState &stop, uint32_t error);

  // Taken before rxGuard_ and before BulkOut's write lock, by ComThread for
  // each chunk up to its append, and briefly by arming, disarming and stops.
  std::mutex resumeLock_;
  TAutoResume autoResume_; // guarded by resumeLock_
  std::atomic<uint32_t> autoResumed_{0};
  std::recursive_mutex rxGuard_;
  TByteBuffer RxBuffer; // guarded by rxGuard_
  std::mutex threadLock_;
  std::unique_ptr<LibraryThread> thread_;             // guarded by threadLock_: the recorded ComThread (hThread)
  SharedState stop_;                                  // guarded by threadLock_: its shared state, null when none runs
  std::vector<EndedThread> ended_;                    // guarded by threadLock_
};

} // namespace wqx
