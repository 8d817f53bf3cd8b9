// The file write. The opening request names the file and its length; the
// phone accepts it with WQX_CMD_TRANSFER_START. The data then goes out in
// chunks of one marker byte 0x00 and up to L data bytes, stop-and-wait: after
// every chunk but the last the phone answers WQX_CMD_RESUME, after the last
// WQX_CMD_TRANSFER_END. A host stop sends the single byte 0xFF in place of
// the next chunk and awaits WQX_CMD_RSP_STOP. The bytes come from the
// host's memory (WriteFile) or, chunk by chunk, from its source
// (WriteFileFrom); a source that fails stops the write as a host stop does.
#include "efs/usb_wqxefs.h"

#include "base/host_call.h"
#include "base/trace.h"
#include "base/trace_texts.h"
#include "efs/progress_kind.h"
#include "efs/request_records.h"
#include "protocol/validators.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace wqx {
namespace {


// A file of no bytes has no chunk: the phone answers the opening request
// with WQX_CMD_TRANSFER_START and at once with WQX_CMD_TRANSFER_END. An end
// that came in the same chunk as the start is judged here, before the
// request engine removes the waiting bytes, and its verdict kept in the
// write's context (Pending when it has not come yet, and the done wait
// follows).
struct TEmptyWriteEnd {
  Verdict end = Verdict::Pending;
};

Verdict CompareEmptyWriteStart(TAnswer &answer, TEmptyWriteEnd &context) {
  Verdict verdict = CompareReqFileWrite(answer);
  if (verdict != Verdict::Accept || answer.Received.Length() == kHeaderSize) return verdict;
  answer.Received.RemoveFront(kHeaderSize);
  context.end = CompareWriteDone(answer);
  return Verdict::Accept;
}

// The chunk buffer: the marker byte and at most L data bytes, never more
// than the file holds. L comes from the phone, so the size is worked out in
// 64 bits and an allocation that fails is a failed write, not an exception.
std::unique_ptr<uint8_t[]> NewChunkBuffer(uint32_t chunkLength, uint32_t length) {
  const uint64_t size = uint64_t{std::min(chunkLength, length)} + 1;
  if (size > std::numeric_limits<size_t>::max()) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
}

// Where a write takes its bytes from: a block of the host's memory
// (WriteFile), or the host's source, asked for each chunk in the order of
// the file (WriteFileFrom). The flow is the same.
class TWriteBytes {
public:
  explicit TWriteBytes(const void *data) : data_(static_cast<const uint8_t *>(data)) {}
  TWriteBytes(WQXEFSX_WriteSource source, void *context) : source_(source), context_(context) {}

  // Fills buffer with the length bytes of the file from offset on. A C++
  // host's source that throws has failed as one that returns 0 has.
  enum class TFill { Filled, Failed, Threw };
  TFill Fill(uint32_t offset, uint8_t *buffer, uint32_t length) const {
    if (source_ == nullptr) {
      std::memcpy(buffer, data_ + offset, length);
      return TFill::Filled;
    }
    try {
      return source_(context_, offset, buffer, length) != 0 ? TFill::Filled : TFill::Failed;
    } catch (...) {
      return TFill::Threw;
    }
  }
  // Whether there are bytes to take at all (a file of no bytes needs none).
  bool Present() const { return data_ != nullptr || source_ != nullptr; }

private:
  const uint8_t *data_ = nullptr;
  WQXEFSX_WriteSource source_ = nullptr;
  void *context_ = nullptr;
};

// One write, from the opening request on.
class TFileWrite {
public:
  TFileWrite(TUSBWQXEFS &client, const TWriteBytes &bytes, uint32_t length, uint32_t chunkLength, uint8_t *chunk)
      : client_(client), bytes_(bytes), length_(length), chunkLength_(chunkLength), chunk_(chunk) {}

  bool Run(const FileEntry &record);

private:
  enum class TChunks { Sent, Failed, Stopped, SourceFailed };
  bool WriteData();
  bool WriteNoData();
  bool Ended(bool confirmed);
  TChunks SendChunks();
  bool AwaitAnswer(const TNamedLimit &wait, const TValidator &validator);
  void Progress(int32_t kind, uint32_t written);
  void ProgressOrStop(int32_t kind, uint32_t written);
  void StopPhone();

  TUSBWQXEFS &client_;
  const TWriteBytes &bytes_;
  const uint32_t length_;
  const uint32_t chunkLength_; // L
  uint8_t *const chunk_;       // the marker and at most L data bytes
  TEmptyWriteEnd emptyEnd_;    // the opening request's context for a file of no bytes
  bool sourceThrew_ = false;   // the source ended with an exception
};

bool TFileWrite::Run(const FileEntry &record) {
  client_.SetCmd(WQX_CMD_REQ_FILE_WRITE);
  client_.AppendData(&record, kFileEntrySize);
  const TValidator validator =
      length_ == 0 ? TValidator(CompareEmptyWriteStart, emptyEnd_) : TValidator(CompareReqFileWrite);
  if (!client_.SendPacket(limits::kFileWrite, validator, true)) {
    Trace(texts::kWriteRequestFailed, client_.LastError.load());
    return false;
  }
  return length_ == 0 ? WriteNoData() : WriteData();
}

// The phone has accepted a file of no bytes; only its end is awaited.
bool TFileWrite::WriteNoData() {
  Progress(kProgressStart, 0);
  client_.WriteStopFlag = 0;
  if (emptyEnd_.end != Verdict::Pending) return Ended(emptyEnd_.end == Verdict::Accept);
  return Ended(AwaitAnswer(limits::kWriteDone, CompareWriteDone));
}

bool TFileWrite::WriteData() {
  ProgressOrStop(kProgressStart, 0);
  switch (SendChunks()) {
  case TChunks::Stopped:
    Trace(texts::kWriteStopped);
    StopPhone();
    client_.LastError = EFS_ERR_STOPPED;
    return false;
  case TChunks::SourceFailed:
    // Stopped as a host stop stops it: the phone drops what it has. A
    // source that threw ends the call with the code of a failed callback.
    Trace(texts::kWriteSourceFailed);
    StopPhone();
    if (sourceThrew_) throw THostCallbackFailed{};
    client_.LastError = EFS_ERR_SOURCE_FAILED;
    return false;
  case TChunks::Failed:
    client_.AdjustLastError();
    Trace(texts::kWriteFailed, client_.LastError.load());
    return false;
  case TChunks::Sent: break;
  }
  return Ended(AwaitAnswer(limits::kWriteDone, CompareWriteDone));
}

// The end of a write whose data all went out: the phone confirmed it or not.
bool TFileWrite::Ended(bool confirmed) {
  if (!confirmed) {
    client_.AdjustLastError();
    Trace(texts::kWriteNoEnd, client_.LastError.load());
    return false;
  }
  Progress(kProgressEnd, 0);
  Trace(texts::kWriteFinished);
  return true;
}

// The chunk loop. The stop flag is cleared before the first chunk and looked
// at before every chunk.
TFileWrite::TChunks TFileWrite::SendChunks() {
  client_.WriteStopFlag = 0;
  uint32_t written = 0;
  while (written < length_) {
    const uint32_t c = std::min(chunkLength_, length_ - written);
    if (client_.WriteStopFlag) return TChunks::Stopped;
    chunk_[0] = kChunkMarkerData;
    if (TWriteBytes::TFill fill = bytes_.Fill(written, chunk_ + 1, c); fill != TWriteBytes::TFill::Filled) {
      sourceThrew_ = fill == TWriteBytes::TFill::Threw;
      return TChunks::SourceFailed;
    }
    if (client_.Link.Send(chunk_, c + 1) < 0) return TChunks::Failed;
    written += c;
    if (written == length_) {
      ProgressOrStop(kProgressRunning, written);
      break;
    }
    if (!AwaitAnswer(limits::kResumeDone, CompareResume)) return TChunks::Failed;
    ProgressOrStop(kProgressRunning, written);
  }
  return TChunks::Sent;
}

// Waits for the phone's answer without sending anything and without emptying
// RxBuffer first: an answer that came while the chunk went out stays there.
bool TFileWrite::AwaitAnswer(const TNamedLimit &wait, const TValidator &validator) {
  client_.TxBuffer.Free();
  return client_.SendPacket(wait, validator, false);
}

void TFileWrite::Progress(int32_t kind, uint32_t written) {
  if (WriteFileEvent cb = client_.WriteFileEventCb)
    CallHost(cb, kind, static_cast<int32_t>(written), static_cast<int32_t>(length_));
}

// A progress call of a write under way. A callback that throws fails the
// call with the code of a failed callback, and leaves the phone between
// requests: while it awaits more chunks the write is stopped as a stop call
// stops it (the phone keeps nothing and takes the next request as a
// request); once the last chunk is out, its answer is awaited.
void TFileWrite::ProgressOrStop(int32_t kind, uint32_t written) {
  try {
    Progress(kind, written);
  } catch (const THostCallbackFailed &) {
    Trace(texts::kWriteStopped);
    if (written < length_) StopPhone();
    else AwaitAnswer(limits::kWriteDone, CompareWriteDone);
    throw;
  }
}

// Tells the phone that no more data comes: the stop marker 0xFF alone, then
// the wait for WQX_CMD_RSP_STOP, whose outcome changes nothing.
void TFileWrite::StopPhone() {
  const uint8_t marker = kChunkMarkerStop;
  client_.Link.Write(&marker, 1);
  AwaitAnswer(limits::kWriteStopAnswer, CompareWriteStop);
  client_.Link.OnRecvEvent = nullptr;
}

// WriteFile and WriteFileFrom: the checks, the chunk buffer, the flow.
WQXBOOL Write(TUSBWQXEFS &client, const char *path, const TWriteBytes &bytes, uint32_t length) {
  Trace(texts::kWriteFileBegins, path ? path : texts::kNullPathShown, length);
  client.ActiveRcvCallBack = nullptr;
  FileEntry record;
  if (!FillPathRecord(record, path) || (!bytes.Present() && length > 0)) {
    client.LastError = EFS_ERR_INVALID_ARG;
    return 0;
  }
  const uint32_t chunkLength = client.GetWQXBufferLength(TUSBWQXEFS::kWriteBufferLength);
  SetRecordSize(record, length);
  Trace(texts::kWriteChunkLength, chunkLength);
  if (chunkLength == 0 && length > 0) {
    // Chunks of no data bytes would never carry the file: refused before
    // anything goes out (without a phone there is no length either).
    Trace(texts::kWriteChunkLengthZero);
    client.LastError = client.Link.IsOpen() ? EFS_ERR_INVALID_ARG : EFS_ERR_DISCONNECTED;
    return 0;
  }
  std::unique_ptr<uint8_t[]> chunk = NewChunkBuffer(chunkLength, length);
  if (!chunk) {
    Trace(texts::kWriteNoMemory, std::min(chunkLength, length));
    client.LastError = EFS_ERR_NOT_ENOUGH_MEMORY;
    return 0;
  }
  return TFileWrite(client, bytes, length, chunkLength, chunk.get()).Run(record) ? 1 : 0;
}

} // namespace

WQXBOOL TUSBWQXEFS::WriteFile(const char *path, const void *data, uint32_t length) {
  return Write(*this, path, TWriteBytes(data), length);
}

WQXBOOL TUSBWQXEFS::WriteFileFrom(const char *path, uint32_t size, WQXEFSX_WriteSource source, void *context) {
  return Write(*this, path, TWriteBytes(source, context), size);
}

WQXBOOL TUSBWQXEFS::WriteFileStop() {
  Trace(texts::kWriteFileStop);
  WriteStopFlag = 1;
  return 1;
}

} // namespace wqx
