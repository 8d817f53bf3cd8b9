// The file read. After the opening request and the go-ahead the phone streams
// the file as bare bytes. An SV1 phone sends the file's bytes only; an SV2
// phone sends blocks of one marker byte and up to L data bytes and waits for
// WQX_CMD_RESUME after each complete block; a block marked 0xFF means the
// phone stopped. Every delivery goes to the application's read callback.
#include "efs/usb_wqxefs.h"

#include "base/deadline.h"
#include "base/time_limits.h"
#include "base/host_call.h"
#include "base/trace.h"
#include "base/trace_texts.h"
#include "efs/progress_kind.h"
#include "efs/read_blocks.h"
#include "efs/request_records.h"
#include "protocol/validators.h"

#include <optional>

namespace wqx {
namespace {

// What one look at RxBuffer found.
enum class TReadStep {
  Wait,         // nothing more to deliver yet
  Block,        // a block that is not the last was delivered; more may wait
  Complete,     // the file is in: deliver, end
  PhoneStopped, // an SV2 block marked 0xFF
};

// What the receive loop takes up next.
enum class TWake {
  Data,     // the receive thread signalled bytes
  Blocks,   // blocks may still wait in RxBuffer
  Stop,     // the host asked for a stop
  TimedOut, // a whole read wait without either
  LinkLost, // the link closed
};

// One call of ReadFile after the phone accepted the opening request.
class TFileRead {
public:
  TFileRead(TUSBWQXEFS &client, uint32_t chunkLength)
      : client_(client), link_(client.Link), chunkLength_(chunkLength), size_(client.ReadEntry.size),
        sv2_(client.Config && client.Config->SolutionVersion >= 2), lostBefore_(client.Link.RxLostBytes.load()) {}
  // However the read ends (a failed allocation too), the receive thread
  // answers nothing more.
  ~TFileRead() { StopAnswering(); }
  TFileRead(const TFileRead &) = delete;
  TFileRead &operator=(const TFileRead &) = delete;

  bool Run();

private:
  bool Stream();
  void StartAnswering();
  void StopAnswering();
  bool Receive();
  TWake Await(bool looked, TReadStep last);
  TReadStep OnData();
  TReadStep TakeSv1();
  TReadStep TakeSv2Block();
  void Deliver();
  bool LinkLost();
  bool BytesLost();
  bool PhoneStopped();
  bool End();
  bool HostStop();
  void TellPhoneStop();
  void AwaitStopAnswer();
  bool StopAnswered();

  TUSBWQXEFS &client_;
  TUSBLowThreadReal &link_;
  const uint32_t chunkLength_;        // L
  const uint32_t size_;               // S
  const bool sv2_;                    // an SV2 phone: the file comes in blocks
  std::optional<TReadBlocks> blocks_; // an SV2 read's stream, once it begins
  TByteBuffer chunk_;                 // the data bytes of one delivery
  uint32_t received_ = 0;             // data bytes delivered, markers not counted
  bool ended_ = false;                // End has begun: the phone needs no stop
  const uint32_t lostBefore_;         // the link's RxLostBytes when the read began
};

// A callback of the host that ends with an exception ends the read: the
// phone is told to stop as on a host stop (once the file is complete, the
// end has gone out instead), and the exception goes on to the call's
// boundary.
bool TFileRead::Run() {
  try {
    return Stream();
  } catch (const THostCallbackFailed &) {
    Trace(texts::kReadCallbackFailed);
    if (!ended_) TellPhoneStop();
    link_.OnRecvEvent = nullptr;
    throw;
  }
}

bool TFileRead::Stream() {
  if (sv2_ && chunkLength_ == 0) {
    // Blocks of no data bytes would never carry the file.
    Trace(texts::kReadChunkLengthZero);
    TellPhoneStop();
    link_.OnRecvEvent = nullptr;
    client_.LastError = EFS_ERR_INVALID_ARG;
    return false;
  }
  if (sv2_) StartAnswering();
  client_.SetCmd(WQX_CMD_TRANSFER_START);
  client_.PostPacket();
  link_.OnRecvEvent = &client_.evtRecv;
  if (ReadFileEvent cb = client_.ReadFileEventCb) CallHost(cb, kProgressStart, 0, static_cast<int32_t>(size_), nullptr, 0);
  client_.evtStopped.Reset();
  client_.evtStopRequest.Reset();
  // An SV1 phone sends no byte of an empty file: it is complete at once.
  if (!sv2_ && size_ == 0) return End();
  return Receive();
}

// The RESUME of every block but the last goes out from the receive thread as
// soon as the block is complete, so the phone's next block is under way
// before this thread has woken (TReadBlocks, the link's chunk hook). The
// packet is the one PostPacket would send. Installed before the go-ahead,
// while nothing of the stream has arrived.
void TFileRead::StartAnswering() {
  blocks_.emplace(chunkLength_, size_);
  client_.SetCmd(WQX_CMD_RESUME);
  client_.SignPacket();
  blocks_->Arm(client_.TxBuffer.Data(), client_.TxBuffer.Length());
  link_.SetChunkHook(&*blocks_);
}

// Returns once no RESUME of the receive thread is being written, and none
// follows.
void TFileRead::StopAnswering() {
  if (blocks_) link_.SetChunkHook(nullptr);
}

// The receive loop: it waits, delivers what arrived (an SV2 phone's blocks
// one by one), and ends with the file, a stop, a failure or the limit.
bool TFileRead::Receive() {
  bool looked = false; // RxBuffer was looked at since the go-ahead
  TReadStep step = TReadStep::Wait;
  for (;;) {
    switch (Await(looked, step)) {
    case TWake::Stop: return HostStop();
    case TWake::TimedOut:
      client_.LastError = EFS_ERR_TIMEOUT;
      return End();
    case TWake::LinkLost: return LinkLost();
    case TWake::Data:
      if (!link_.IsOpen()) return LinkLost();
      if (link_.RxLostBytes.load() != lostBefore_) return BytesLost();
      break;
    case TWake::Blocks: break;
    }
    step = OnData();
    looked = true;
    if (step == TReadStep::Complete) return End();
    if (step == TReadStep::PhoneStopped) return PhoneStopped();
  }
}

// The one place the host's stop is taken up. After a look at RxBuffer a stop
// asked meanwhile (from the callback or another thread) comes first, ahead
// of blocks that still wait, so that a phone that keeps sending cannot hold
// it off until the file is complete. A wait takes data that has arrived
// before a stop signalled at the same time.
TWake TFileRead::Await(bool looked, TReadStep last) {
  if (looked && client_.evtStopRequest.Wait(0)) return TWake::Stop;
  if (last == TReadStep::Block) return TWake::Blocks;
  if (!link_.IsOpen()) return TWake::LinkLost;
  TEvent *const events[] = {&client_.evtRecv, &client_.evtStopRequest};
  switch (TEvent::WaitAny(events, 2, TimeLimit(limits::kReadData))) {
  case 0: return TWake::Data;
  case 1: return TWake::Stop;
  default: return TWake::TimedOut;
  }
}

TReadStep TFileRead::OnData() { return sv2_ ? TakeSv2Block() : TakeSv1(); }

// SV1: everything that has arrived is file data. The chunk buffer is empty
// here, so it takes RxBuffer's storage instead of a copy of its bytes.
TReadStep TFileRead::TakeSv1() {
  link_.TakeRx(chunk_);
  if (chunk_.Length() == 0) return TReadStep::Wait;
  received_ += chunk_.Length();
  Deliver();
  return received_ >= size_ ? TReadStep::Complete : TReadStep::Wait;
}

// SV2: takes the first block out of RxBuffer when it is complete or the
// file's last and delivers its data bytes; a block the receive thread has
// not answered is answered here first.
TReadStep TFileRead::TakeSv2Block() {
  using TCut = TReadBlocks::TCut;
  const TCut cut = link_.ExamineRx([&](TReceivedBytes &rx) { return blocks_->Cut(rx, chunk_); });
  if (cut == TCut::Wait) return TReadStep::Wait;
  if (cut == TCut::PhoneStopped) return TReadStep::PhoneStopped;
  if (cut == TCut::ToAnswer) {
    client_.SetCmd(WQX_CMD_RESUME);
    client_.PostPacket();
  }
  received_ += chunk_.Length();
  Deliver();
  return cut == TCut::Last ? TReadStep::Complete : TReadStep::Block;
}

// Hands the chunk buffer to the application, outside the guard of RxBuffer:
// the callback may stop the read or close the link. The buffer is emptied and
// keeps its storage for the next delivery.
void TFileRead::Deliver() {
  if (chunk_.Length() == 0) return;
  if (ReadFileEvent cb = client_.ReadFileEventCb) {
    CallHost(cb, kProgressRunning, static_cast<int32_t>(received_), static_cast<int32_t>(size_), chunk_.Data(),
       static_cast<int32_t>(chunk_.Length()));
  }
  chunk_.RemoveFront(chunk_.Length());
}

// The end of a read. A callback that throws in the end call still leaves
// the end sent, since the phone has sent the whole file.
bool TFileRead::End() {
  ended_ = true;
  StopAnswering();
  const bool complete = client_.LastError == 0;
  Trace(texts::kReadFileEnds, received_, client_.LastError.load());
  bool hostFailed = false;
  if (complete) {
    try {
      if (ReadFileEvent cb = client_.ReadFileEventCb)
        CallHost(cb, kProgressEnd, static_cast<int32_t>(received_), static_cast<int32_t>(size_), nullptr, 0);
    } catch (const THostCallbackFailed &) {
      hostFailed = true;
    }
  }
  link_.OnRecvEvent = nullptr;
  if (complete) {
    client_.SetCmd(WQX_CMD_TRANSFER_END);
    client_.PostPacket();
  }
  link_.ClearRx();
  if (hostFailed) throw THostCallbackFailed{};
  return complete;
}

bool TFileRead::LinkLost() {
  client_.LastError = EFS_ERR_LINK_LOST;
  return End();
}

// The receive thread had no memory for bytes of the file: the phone is told
// to stop, as on a host stop.
bool TFileRead::BytesLost() {
  Trace(texts::kReadBytesLost);
  TellPhoneStop();
  link_.OnRecvEvent = nullptr;
  client_.LastError = EFS_ERR_NOT_ENOUGH_MEMORY;
  return false;
}

bool TFileRead::PhoneStopped() {
  Trace(texts::kReadPhoneStopped);
  StopAnswering();
  link_.OnRecvEvent = nullptr;
  client_.LastError = EFS_ERR_STOPPED;
  return false;
}

bool TFileRead::HostStop() {
  Trace(texts::kReadStopRequested);
  client_.evtStopped.Set();
  TellPhoneStop();
  link_.OnRecvEvent = nullptr;
  client_.LastError = EFS_ERR_STOPPED;
  return false;
}

// Sends WQX_CMD_REQ_STOP straight to the link (never signed) and awaits the
// phone's WQX_CMD_RSP_STOP. Data still in flight is discarded unread. A
// RESUME the receive thread is sending is out before the stop: the phone
// sees the go-ahead for its next block and then the stop, as when a stop
// follows a delivery.
void TFileRead::TellPhoneStop() {
  StopAnswering();
  link_.OnRecvEvent = nullptr;
  link_.ClearRx();
  client_.SetCmd(WQX_CMD_REQ_STOP);
  int32_t sent = link_.Write(client_.TxBuffer.Data(), kHeaderSize);
  Trace(texts::kReadStopSent, sent);
  link_.OnRecvEvent = &client_.evtRecv;
  AwaitStopAnswer();
}

// The answer is looked for in the last 6 bytes received. The wait ends with
// the answer, after one stop wait without data, when the link closes, or at
// the latest after one read wait in all, however long the phone goes on
// sending.
void TFileRead::AwaitStopAnswer() {
  const TDeadline deadline(TimeLimit(limits::kReadStopAll));
  while (!deadline.Passed() && link_.IsOpen()) {
    if (!client_.evtRecv.Wait(TimeLimit(limits::kReadStopAnswer))) return;
    if (StopAnswered()) return;
  }
}

// Keeps the last 6 bytes received and tells whether they are the answer.
bool TFileRead::StopAnswered() {
  return link_.ExamineRx([&](TReceivedBytes &rx) {
    uint32_t n = rx.Length();
    if (n < kHeaderSize) return false;
    rx.RemoveFront(n - kHeaderSize);
    TAnswer answer = client_.AnswerIn(rx);
    return ParseRcvHdr(answer) && client_.rcvHdr.cmd == WQX_CMD_RSP_STOP;
  });
}

} // namespace

WQXBOOL TUSBWQXEFS::ReadFile(const char *path) {
  Trace(texts::kReadFileBegins, path ? path : texts::kNullPathShown);
  ActiveRcvCallBack = nullptr;
  FileEntry record;
  if (!FillPathRecord(record, path)) {
    LastError = EFS_ERR_INVALID_ARG;
    return 0;
  }
  if (!Config) {
    // Without the device information the read knows neither the variant of
    // the stream nor its block length: refused before anything goes out, as
    // the write is.
    Trace(texts::kReadNoDeviceInfo);
    LastError = Link.IsOpen() ? EFS_ERR_INVALID_ARG : EFS_ERR_DISCONNECTED;
    return 0;
  }
  SetCmd(WQX_CMD_REQ_FILE_READ);
  AppendData(&record, kFileEntrySize);
  bool accepted =
      SendPacket(limits::kFileRead, TValidator(CompareReqFileRead, ReadEntry), true);
  uint32_t chunkLength = GetWQXBufferLength(kReadBufferLength);
  if (!accepted) {
    Trace(texts::kReadRequestFailed, LastError.load());
    return 0;
  }
  Trace(texts::kReadFileSize, ReadEntry.size, chunkLength);
  return TFileRead(*this, chunkLength).Run() ? 1 : 0;
}

WQXBOOL TUSBWQXEFS::ReadFileStop() {
  Trace(texts::kReadFileStop);
  evtStopped.Reset();
  evtStopRequest.Set();
  return 1;
}

} // namespace wqx
