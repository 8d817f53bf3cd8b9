#include "protocol/validators.h"

#include "base/trace.h"

#include <cstring>
#include <mutex>
#include <new>

namespace wqx {
namespace {

using RxHold = std::lock_guard<std::recursive_mutex>;

// The GET_APP_INFO text gets this many spare bytes after its payload.
constexpr uint32_t kAppInfoSpare = 1001;
// The key answer keeps only its last 10 bytes: a header and the u32 key.
constexpr uint32_t kDigestKeyAnswerSize = kHeaderSize + 4;

// What waits in RxBuffer; valid while the guard is held.
uint32_t Waiting(TRequestEngine &client) { return client.Link.RxBuffer.Length(); }
const uint8_t *Bytes(TRequestEngine &client) { return client.Link.RxBuffer.Data(); }

// The u32 at offset from the bytes that arrived; a byte that did not arrive
// counts as 0, so a short answer never makes us read past what waits.
uint32_t ArrivedU32(TRequestEngine &client, uint32_t offset) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < 4 && offset + i < Waiting(client); ++i)
    value |= static_cast<uint32_t>(Bytes(client)[offset + i]) << (8 * i);
  return value;
}

// Does the waiting data hold the whole payload its header announces?
bool PayloadArrived(TRequestEngine &client) {
  return Waiting(client) >= static_cast<uint64_t>(kHeaderSize) + client.rcvHdr.len;
}

int32_t ErrorAnswer(TRequestEngine &client) {
  RaiseDeviceError(client);
  return -1;
}

// Accepts the answer code `expected`; every other code is an error answer.
int32_t ExpectCode(TRequestEngine &client, uint16_t expected) {
  RxHold hold(client.Link.RxGuard());
  if (!ParseRcvHdr(client)) return 0;
  return client.rcvHdr.cmd == expected ? 1 : ErrorAnswer(client);
}

// Code 0 is an error answer; any other code is accepted, whatever the length.
int32_t AnyButError(TRequestEngine &client) {
  RxHold hold(client.Link.RxGuard());
  if (!ParseRcvHdr(client)) return 0;
  return client.rcvHdr.cmd == WQX_CMD_RSP_ERROR ? ErrorAnswer(client) : 1;
}

// Code 0 is an error answer; any other code is accepted when exactly `total`
// bytes wait, and `store` then takes the payload.
template <typename Store> int32_t ExactLength(TRequestEngine &client, uint32_t total, Store store) {
  RxHold hold(client.Link.RxGuard());
  if (!ParseRcvHdr(client)) return 0;
  if (client.rcvHdr.cmd == WQX_CMD_RSP_ERROR) return ErrorAnswer(client);
  if (Waiting(client) != total) return -1;
  store(Bytes(client) + kHeaderSize);
  return 1;
}

// Code 0 is an error answer; any other code is accepted and the waiting bytes
// are dropped.
int32_t AcceptAndClear(TRequestEngine &client) {
  RxHold hold(client.Link.RxGuard());
  int32_t verdict = AnyButError(client);
  if (verdict == 1) client.Link.ClearRx();
  return verdict;
}

// The write flow's waits: `expected` accepts, every other code rejects
// without a device code. The header is consumed first when `consume` is set.
int32_t WriteFlowCode(TRequestEngine &client, uint16_t expected, bool consume) {
  RxHold hold(client.Link.RxGuard());
  if (!ParseRcvHdr(client)) return 0;
  if (consume) client.Link.RxBuffer.RemoveFront(kHeaderSize);
  return client.rcvHdr.cmd == expected ? 1 : -1;
}

} // namespace

bool ParseRcvHdr(TRequestEngine &client) {
  RxHold hold(client.Link.RxGuard());
  if (Waiting(client) < kHeaderSize) return false;
  client.rcvHdr = ReadHeader(Bytes(client));
  return true;
}

bool RaiseDeviceError(TRequestEngine &client) {
  RxHold hold(client.Link.RxGuard());
  uint32_t code = ArrivedU32(client, kHeaderSize);
  client.LastError = static_cast<int32_t>(code);
  Trace("TUSBWQXEFS :: WQX Error Raised. WQX ErrorCode = %d(%x)", static_cast<int>(code), code);
  return true;
}

int32_t CompareReqWQXReset(TRequestEngine &client) { return ExpectCode(client, WQX_CMD_RSP_WQX_RESET); }
int32_t CompareReqFileDelete(TRequestEngine &client) { return ExpectCode(client, WQX_CMD_RSP_FILE_DELETE); }
int32_t CompareReqFileRename(TRequestEngine &client) { return ExpectCode(client, WQX_CMD_RSP_FILE_RENAME); }

int32_t CompareReqGetAppInfo(TRequestEngine &client) {
  RxHold hold(client.Link.RxGuard());
  if (!ParseRcvHdr(client)) return 0;
  if (client.rcvHdr.cmd != WQX_CMD_RSP_GET_APP_INFO) return ErrorAnswer(client);
  // From here len is bounded by the bytes that arrived; sizes are taken in
  // 64 bits, so a len near 4 GiB cannot wrap to a small allocation.
  if (!PayloadArrived(client)) return -1;
  uint32_t len = client.rcvHdr.len;
  uint64_t room = static_cast<uint64_t>(len) + kAppInfoSpare;
  if (static_cast<size_t>(room) != room) return -1;
  char *text = new (std::nothrow) char[static_cast<size_t>(room)];
  if (text == nullptr) return -1;
  std::memset(text, 0, static_cast<size_t>(len) + 1);
  std::memcpy(text, Bytes(client) + kHeaderSize, len);
  client.AppInfo.reset(text);
  Trace("AppInfo = [%s]\n", text);
  return 1;
}

int32_t CompareReqWQXMakeDir(TRequestEngine &client) { return AnyButError(client); }
int32_t CompareReqWQXDeleteDir(TRequestEngine &client) { return AnyButError(client); }
int32_t CompareReqWQXChangePacketMode(TRequestEngine &client) { return AnyButError(client); }

int32_t CompareReqGetFreeMemSize(TRequestEngine &client) {
  return ExactLength(client, kHeaderSize + 4, [&](const uint8_t *payload) { client.FreeSize = GetU32(payload); });
}

int32_t CompareReqGetFileList(TRequestEngine &client) {
  return ExactLength(client, kHeaderSize + 2,
                     [&](const uint8_t *payload) { client.FileListTable.FileCount = GetU16(payload); });
}

int32_t CompareReqGetBufferInfo(TRequestEngine &client) {
  return ExactLength(client, kHeaderSize + kBufferInfoSize, [&](const uint8_t *payload) {
    client.Buffers.First = GetU32(payload);
    client.Buffers.Rx = GetU32(payload + 4);
    client.Buffers.Tx = GetU32(payload + 8);
  });
}

int32_t CompareReqGetWQXInfo(TRequestEngine &client) {
  return ExactLength(client, kHeaderSize + kWQXConfigSize, [&](const uint8_t *payload) {
    if (!client.Config) client.Config = std::make_unique<WQXConfig>();
    std::memcpy(client.Config.get(), payload, kWQXConfigSize);
  });
}

int32_t CompareReqFileRead(TRequestEngine &client) {
  return ExactLength(client, kHeaderSize + kFileEntrySize,
                     [&](const uint8_t *payload) { std::memcpy(&client.ReadEntry, payload, kFileEntrySize); });
}

int32_t CompareReqBattLevel(TRequestEngine &client) {
  RxHold hold(client.Link.RxGuard());
  if (!ParseRcvHdr(client)) return 0;
  if (client.rcvHdr.cmd == WQX_CMD_RSP_ERROR) return ErrorAnswer(client);
  client.BatteryLevel = static_cast<int32_t>(ArrivedU32(client, kHeaderSize));
  client.Link.ClearRx();
  return 1;
}

int32_t CompareReqWQXSendUserCmd(TRequestEngine &client) { return AcceptAndClear(client); }

int32_t CompareReqFileWrite(TRequestEngine &client) {
  RxHold hold(client.Link.RxGuard());
  if (!ParseRcvHdr(client)) return 0;
  if (client.rcvHdr.cmd == WQX_CMD_RSP_ERROR) return ErrorAnswer(client);
  return client.rcvHdr.cmd == WQX_CMD_TRANSFER_START ? 1 : -1;
}

int32_t CompareResume(TRequestEngine &client) {
  RxHold hold(client.Link.RxGuard());
  if (!ParseRcvHdr(client)) return 0;
  if (client.rcvHdr.cmd == WQX_CMD_RSP_ERROR) return ErrorAnswer(client);
  return WriteFlowCode(client, WQX_CMD_RESUME, true);
}

int32_t CompareWriteDone(TRequestEngine &client) { return WriteFlowCode(client, WQX_CMD_TRANSFER_END, true); }
int32_t CompareWriteStop(TRequestEngine &client) { return WriteFlowCode(client, WQX_CMD_RSP_STOP, false); }

int32_t CompareReqGetDigestKey(TRequestEngine &client) {
  RxHold hold(client.Link.RxGuard());
  if (Waiting(client) > kDigestKeyAnswerSize)
    client.Link.RxBuffer.RemoveFront(Waiting(client) - kDigestKeyAnswerSize);
  if (!ParseRcvHdr(client)) return 0;
  if (client.rcvHdr.cmd != WQX_CMD_RSP_GET_DIGEST_KEY) {
    // The phone does not use digest mode (an error answer says the same).
    client.DigestKey = 0;
    client.DigestOn = false;
    return 1;
  }
  // A short answer, or one whose len holds no complete key, keeps the earlier
  // digest state.
  if (!PayloadArrived(client) || client.rcvHdr.len < 4) return -1;
  client.DigestKey = GetU32(Bytes(client) + kHeaderSize);
  client.DigestOn = true;
  return 1;
}

} // namespace wqx
