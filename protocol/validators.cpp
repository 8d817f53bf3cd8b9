#include "protocol/validators.h"

#include "base/trace.h"
#include "base/trace_texts.h"

#include <cstring>
#include <new>

namespace wqx {
namespace {

// The GET_APP_INFO text gets this many spare bytes after its payload.
constexpr uint32_t kAppInfoSpare = 1001;
// The key answer keeps only its last 10 bytes: a header and the u32 key.
constexpr uint32_t kDigestKeyAnswerSize = kHeaderSize + 4;

uint32_t Waiting(const TAnswer &answer) { return answer.Received.Length(); }
const uint8_t *Bytes(const TAnswer &answer) { return answer.Received.Data(); }

// The u32 at offset from the bytes that arrived; a byte that did not arrive
// counts as 0, so a short answer never makes us read past what waits.
uint32_t ArrivedU32(const TAnswer &answer, uint32_t offset) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < 4 && offset + i < Waiting(answer); ++i)
    value |= static_cast<uint32_t>(Bytes(answer)[offset + i]) << (8 * i);
  return value;
}

// Does the waiting data hold the whole payload its header announces?
bool PayloadArrived(const TAnswer &answer) {
  return Waiting(answer) >= static_cast<uint64_t>(kHeaderSize) + answer.rcvHdr.len;
}

Verdict ErrorAnswer(TAnswer &answer) {
  RaiseDeviceError(answer);
  return Verdict::Reject;
}

// Accepts the answer code `expected`; every other code is an error answer.
Verdict ExpectCode(TAnswer &answer, uint16_t expected) {
  if (!ParseRcvHdr(answer)) return Verdict::Pending;
  return answer.rcvHdr.cmd == expected ? Verdict::Accept : ErrorAnswer(answer);
}

// Code 0 is an error answer; any other code is accepted, whatever the length.
Verdict AnyButError(TAnswer &answer) {
  if (!ParseRcvHdr(answer)) return Verdict::Pending;
  return answer.rcvHdr.cmd == WQX_CMD_RSP_ERROR ? ErrorAnswer(answer) : Verdict::Accept;
}

// Code 0 is an error answer; any other code is accepted when exactly `total`
// bytes wait, and `store` then takes the payload.
template <typename Store> Verdict ExactLength(TAnswer &answer, uint32_t total, Store store) {
  if (!ParseRcvHdr(answer)) return Verdict::Pending;
  if (answer.rcvHdr.cmd == WQX_CMD_RSP_ERROR) return ErrorAnswer(answer);
  if (Waiting(answer) != total) return Verdict::Reject;
  store(Bytes(answer) + kHeaderSize);
  return Verdict::Accept;
}

// Code 0 is an error answer; any other code is accepted and the waiting bytes
// are dropped.
Verdict AcceptAndClear(TAnswer &answer) {
  Verdict verdict = AnyButError(answer);
  if (verdict == Verdict::Accept) answer.Received.Clear();
  return verdict;
}

// The write flow's waits: `expected` accepts, every other code rejects
// without a device code. The header is consumed first when `consume` is set.
Verdict WriteFlowCode(TAnswer &answer, uint16_t expected, bool consume) {
  if (!ParseRcvHdr(answer)) return Verdict::Pending;
  if (consume) answer.Received.RemoveFront(kHeaderSize);
  return answer.rcvHdr.cmd == expected ? Verdict::Accept : Verdict::Reject;
}

} // namespace

bool ParseRcvHdr(TAnswer &answer) {
  if (Waiting(answer) < kHeaderSize) return false;
  answer.rcvHdr = ReadHeader(Bytes(answer));
  return true;
}

bool RaiseDeviceError(TAnswer &answer) {
  uint32_t code = ArrivedU32(answer, kHeaderSize);
  answer.LastError = static_cast<int32_t>(code);
  Trace(texts::kWqxErrorRaised, static_cast<int>(code), code);
  return true;
}

Verdict CompareReqWQXReset(TAnswer &answer) { return ExpectCode(answer, WQX_CMD_RSP_WQX_RESET); }
Verdict CompareReqFileDelete(TAnswer &answer) { return ExpectCode(answer, WQX_CMD_RSP_FILE_DELETE); }
Verdict CompareReqFileRename(TAnswer &answer) { return ExpectCode(answer, WQX_CMD_RSP_FILE_RENAME); }

Verdict CompareReqGetAppInfo(TAnswer &answer, std::unique_ptr<char[]> &appInfo) {
  if (!ParseRcvHdr(answer)) return Verdict::Pending;
  if (answer.rcvHdr.cmd != WQX_CMD_RSP_GET_APP_INFO) return ErrorAnswer(answer);
  // From here len is bounded by the bytes that arrived; sizes are taken in
  // 64 bits, so a len near 4 GiB cannot wrap to a small allocation.
  if (!PayloadArrived(answer)) return Verdict::Reject;
  uint32_t len = answer.rcvHdr.len;
  uint64_t room = static_cast<uint64_t>(len) + kAppInfoSpare;
  if (static_cast<size_t>(room) != room) return Verdict::Reject;
  char *text = new (std::nothrow) char[static_cast<size_t>(room)];
  if (text == nullptr) {
    answer.LastError = EFS_ERR_NOT_ENOUGH_MEMORY;
    return Verdict::Reject;
  }
  std::memset(text, 0, static_cast<size_t>(len) + 1);
  std::memcpy(text, Bytes(answer) + kHeaderSize, len);
  appInfo.reset(text);
  Trace(texts::kAppInfoShown, text);
  return Verdict::Accept;
}

Verdict CompareReqWQXMakeDir(TAnswer &answer) { return AnyButError(answer); }
Verdict CompareReqWQXDeleteDir(TAnswer &answer) { return AnyButError(answer); }
Verdict CompareReqWQXChangePacketMode(TAnswer &answer) { return AnyButError(answer); }

Verdict CompareReqGetFreeMemSize(TAnswer &answer, uint32_t &freeSize) {
  return ExactLength(answer, kHeaderSize + 4, [&](const uint8_t *payload) { freeSize = GetU32(payload); });
}

Verdict CompareReqGetFileList(TAnswer &answer, uint16_t &fileCount) {
  return ExactLength(answer, kHeaderSize + 2, [&](const uint8_t *payload) { fileCount = GetU16(payload); });
}

Verdict CompareReqGetBufferInfo(TAnswer &answer, BufferInfo &buffers) {
  return ExactLength(answer, kHeaderSize + kBufferInfoSize, [&](const uint8_t *payload) {
    buffers.First = GetU32(payload);
    buffers.Rx = GetU32(payload + 4);
    buffers.Tx = GetU32(payload + 8);
  });
}

Verdict CompareReqGetWQXInfo(TAnswer &answer, WQXConfig &config) {
  return ExactLength(answer, kHeaderSize + kWQXConfigSize,
                     [&](const uint8_t *payload) { std::memcpy(&config, payload, kWQXConfigSize); });
}

Verdict CompareReqFileRead(TAnswer &answer, FileEntry &readEntry) {
  return ExactLength(answer, kHeaderSize + kFileEntrySize,
                     [&](const uint8_t *payload) { std::memcpy(&readEntry, payload, kFileEntrySize); });
}

Verdict CompareReqBattLevel(TAnswer &answer, int32_t &batteryLevel) {
  if (!ParseRcvHdr(answer)) return Verdict::Pending;
  if (answer.rcvHdr.cmd == WQX_CMD_RSP_ERROR) return ErrorAnswer(answer);
  batteryLevel = static_cast<int32_t>(ArrivedU32(answer, kHeaderSize));
  answer.Received.Clear();
  return Verdict::Accept;
}

Verdict CompareReqWQXSendUserCmd(TAnswer &answer) { return AcceptAndClear(answer); }

Verdict CompareReqFileWrite(TAnswer &answer) {
  if (!ParseRcvHdr(answer)) return Verdict::Pending;
  if (answer.rcvHdr.cmd == WQX_CMD_RSP_ERROR) return ErrorAnswer(answer);
  return answer.rcvHdr.cmd == WQX_CMD_TRANSFER_START ? Verdict::Accept : Verdict::Reject;
}

Verdict CompareResume(TAnswer &answer) {
  if (!ParseRcvHdr(answer)) return Verdict::Pending;
  if (answer.rcvHdr.cmd == WQX_CMD_RSP_ERROR) return ErrorAnswer(answer);
  return WriteFlowCode(answer, WQX_CMD_RESUME, true);
}

Verdict CompareWriteDone(TAnswer &answer) { return WriteFlowCode(answer, WQX_CMD_TRANSFER_END, true); }
Verdict CompareWriteStop(TAnswer &answer) { return WriteFlowCode(answer, WQX_CMD_RSP_STOP, false); }

Verdict CompareReqGetDigestKey(TAnswer &answer, TDigestState &digest) {
  if (Waiting(answer) > kDigestKeyAnswerSize) answer.Received.RemoveFront(Waiting(answer) - kDigestKeyAnswerSize);
  if (!ParseRcvHdr(answer)) return Verdict::Pending;
  if (answer.rcvHdr.cmd != WQX_CMD_RSP_GET_DIGEST_KEY) {
    // The phone does not use digest mode (an error answer says the same).
    digest = TDigestState{};
    return Verdict::Accept;
  }
  // A short answer, or one whose len holds no complete key, keeps the earlier
  // digest state.
  if (!PayloadArrived(answer) || answer.rcvHdr.len < 4) return Verdict::Reject;
  digest.Key = GetU32(Bytes(answer) + kHeaderSize);
  digest.On = true;
  return Verdict::Accept;
}

} // namespace wqx
