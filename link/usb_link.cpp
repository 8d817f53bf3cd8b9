#include "link/usb_link.h"

#include "base/deadline.h"
#include "base/time_limits.h"
#include "base/trace.h"
#include "base/trace_texts.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace wqx {
namespace {

// A chunk at least this long moves into an empty RxBuffer without a copy.
constexpr uint32_t kExchangeMin = 16384;
// Send gives up after this many writes in a row that took nothing.
constexpr int kMaxEmptyWrites = 1000;
// Raw bytes of chunks up to this length go to the trace sink too.
constexpr int32_t kRawTraceMax = 32;
// Pauses of 1 ms before the receive thread asks again for a read block.
constexpr int kNoMemoryPauses = 10;

// Whether the calling thread is the ComThread of this shared state: a stop
// made on it does not wait for the caller itself.
bool IsCaller(const std::atomic<std::thread::id> &owner) { return owner.load() == std::this_thread::get_id(); }

} // namespace

TUSBLowThreadReal::~TUSBLowThreadReal() {
  Halt();
  // A thread whose callback still runs after the limit is left to end on its
  // own: stopped, it touches nothing of the link when the callback returns,
  // and its record is kept, since destroying it would wait for it.
  for (ThreadRecord *late = ended_.get(); late != nullptr; late = late->next.get()) late->thread.release();
  ClearRx();
  BulkIn.Close();
  BulkOut.Close();
}

bool TUSBLowThreadReal::Open(const std::string &devicePath) {
  // Everything the new thread needs is made before anything changes.
  ThreadList record = NewThreadRecord();
  // A thread of an earlier connection (also one that is just ending on its
  // own and about to close the pipes) is finished before the pipes change,
  // and an earlier connection is closed whole before the new one connects:
  // a phone that serves one session at a time refuses a host whose other
  // pipe is still connected.
  Halt();
  BulkIn.Close();
  BulkOut.Close();
  if (!BulkIn.Open(devicePath, "10")) return false;
  if (!BulkOut.Open(devicePath, "11")) return false;
  bool launched = false;
  try {
    launched = Launch(std::move(record));
  } catch (...) {
    launched = false;
  }
  if (launched) return true;
  // Without a receive thread no answer would ever arrive.
  BulkIn.Close();
  BulkOut.Close();
  throw std::bad_alloc();
}

bool TUSBLowThreadReal::IsOpen() const { return BulkIn.IsOpen() && BulkOut.IsOpen(); }

void TUSBLowThreadReal::Close() {
  Trace(texts::kLowThreadCloseBegins);
  StopThread();
  BulkIn.Close();
  BulkOut.Close();
  Trace(texts::kLowThreadCloseFinished);
}

void TUSBLowThreadReal::StartThread() {
  ThreadList record = NewThreadRecord();
  if (!Launch(std::move(record))) throw std::bad_alloc();
}

// The record of a new thread with its read block: the thread itself
// allocates nothing before its first chunk.
TUSBLowThreadReal::ThreadList TUSBLowThreadReal::NewThreadRecord() {
  auto record = std::make_unique<ThreadRecord>();
  record->state = std::make_shared<ThreadState>();
  record->state->block.Room(kReadBlock);
  return record;
}

// Starts the thread of record, stopping the one still recorded first; false
// when it cannot be started.
bool TUSBLowThreadReal::Launch(ThreadList record) {
  Trace(texts::kLowThreadStartBegins);
  Halt();
  SharedState stop = record->state;
  MutexLock hold(threadLock_);
  record->thread = StartLibraryThread([this, stop] { ComThread(stop); });
  if (!record->thread) return false;
  thread_ = std::move(record);
  return true;
}

void TUSBLowThreadReal::StopThread() {
  Trace(texts::kLowThreadStopBegins);
  Halt();
}

// Ends the recorded thread and joins the threads that are no longer
// recorded (see JoinEnded).
void TUSBLowThreadReal::Halt() {
  bool stopping = false;
  ThreadList joining;
  {
    MutexLock hold(threadLock_);
    if (thread_) {
      thread_->state->gate.Stop();
      stopping = true;
      Push(ended_, std::move(thread_));
    }
    joining = std::move(ended_);
  }
  if (stopping) {
    // The stop flag is set, so the reader cannot start another transfer;
    // once it has left the pending one, the next reader may read again. A
    // hook's reply it is writing to a phone that takes nothing is cancelled
    // too.
    BulkIn.CancelReads();
    BulkOut.CancelWrites();
    BulkIn.WaitNoReader();
    {
      MutexLock hooked(hookLock_);
      AwaitNoHookCall(); // a reply's write is over
    }
    BulkOut.AllowWrites();
    BulkIn.AllowReads();
  }
  JoinEnded(std::move(joining));
}

// Joins ended threads. One outside OnDLLRecv ends without delay and is
// always joined: it may be closing the link, which must be over before the
// caller opens it again. One inside is waited for up to the callback limit,
// which runs from here for all of them (a thread that outlasted an earlier
// stop's limit is not waited for again); a thread still inside after it
// goes back to the record, as does the calling ComThread's own, for a later
// stop. Every thread here is stopped or past Unrecord, so none starts a
// callback any more, and none waits without limit for the caller: only
// the one thread that is past Unrecord joins others without limit.
void TUSBLowThreadReal::JoinEnded(ThreadList threads) {
  // A stop from another thread waits for an OnDLLRecv call in progress only
  // this long: the callback may itself wait for the stopping thread.
  const uint32_t limitMs = TimeLimit(limits::kCallbackEnd);
  const TDeadline deadline(limitMs);
  ThreadList kept;
  while (ThreadList ended = Pop(threads)) {
    if (IsCaller(ended->state->owner)) {
      Push(kept, std::move(ended));
      continue;
    }
    if (ended->state->gate.Delivering() && !ended->thread->WaitFinished(ended->late ? 0 : deadline.MsLeft())) {
      Trace(texts::kCallbackStillRuns, static_cast<unsigned>(limitMs));
      ended->late = true;
      Push(kept, std::move(ended));
      continue;
    }
    ended->thread->Join();
  }
  if (!kept) return;
  MutexLock hold(threadLock_);
  while (ThreadList ended = Pop(kept)) Push(ended_, std::move(ended));
}

void TUSBLowThreadReal::Push(ThreadList &list, ThreadList record) {
  record->next = std::move(list);
  list = std::move(record);
}

TUSBLowThreadReal::ThreadList TUSBLowThreadReal::Pop(ThreadList &list) {
  ThreadList first = std::move(list);
  if (first) list = std::move(first->next);
  return first;
}

// Takes the ending thread out of the record, unless it was stopped: a stopped
// thread does nothing more. True when the thread is to finish its exit.
bool TUSBLowThreadReal::Unrecord(const SharedState &stop) {
  MutexLock hold(threadLock_);
  if (stop->gate.Stopped()) return false;
  if (thread_ && thread_->state == stop) Push(ended_, std::move(thread_));
  return true;
}

void TUSBLowThreadReal::ComThread(SharedState stop) {
  stop->owner.store(std::this_thread::get_id());
  Trace(texts::kComThreadBegins);
  LinkError error;
  const bool failed = Receive(*stop, error);
  try {
    if (!stop->gate.Stopped()) {
      if (failed) FailureExit(stop, error);
      else NormalEnd(stop);
    }
  } catch (...) {
    // Nothing may leave the thread; the record of an ended thread could not
    // grow, which leaves it to the destructor.
    Trace(texts::kLinkEndFailed);
  }
  Trace(texts::kComThreadTerminated);
}

// Room for the next read. A block given to RxBuffer by an exchange is
// replaced; while that memory cannot be had the phone's bytes wait in the
// pipe, and the thread tries again a little later. Null once a stop is asked.
uint8_t *TUSBLowThreadReal::ReadRoom(TByteBuffer &chunk, const std::atomic<bool> &stop) {
  for (;;) {
    try {
      return chunk.Room(kReadBlock);
    } catch (const std::bad_alloc &) {
      Trace(texts::kLowThreadOutOfMemory);
    }
    for (int i = 0; i < kNoMemoryPauses; ++i) {
      if (stop.load() || !IsOpen()) return nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

// The read loop, from the emptying of RxBuffer to the loop's end. True when
// it ended on a failure, with its code in error: a failed read, or an
// exception inside the loop (a failed allocation of the read block or of
// RxBuffer's append), which ends the link as a failed read does.
bool TUSBLowThreadReal::Receive(ThreadState &state, LinkError &error) {
  const std::atomic<bool> &stop = state.gate.StopFlag();
  try {
    ClearRx();
    TByteBuffer &chunk = state.block;
    RecordError(LinkError{});
    while (IsOpen()) {
      uint8_t *room = ReadRoom(chunk, stop);
      if (room == nullptr) return false;
      int32_t n = BulkIn.Read(room, kReadBlock, &stop);
      if (stop.load()) return false;
      if (n < 0) {
        error = BulkIn.ReadError();
        return true;
      }
      chunk.Grow(static_cast<uint32_t>(n));
      if (n > 0 && !Deliver(chunk, state)) return false;
    }
    return false;
  } catch (const std::bad_alloc &) {
    Trace(texts::kLowThreadOutOfMemory);
    error = kLinkOutOfMemory;
  } catch (...) {
    Trace(texts::kLowThreadUnexpectedFailure);
    error = kLinkInternalError;
  }
  return true;
}

// One chunk read: the hook looks at it first and has its reply written
// (CallChunkHook); then, under the guard, the chunk goes into RxBuffer
// (Store); the waiting operation is woken once the guard is released, and
// OnDLLRecv, when set, is handed the accumulation (HandOver). False when the
// thread is to stop.
//
// The guard is held from the append until the accumulation is taken out of
// RxBuffer, never across OnDLLRecv: the callback may block, wait for another
// thread's library call or call back into the library (a request, a close, an
// open), and a request on another thread keeps its own time limit meanwhile.
// The bytes move out by a hand-over of RxBuffer's storage, so they reach the
// callback in place, once and in arrival order (this thread delivers one
// chunk after the other); bytes that arrive meanwhile wait in RxBuffer. A
// close made inside the callback only asks this thread to stop, which it
// finds set when the callback returns.
bool TUSBLowThreadReal::Deliver(TByteBuffer &chunk, ThreadState &state) {
  CallChunkHook(chunk, state);
  TDelivery delivery;
  if (!Store(chunk, state, delivery)) return false;
  // Set once the guard is released: the woken operation finds it free
  // instead of waking only to wait for it.
  if (delivery.event != nullptr) delivery.event->Set();
  if (delivery.receive != nullptr) HandOver(delivery, state.gate);
  return !state.gate.Stopped();
}

// The hook's look at the chunk and the write of its reply, with no lock
// held; the hook then hears how the write went, also when it threw.
void TUSBLowThreadReal::CallChunkHook(const TByteBuffer &chunk, const ThreadState &state) {
  TChunkHook *hook = ClaimHook(state);
  if (hook == nullptr) return;
  struct TRelease {
    TUSBLowThreadReal &link;
    ~TRelease() { link.ReleaseHook(); }
  } release{*this};
  const TChunkHook::TReply reply = hook->Inspect(chunk.Data(), chunk.Length(), RxLength());
  if (reply.length == 0) return;
  int32_t written = -1;
  try {
    written = WriteReply(reply);
  } catch (...) {
    hook->Replied(-1);
    throw;
  }
  hook->Replied(written);
}

// The hook, marked as being called so that SetChunkHook and a stop wait for
// the call's end; null when there is none or a stop was asked.
TChunkHook *TUSBLowThreadReal::ClaimHook(const ThreadState &state) {
  MutexLock hold(hookLock_);
  if (hook_ == nullptr || state.gate.Stopped()) return nullptr;
  hookCalling_ = true;
  return hook_;
}

// The reply goes out without an alert: a failed write leaves the block to
// the consumer, which handles the failure as on its own writes.
int32_t TUSBLowThreadReal::WriteReply(const TChunkHook::TReply &reply) {
  return BulkOut.Write(reply.data, reply.length, false);
}

void TUSBLowThreadReal::ReleaseHook() {
  MutexLock hold(hookLock_);
  hookCalling_ = false;
  hookReturned_.NotifyAll();
}

void TUSBLowThreadReal::AwaitNoHookCall() {
  while (hookCalling_) hookReturned_.Wait(hookLock_);
}

void TUSBLowThreadReal::SetChunkHook(TChunkHook *hook) {
  MutexLock hold(hookLock_);
  AwaitNoHookCall();
  hook_ = hook;
}

// The guard's part of a delivery: the chunk goes into RxBuffer (Append),
// the wake threshold picks the event to set (EventToWake), and with
// OnDLLRecv set the delivery gate is entered and the accumulation taken out
// (EnterDelivery). False when a stop was asked, before or at the gate.
bool TUSBLowThreadReal::Store(TByteBuffer &chunk, ThreadState &state, TDelivery &delivery) {
  RecursiveMutexLock hold(rxGuard_);
  if (state.gate.Stopped()) return false;
  const bool kept = Append(chunk);
  delivery.event = EventToWake(kept);
  delivery.receive = OnDLLRecv.load();
  return delivery.receive == nullptr || EnterDelivery(state.gate, delivery);
}

// Traces the chunk, keeps it (Keep) and publishes RxBuffer's length and the
// chunk's record; false when the chunk was dropped.
bool TUSBLowThreadReal::Append(TByteBuffer &chunk) {
  const int32_t n = static_cast<int32_t>(chunk.Length());
  Trace(texts::kReceivedFromPhone, n);
  if (n <= kRawTraceMax) TraceRaw(chunk.Data(), static_cast<size_t>(n));
  const bool kept = Keep(chunk);
  PublishRxLength();
  RecordError(LinkError{});
  LastRecvLen.store(n);
  return kept;
}

// The event to set for this chunk: OnRecvEvent once RxBuffer holds
// SetRecvEventLength's length, and always after a dropped chunk; null when
// there is none to set.
TEvent *TUSBLowThreadReal::EventToWake(bool kept) {
  TEvent *event = OnRecvEvent.load();
  if (event == nullptr) Trace(texts::kRecvEventInvalidHandle);
  const bool wake = !kept || RxBuffer.Length() >= recvEventLength_;
  return wake ? event : nullptr;
}

// Right before OnDLLRecv the thread enters the delivery gate
// (TDeliveryGate): a stop from another thread either sees the call and
// waits for it up to its limit, or is seen here and no callback starts.
// Once in, the accumulation moves out of RxBuffer by a hand-over of its
// storage.
bool TUSBLowThreadReal::EnterDelivery(TDeliveryGate &gate, TDelivery &delivery) {
  if (!gate.Enter()) return false;
  RxBuffer.HandOver(delivery.handed);
  PublishRxLength();
  return true;
}

// Calls OnDLLRecv with the accumulation, outside the guard, and leaves the
// gate.
void TUSBLowThreadReal::HandOver(TDelivery &delivery, TDeliveryGate &gate) {
  Trace(texts::kOnDllRecvCalled);
  delivery.receive(delivery.handed.Data(), static_cast<int32_t>(delivery.handed.Length()));
  gate.Leave();
}

// Accumulate, or, when RxBuffer cannot grow for the chunk, drops it and
// counts its bytes (RxLostBytes): the link goes on, and the operation waiting
// for the bytes fails for memory.
bool TUSBLowThreadReal::Keep(TByteBuffer &chunk) {
  try {
    Accumulate(chunk);
    return true;
  } catch (const std::bad_alloc &) {
    Trace(texts::kLowThreadChunkDropped, static_cast<int>(chunk.Length()));
    RxLostBytes.fetch_add(chunk.Length());
    chunk.RemoveFront(chunk.Length());
    recvEventLength_ = 0; // the waiting operation learns of it at once, and of every chunk after
    return false;
  }
}

// Adds the chunk to RxBuffer and leaves the chunk buffer empty. A long chunk
// that finds RxBuffer empty (as it nearly always is while the consumer keeps
// up) moves in by an exchange of storage instead of a copy, unless RxBuffer
// has the larger storage (reserved for a stream); a short one is copied,
// which costs less than the read block a new storage would need. The
// chunk's bytes stay where they are either way until the guard is left.
void TUSBLowThreadReal::Accumulate(TByteBuffer &chunk) {
  if (RxBuffer.Length() == 0 && chunk.Length() >= kExchangeMin && chunk.Capacity() >= RxBuffer.Capacity()) {
    RxBuffer.Swap(chunk);
  } else {
    RxBuffer.Append(chunk.Data(), chunk.Length());
  }
  chunk.RemoveFront(chunk.Length());
}

// The loop found the link closed: empty the accumulation and close, no event.
void TUSBLowThreadReal::NormalEnd(const SharedState &stop) {
  if (!Unrecord(stop)) return;
  ClearRx();
  Close();
}

// A read failed (the phone is gone): record why, close the link, then wake
// the waiting operation once, so that it finds the error and the link closed.
void TUSBLowThreadReal::FailureExit(const SharedState &stop, const LinkError &error) {
  if (!Unrecord(stop)) return;
  RecordError(error);
  Trace(texts::kRecvHandleLost, static_cast<int>(error.systemCode));
  ClearRx();
  Close();
  if (TEvent *event = OnRecvEvent.load()) event->Set();
}

void TUSBLowThreadReal::RecordError(const LinkError &error) {
  FailureKind.store(error.kind);
  FailureSystemCode.store(error.systemCode);
}

int32_t TUSBLowThreadReal::Write(const uint8_t *data, uint32_t count) { return BulkOut.Write(data, count); }

int32_t TUSBLowThreadReal::Send(const uint8_t *data, uint32_t count) {
  Trace(texts::kSendToPhoneBefore, static_cast<int>(count));
  int32_t total = 0;
  uint32_t remaining = count;
  int emptyWrites = 0;
  do {
    int32_t written = Write(data, remaining);
    Trace(texts::kSendResultLength, written);
    if (written < 0) return -1;
    emptyWrites = written == 0 ? emptyWrites + 1 : 0;
    if (emptyWrites >= kMaxEmptyWrites) return -1;
    data += written;
    remaining -= static_cast<uint32_t>(written);
    total += written;
  } while (remaining > 0);
  return total;
}

void TUSBLowThreadReal::ClearRx() {
  RecursiveMutexLock hold(rxGuard_);
  RxBuffer.Empty(kKeptRxStorage);
  PublishRxLength();
}

void TUSBLowThreadReal::SetRecvEventLength(uint32_t length) {
  RecursiveMutexLock hold(rxGuard_);
  recvEventLength_ = length;
}

void TUSBLowThreadReal::TakeRx(TByteBuffer &receiver) {
  ExamineRx([&](TReceivedBytes &received) { received.TakeAll(receiver); });
}

void TUSBLowThreadReal::ReserveRx(uint32_t n) {
  // A stream that one read carries moves in by an exchange: room for it
  // would only be given away.
  if (n <= kReadBlock) return;
  RecursiveMutexLock hold(rxGuard_);
  try {
    RxBuffer.Room(n);
  } catch (const std::bad_alloc &) {
    // Only a saving: the chunks then grow RxBuffer as they come.
  }
}

} // namespace wqx
