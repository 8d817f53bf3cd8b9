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
#include "efs/request_records.h"
#include "protocol/validators.h"


namespace wqx {
namespace {


// What one look at RxBuffer found.
enum class TReadStep {
  Wait,         // nothing to deliver yet
  Block,        // a complete block that is not the last: resume, deliver
  Complete,     // the file is in: deliver, end
  PhoneStopped, // an SV2 block marked 0xFF
  StopAsked,    // the host asked for a stop while blocks still waited
};

// One call of ReadFile after the phone accepted the opening request.
class TFileRead {
public:
  TFileRead(TUSBWQXEFS &client, uint32_t chunkLength)
      : client_(client), link_(client.Link), chunkLength_(chunkLength), size_(client.ReadEntry.size),
        blocks_(client.Config && client.Config->SolutionVersion >= 2), lostBefore_(client.Link.RxLostBytes.load()) {}
  // However the read ends (a failed allocation too), the receive thread
  // resumes nothing more.
  ~TFileRead() { link_.DisarmAutoResume(); }
  TFileRead(const TFileRead &) = delete;
  TFileRead &operator=(const TFileRead &) = delete;

  bool Run();

private:
  bool Stream();
  void ArmAutoResume();
  bool Receive();
  TReadStep OnData();
  TReadStep TakeSv1();
  TReadStep TakeSv2Block();
  TReadStep CutSv2Block(TReceivedBytes &rx);
  void CutBlock(TReceivedBytes &rx, uint32_t length);
  bool StopAnswered();
  void Deliver();
  bool End();
  bool HostStop();
  void TellPhoneStop();
  void AwaitStopAnswer();

  TUSBWQXEFS &client_;
  TUSBLowThreadReal &link_;
  const uint32_t chunkLength_; // L
  const uint32_t size_;        // S
  const bool blocks_;          // an SV2 phone
  TByteBuffer chunk_;          // the data bytes of one delivery
  uint32_t received_ = 0;      // data bytes delivered, markers not counted
  uint32_t blocksTaken_ = 0;   // SV2 blocks taken that were not the last
  bool answered_ = false;      // the block taken last was resumed by the receive thread
  bool ended_ = false;         // End has begun: the phone needs no stop
  const uint32_t lostBefore_;  // the link's RxLostBytes when the read began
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
  if (blocks_ && chunkLength_ == 0) {
    // Blocks of no data bytes would never carry the file.
    Trace(texts::kReadChunkLengthZero);
    TellPhoneStop();
    link_.OnRecvEvent = nullptr;
    client_.LastError = EFS_ERR_INVALID_ARG;
    return false;
  }
  if (blocks_) ArmAutoResume();
  client_.SetCmd(WQX_CMD_TRANSFER_START);
  client_.PostPacket();
  link_.OnRecvEvent = &client_.evtRecv;
  if (ReadFileEvent cb = client_.ReadFileEventCb) CallHost(cb, kProgressStart, 0, static_cast<int32_t>(size_), nullptr, 0);
  client_.evtStopped.Reset();
  client_.evtStopRequest.Reset();
  // An SV1 phone sends no byte of an empty file: it is complete at once.
  if (!blocks_ && size_ == 0) return End();
  return Receive();
}

// The RESUME of every block but the last goes out from the receive thread as
// soon as the block is complete, so the phone's next block is under way
// before this thread has woken. The packet is the one PostPacket would send.
// Armed before the go-ahead, while nothing of the stream has arrived.
void TFileRead::ArmAutoResume() {
  const uint32_t blocksToAnswer = size_ == 0 ? 0 : (size_ - 1) / chunkLength_;
  client_.SetCmd(WQX_CMD_RESUME);
  client_.SignPacket();
  link_.ArmAutoResume(client_.TxBuffer.Data(), client_.TxBuffer.Length(), chunkLength_ + 1, blocksToAnswer);
}

// The receive loop. Data that has arrived is taken up before a stop request
// signalled at the same time; a stop request made meanwhile (from the
// callback or another thread) is taken up right after that delivery, so that
// a phone that keeps sending cannot hold it off until the file is complete.
bool TFileRead::Receive() {
  TEvent *const events[] = {&client_.evtRecv, &client_.evtStopRequest};
  for (;;) {
    if (!link_.IsOpen()) {
      client_.LastError = EFS_ERR_LINK_LOST;
      return End();
    }
    int woken = TEvent::WaitAny(events, 2, TimeLimit(limits::kReadData));
    if (woken < 0) {
      client_.LastError = EFS_ERR_TIMEOUT;
      return End();
    }
    if (woken == 1) return HostStop();
    if (!link_.IsOpen()) {
      client_.LastError = EFS_ERR_LINK_LOST;
      return End();
    }
    if (link_.RxLostBytes.load() != lostBefore_) {
      // The receive thread had no memory for bytes of the file: the phone is
      // told to stop, as on a host stop.
      Trace(texts::kReadBytesLost);
      TellPhoneStop();
      link_.OnRecvEvent = nullptr;
      client_.LastError = EFS_ERR_NOT_ENOUGH_MEMORY;
      return false;
    }
    switch (OnData()) {
    case TReadStep::Complete: return End();
    case TReadStep::PhoneStopped:
      Trace(texts::kReadPhoneStopped);
      link_.DisarmAutoResume();
      link_.OnRecvEvent = nullptr;
      client_.LastError = EFS_ERR_STOPPED;
      return false;
    case TReadStep::StopAsked: return HostStop();
    case TReadStep::Wait:
    case TReadStep::Block:
      if (client_.evtStopRequest.Wait(0)) return HostStop();
      break;
    }
  }
}

// Delivers what a wake-up found. An SV2 buffer that holds several blocks is
// taken block by block, each resumed and delivered on its own; a block the
// receive thread has resumed already is only delivered.
TReadStep TFileRead::OnData() {
  if (!blocks_) return TakeSv1();
  for (;;) {
    TReadStep step = TakeSv2Block();
    if (step == TReadStep::Block && !answered_) {
      client_.SetCmd(WQX_CMD_RESUME);
      client_.PostPacket();
    }
    if (step == TReadStep::Block || step == TReadStep::Complete) Deliver();
    if (step != TReadStep::Block) return step;
    // A stop asked during the delivery comes before the blocks that wait.
    if (client_.evtStopRequest.Wait(0)) return TReadStep::StopAsked;
  }
}

// SV1: everything that has arrived is file data. The chunk buffer is empty
// here, so it takes RxBuffer's storage instead of a copy of its bytes.
TReadStep TFileRead::TakeSv1() {
  link_.TakeRx(chunk_);
  if (chunk_.Length() == 0) return TReadStep::Wait;
  received_ += chunk_.Length();
  Deliver();
  return received_ >= size_ ? TReadStep::Complete : TReadStep::Wait;
}

// SV2: takes the first block out of RxBuffer when it is complete or the last
// one; its data bytes go to the chunk buffer, its marker byte nowhere.
TReadStep TFileRead::TakeSv2Block() {
  return link_.ExamineRx([&](TReceivedBytes &rx) { return CutSv2Block(rx); });
}

TReadStep TFileRead::CutSv2Block(TReceivedBytes &rx) {
  const uint64_t n = rx.Length();
  if (n == 0) return TReadStep::Wait;
  const uint8_t *bytes = rx.Data();
  if (bytes[0] == kChunkMarkerStop) return TReadStep::PhoneStopped;
  const uint64_t block = uint64_t{chunkLength_} + 1;
  if (n <= block && received_ + (n - 1) >= size_) {
    CutBlock(rx, static_cast<uint32_t>(n));
    received_ += static_cast<uint32_t>(n - 1);
    return TReadStep::Complete;
  }
  if (n < block) return TReadStep::Wait;
  CutBlock(rx, static_cast<uint32_t>(block));
  received_ += chunkLength_;
  if (received_ >= size_) return TReadStep::Complete;
  answered_ = blocksTaken_++ < link_.AutoResumed();
  return TReadStep::Block;
}

// Moves the block of length bytes at the front of rx, marker byte and all, to
// the chunk buffer, then drops the marker. A block that is all rx holds (as
// it is while this thread keeps up) moves by an exchange of storage, without
// a copy.
void TFileRead::CutBlock(TReceivedBytes &rx, uint32_t length) {
  if (length == rx.Length()) {
    rx.TakeAll(chunk_);
  } else {
    chunk_.Append(rx.Data(), length);
    rx.RemoveFront(length);
  }
  chunk_.RemoveFront(1);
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
  link_.DisarmAutoResume();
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
  link_.DisarmAutoResume();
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
