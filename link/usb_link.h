// TUSBLowThreadReal: the connection to one phone. It owns the two bulk pipes,
// the receive accumulation RxBuffer and the receive thread ComThread, which
// reads the incoming pipe, adds every chunk to RxBuffer, sets OnRecvEvent
// and, while OnDLLRecv is set, takes the accumulation out of RxBuffer and
// hands it to OnDLLRecv once the guard of RxBuffer is released. A consumer
// may look at each chunk before it is appended and have a reply written for
// it (SetChunkHook).
//
// The library's lock order is in the code: each lock's declaration says
// which locks are taken after it (ACQUIRED_BEFORE), and the clang build
// (-Wthread-safety -Wthread-safety-beta -Werror) refuses a function that
// takes two of them out of order or touches what one guards without it.
// Under a pipe's own lock only the pipe file's cancel lock (platform/,
// Win32) is taken. Every other lock of the library is a leaf that takes no
// lock of ours while held: the link's hookLock_, the events' common lock,
// the named time limits', the trace sink's (the test capture runs under
// it), the alert hook's, a library thread's (platform/, POSIX); the one
// exception is the connection-strings table's lock, which takes the device
// folder's (platform/, POSIX discovery).
// rxGuard_ is never held across a pipe's Read or Write (nor across Open,
// Close, StartThread or StopThread: those wait for ComThread, which may need
// the guard to finish its chunk). The requests' busy guard and its owner
// (protocol/busy_guard.h) are atomics that refuse a second request and
// never wait, so they have no place in the order.
#pragma once

#include "base/mutex.h"
#include "link/byte_buffer.h"
#include "link/chunk_hook.h"
#include "link/delivery_gate.h"
#include "link/event.h"
#include "link/received_bytes.h"
#include "link/usb_pipe.h"
#include "platform/library_thread.h"
#include "platform/link_error.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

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
  // A connection still open is closed first, its thread stopped. False when
  // a pipe does not open (BulkIn stays open when only BulkOut failed).
  // Throws std::bad_alloc, the connection as it was, when the new thread's
  // memory cannot be had, and with both pipes closed when the thread cannot
  // be started.
  bool Open(const std::string &devicePath) EXCLUDES(threadLock_, rxGuard_, hookLock_);
  // Both pipes hold a file.
  bool IsOpen() const;
  // StopThread, then closes BulkIn and BulkOut. Any number of calls, any thread.
  void Close() EXCLUDES(threadLock_, rxGuard_, hookLock_);
  // Starts ComThread, stopping the one still recorded first. Throws
  // std::bad_alloc when the new thread's memory (the one running left as it
  // is) or the thread itself cannot be had.
  void StartThread() EXCLUDES(threadLock_);
  // Ends ComThread and waits for it, and for earlier ones (a ComThread that
  // calls it does not wait for itself).
  // A stopped thread appends nothing, sets no event, calls no OnDLLRecv, ends
  // no link and leaves RxBuffer as it is; an answer it is writing to BulkOut
  // is cancelled (a write of another thread meanwhile may fail too) and is
  // over when the stop returns. An OnDLLRecv call in progress is
  // waited for up to the callback limit (limits::kCallbackEnd), so none runs
  // once the stop has returned unless it blocked past that limit: such a
  // thread stays recorded and is joined by a later stop once it has returned
  // (a stop waits for it no more; the destructor leaves it to end on its
  // own). Never call it (nor Close, Open,
  // StartThread, the destructor) while inside ExamineRx on another thread
  // than ComThread: the thread may need the guard to finish the chunk it is
  // appending.
  void StopThread() EXCLUDES(threadLock_, rxGuard_, hookLock_);

  // A pipe write, like every wait, holds no lock of the link: the clang
  // build refuses a function of the link that calls one holding a lock.
  int32_t Write(const uint8_t *data, uint32_t count) EXCLUDES(threadLock_, rxGuard_, hookLock_);
  // Writes until every byte is out: the total, or -1 (also after 1000 writes
  // in a row that took nothing).
  int32_t Send(const uint8_t *data, uint32_t count) EXCLUDES(threadLock_, rxGuard_, hookLock_);

  // RxBuffer access. Each call takes the guard of RxBuffer itself.
  // ExamineRx runs examine(TReceivedBytes &) under the guard and returns what
  // it returns: steps that must agree (a length test, then a copy or a
  // removal) go inside one examine. The guard is recursive, so examine may
  // call the other calls here. Nobody calls application code or waits for
  // the phone inside examine.
  void ClearRx();
  // The length as the last change left it; takes no guard, so a caller that
  // follows a stream does not pull the guard away from the receive thread.
  uint32_t RxLength() const { return rxLength_.load(std::memory_order_acquire); }
  // Moves every waiting byte into receiver, whose content is dropped and
  // whose storage RxBuffer takes in exchange: no byte is copied and, while
  // receiver keeps its storage, nothing is allocated.
  void TakeRx(TByteBuffer &receiver);
  // Gives RxBuffer room for n more bytes ahead of a stream of known length
  // that takes more than one read, so that its chunks are not copied again
  // as it grows; without the memory it leaves RxBuffer as it is.
  void ReserveRx(uint32_t n);

  // Installs the hook ComThread calls for every chunk before it appends it
  // (TChunkHook), from the next chunk on; null removes it. Returns once no
  // call of the hook it replaces runs, the write of its reply included, and
  // none follows.
  void SetChunkHook(TChunkHook *hook) EXCLUDES(hookLock_);
  template <typename Examine> auto ExamineRx(Examine &&examine) {
    RecursiveMutexLock hold(rxGuard_);
    TReceivedBytes received(RxBuffer, &rxLength_);
    return examine(received);
  }

  TUSBPipe BulkIn;
  TUSBPipe BulkOut;
  std::atomic<RawReceive> OnDLLRecv{nullptr};
  // Why ComThread ended on a failure: the kind (Gone when the phone was
  // unplugged, on every system) and the system's code of the failed read;
  // None and 0 after every chunk. Both are stored before OnRecvEvent is set.
  // Neither is the client's last error (TRequestEngine::LastError), which
  // the layers above derive from the kind alone.
  std::atomic<LinkErrorKind> FailureKind{LinkErrorKind::None};
  std::atomic<uint32_t> FailureSystemCode{0};
  std::atomic<int32_t> LastRecvLen{0};
  // The bytes of the chunks ComThread received but could not keep, for want
  // of memory to grow RxBuffer; each such chunk sets OnRecvEvent. An
  // operation that notes the count before it waits and finds it changed
  // fails for memory: bytes it waited for are gone. The link goes on.
  std::atomic<uint32_t> RxLostBytes{0};
  std::atomic<TEvent *> OnRecvEvent{nullptr};
  // The length RxBuffer must reach before a chunk sets OnRecvEvent; 0, the
  // usual, sets it after every chunk. A consumer that awaits a stream of
  // known length and does nothing with its parts raises it for the stream,
  // so that the stream's chunks do not wake it one by one (each wake costs
  // the receive thread a hand-over), and sets it back to 0 after. A failure
  // of the thread sets OnRecvEvent whatever it is. Takes the guard, so every
  // chunk that comes after the call is judged by the new length.
  void SetRecvEventLength(uint32_t length) EXCLUDES(rxGuard_);

private:
  // What one ComThread and the threads that stop it share.
  struct ThreadState {
    TDeliveryGate gate;                   // the stop (it then does nothing more) and the OnDLLRecv call
    std::atomic<std::thread::id> owner{}; // the ComThread itself, once it runs
    TByteBuffer block;                    // the read block, made before the thread starts
  };
  using SharedState = std::shared_ptr<ThreadState>;

  // One ComThread, made before the thread starts. The record moves from
  // thread_ to the list of ended threads (no longer recorded, maybe still
  // finishing) and along it by its own link, so that a stop allocates
  // nothing: a failed allocation there would destroy a record that still
  // holds a running thread, whose destruction waits for it.
  struct ThreadRecord {
    std::unique_ptr<LibraryThread> thread;
    SharedState state;
    bool late = false; // its callback outlasted a stop's limit
    std::unique_ptr<ThreadRecord> next;
  };
  using ThreadList = std::unique_ptr<ThreadRecord>;
  static void Push(ThreadList &list, ThreadList record);
  static ThreadList Pop(ThreadList &list);

  static ThreadList NewThreadRecord();
  bool Launch(ThreadList record) EXCLUDES(threadLock_);
  void Halt() EXCLUDES(threadLock_, rxGuard_, hookLock_);
  void JoinEnded(ThreadList threads) EXCLUDES(threadLock_, rxGuard_, hookLock_);
  void ComThread(SharedState stop);
  bool Receive(ThreadState &state, LinkError &error);
  bool Deliver(TByteBuffer &chunk, ThreadState &state);
  uint8_t *ReadRoom(TByteBuffer &chunk, const std::atomic<bool> &stop);
  void CallChunkHook(const TByteBuffer &chunk, const ThreadState &state) EXCLUDES(hookLock_);
  TChunkHook *ClaimHook(const ThreadState &state) EXCLUDES(hookLock_);
  void ReleaseHook() EXCLUDES(hookLock_);
  int32_t WriteReply(const TChunkHook::TReply &reply) EXCLUDES(threadLock_, rxGuard_, hookLock_);
  void AwaitNoHookCall() REQUIRES(hookLock_);
  // What a chunk's delivery leaves to do once the guard is released.
  struct TDelivery {
    TEvent *event = nullptr;      // to set
    RawReceive receive = nullptr; // to call with handed
    TByteBuffer handed;           // the accumulation, out of RxBuffer
  };
  bool Store(TByteBuffer &chunk, ThreadState &state, TDelivery &delivery) EXCLUDES(rxGuard_);
  bool Append(TByteBuffer &chunk) REQUIRES(rxGuard_);
  bool Keep(TByteBuffer &chunk) REQUIRES(rxGuard_);
  void Accumulate(TByteBuffer &chunk) REQUIRES(rxGuard_);
  TEvent *EventToWake(bool kept) REQUIRES(rxGuard_);
  bool EnterDelivery(TDeliveryGate &gate, TDelivery &delivery) REQUIRES(rxGuard_);
  static void HandOver(TDelivery &delivery, TDeliveryGate &gate);
  bool Unrecord(const SharedState &stop) EXCLUDES(threadLock_);
  void NormalEnd(const SharedState &stop);
  void FailureExit(const SharedState &stop, const LinkError &error);
  void RecordError(const LinkError &error);
  // Publishes RxBuffer's length after a change made under the guard.
  void PublishRxLength() REQUIRES(rxGuard_) { rxLength_.store(RxBuffer.Length(), std::memory_order_release); }

  // Taken briefly, and never with another lock of ours: by ComThread to
  // claim the hook for a chunk and to release it, and by SetChunkHook and
  // stops, which wait (releasing it) until no call of the hook runs. No lock
  // is held across the hook's calls or its reply's write.
  Mutex hookLock_;
  TChunkHook *hook_ GUARDED_BY(hookLock_) = nullptr;
  bool hookCalling_ GUARDED_BY(hookLock_) = false; // claimed, its reply's write not yet over
  Condition hookReturned_;                         // hookCalling_ became false
  RecursiveMutex rxGuard_ ACQUIRED_BEFORE(threadLock_);
  TByteBuffer RxBuffer GUARDED_BY(rxGuard_);
  std::atomic<uint32_t> rxLength_{0}; // RxBuffer's length, published after every change
  uint32_t recvEventLength_ GUARDED_BY(rxGuard_) = 0;
  Mutex threadLock_ ACQUIRED_BEFORE(BulkIn.openClose_, BulkOut.openClose_);
  ThreadList thread_ GUARDED_BY(threadLock_); // the recorded ComThread (hThread), null when none runs
  ThreadList ended_ GUARDED_BY(threadLock_);  // not recorded, maybe still finishing
};

} // namespace wqx
