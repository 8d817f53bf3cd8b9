#include "link/usb_link.h"

#include "base/trace.h"

#include <new>

namespace wqx {
namespace {

// One read asks for a whole bulk transfer.
constexpr uint32_t kReadBlock = 262144;
// Send gives up after this many writes in a row that took nothing.
constexpr int kMaxEmptyWrites = 1000;
// Raw bytes of chunks up to this length go to the trace sink too.
constexpr int32_t kRawTraceMax = 32;
// The receive thread's error when an allocation failed (the system's
// ERROR_NOT_ENOUGH_MEMORY), and when anything else went wrong inside it
// (ERROR_INTERNAL_ERROR).
constexpr uint32_t kNotEnoughMemory = 8;
constexpr uint32_t kInternalError = 1359;

} // namespace

TUSBLowThreadReal::~TUSBLowThreadReal() {
  Halt();
  ClearRx();
  BulkIn.Close();
  BulkOut.Close();
}

bool TUSBLowThreadReal::Open(const std::string &devicePath) {
  // A thread of an earlier connection (also one that is just ending on its
  // own and about to close the pipes) is finished before the pipes change.
  Halt();
  if (!BulkIn.Open(devicePath, "10")) return false;
  if (!BulkOut.Open(devicePath, "11")) return false;
  if (Launch()) return true;
  // Without a receive thread no answer would ever arrive.
  BulkIn.Close();
  BulkOut.Close();
  return false;
}

bool TUSBLowThreadReal::IsOpen() const { return BulkIn.IsOpen() && BulkOut.IsOpen(); }

void TUSBLowThreadReal::Close() {
  Trace("TUSBLowThreadReal::Close() begins");
  StopThread();
  BulkIn.Close();
  BulkOut.Close();
  Trace("TUSBLowThreadReal::Close() finished");
}

void TUSBLowThreadReal::StartThread() { Launch(); }

// StartThread, telling whether the thread runs.
bool TUSBLowThreadReal::Launch() {
  Trace("TUSBLowThreadReal::StartThread() begins");
  Halt();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> hold(threadLock_);
  ComThreadIds::iterator self = comThreads_.emplace(comThreads_.end());
  thread_ = StartLibraryThread([this, stop, self] { ComThread(stop, self); });
  if (!thread_) {
    comThreads_.erase(self);
    return false;
  }
  stop_ = stop;
  return true;
}

void TUSBLowThreadReal::StopThread() {
  Trace("TUSBLowThreadReal::StopThread() begins");
  Halt();
}

// Ends the recorded thread. On a ComThread of this link it only asks: the
// caller may be that very thread. Elsewhere it also joins every thread that is
// no longer recorded, so none outlives the link and no OnDLLRecv call runs
// once it has returned.
void TUSBLowThreadReal::Halt() {
  const bool onComThread = OnComThread();
  StopFlag stopping;
  std::vector<std::unique_ptr<LibraryThread>> joining;
  {
    std::lock_guard<std::mutex> hold(threadLock_);
    if (stop_) {
      stop_->store(true);
      stopping = std::move(stop_);
      stop_.reset();
      ended_.push_back(std::move(thread_));
    }
    if (!onComThread) joining = std::move(ended_);
  }
  if (stopping) {
    // The stop flag is set, so the reader cannot start another transfer;
    // once it has left the pending one, the next reader may read again.
    BulkIn.CancelReads();
    BulkIn.WaitNoReader();
    BulkIn.AllowReads();
  }
  for (std::unique_ptr<LibraryThread> &thread : joining) thread->Join();
}

// Is the caller one of this link's ComThreads? Each one enters its id before
// it can call anything that stops the thread.
bool TUSBLowThreadReal::OnComThread() {
  const std::thread::id caller = std::this_thread::get_id();
  std::lock_guard<std::mutex> hold(threadLock_);
  for (const std::thread::id &id : comThreads_)
    if (id == caller) return true;
  return false;
}

// Takes the ending thread out of the record, unless it was stopped: a stopped
// thread does nothing more. True when the thread is to finish its exit.
bool TUSBLowThreadReal::Unrecord(const StopFlag &stop) {
  std::lock_guard<std::mutex> hold(threadLock_);
  if (stop->load()) return false;
  if (stop_ == stop) {
    stop_.reset();
    ended_.push_back(std::move(thread_));
  }
  return true;
}

void TUSBLowThreadReal::ComThread(StopFlag stop, ComThreadIds::iterator self) {
  {
    std::lock_guard<std::mutex> hold(threadLock_);
    *self = std::this_thread::get_id();
  }
  Trace("LowThreadReal : ComThread is begins now");
  uint32_t error = 0;
  const bool failed = Receive(*stop, error);
  try {
    if (!stop->load()) {
      if (failed) FailureExit(stop, error);
      else NormalEnd(stop);
    }
  } catch (...) {
    // Nothing may leave the thread; the record of an ended thread could not
    // grow, which leaves it to the destructor.
    Trace("LowThreadReal : the end of the link failed");
  }
  Trace("LowThreadReal : ComThread is terminiated");
  std::lock_guard<std::mutex> hold(threadLock_);
  comThreads_.erase(self);
}

// The read loop, from the emptying of RxBuffer to the loop's end. True when
// it ended on a failure, with its code in error: a failed read, or an
// exception inside the loop (a failed allocation of the read block or of
// RxBuffer's append), which ends the link as a failed read does.
bool TUSBLowThreadReal::Receive(const std::atomic<bool> &stop, uint32_t &error) {
  try {
    ClearRx();
    std::unique_ptr<uint8_t[]> block(new uint8_t[kReadBlock]);
    LastError.store(0);
    while (IsOpen()) {
      int32_t n = BulkIn.Read(block.get(), kReadBlock, &stop);
      if (stop.load()) return false;
      if (n < 0) {
        error = BulkIn.ReadError();
        return true;
      }
      if (n > 0 && !Deliver(block.get(), n, stop)) return false;
    }
    return false;
  } catch (const std::bad_alloc &) {
    Trace("LowThreadReal : out of memory");
    error = kNotEnoughMemory;
  } catch (...) {
    Trace("LowThreadReal : unexpected failure");
    error = kInternalError;
  }
  return true;
}

// Appends one chunk, records it and wakes the waiting operation; then hands
// the accumulation to OnDLLRecv. False when the thread is to stop.
//
// The guard is held from the append until the accumulation is taken out of
// RxBuffer, never across OnDLLRecv: the callback may block, wait for another
// thread's library call or call back into the library (a request, a close, an
// open), and a request on another thread keeps its own time limit meanwhile.
// The bytes move out by a hand-over of RxBuffer's storage, so they reach the
// callback in place, once and in arrival order (this thread delivers one
// chunk after the other); bytes that arrive meanwhile wait in RxBuffer. A
// stop from another thread waits for the callback to return (StopThread takes
// no guard); a close made inside the callback only asks this thread to stop,
// which it finds set when the callback returns.
bool TUSBLowThreadReal::Deliver(const uint8_t *block, int32_t n, const std::atomic<bool> &stop) {
  TByteBuffer delivered;
  RawReceive receive;
  {
    std::lock_guard<std::recursive_mutex> hold(rxGuard_);
    if (stop.load()) return false;
    RxBuffer.Append(block, static_cast<uint32_t>(n));
    LastError.store(0);
    LastRecvLen.store(n);
    Trace("<< Received from Phone. Length = %d", n);
    if (n <= kRawTraceMax) TraceRaw(block, static_cast<size_t>(n));
    if (TEvent *event = OnRecvEvent.load()) {
      event->Set();
    } else {
      Trace("UsbThr->OnRecvEvent INVALID_HANDLE_VALUE!!");
    }
    receive = OnDLLRecv.load();
    if (receive == nullptr) return !stop.load();
    RxBuffer.HandOver(delivered);
  }
  Trace("OnDLLRecv() 호출..\r\n");
  receive(delivered.Data(), static_cast<int32_t>(delivered.Length()));
  return !stop.load();
}

// The loop found the link closed: empty the accumulation and close, no event.
void TUSBLowThreadReal::NormalEnd(const StopFlag &stop) {
  if (!Unrecord(stop)) return;
  ClearRx();
  Close();
}

// A read failed (the phone is gone): record why, close the link, then wake
// the waiting operation once, so that it finds the error and the link closed.
void TUSBLowThreadReal::FailureExit(const StopFlag &stop, uint32_t error) {
  if (!Unrecord(stop)) return;
  LastError.store(error);
  Trace("OnRecvEvent Handle 끊겼음!! - 데이타 RCV 불가 ErrorCode : %d", static_cast<int>(error));
  ClearRx();
  Close();
  if (TEvent *event = OnRecvEvent.load()) event->Set();
}

int32_t TUSBLowThreadReal::Write(const uint8_t *data, uint32_t count) { return BulkOut.Write(data, count); }

int32_t TUSBLowThreadReal::Send(const uint8_t *data, uint32_t count) {
  Trace("<< Send to Phone(before). Length = %d", static_cast<int>(count));
  int32_t total = 0;
  uint32_t remaining = count;
  int emptyWrites = 0;
  do {
    int32_t written = Write(data, remaining);
    Trace("Send Result - Len = %6d", written);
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
  std::lock_guard<std::recursive_mutex> hold(rxGuard_);
  RxBuffer.Free();
}

uint32_t TUSBLowThreadReal::RxLength() {
  std::lock_guard<std::recursive_mutex> hold(rxGuard_);
  return RxBuffer.Length();
}

} // namespace wqx
