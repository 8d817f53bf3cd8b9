// Open, close, reset and the device information.
#include "efs/usb_wqxefs.h"

#include "base/trace.h"
#include "base/trace_texts.h"
#include "protocol/validators.h"

#include <memory>

namespace wqx {
namespace {

// The time limits of the requests of Open.

} // namespace

WQXBOOL TUSBWQXEFS::Open(const char *connectionString) {
  ActiveRcvCallBack = nullptr;
  if (connectionString == nullptr) {
    LastError = EFS_ERR_INVALID_ARG;
    return 0;
  }
  Trace(texts::kOpenBegins, connectionString);
  if (!Link.Open(connectionString)) {
    LastError = EFS_ERR_DRIVER_NOT_FOUND;
    return 0;
  }
  Link.ClearRx();
  // A new session: the phone's agent starts in its default mode (one that
  // does not sends the first request back, and the engine ends the mode).
  PhoneMode = TPhoneMode::Default;
  RequestDigestKey();
  if (!Reset() || GetWQXInfo() == nullptr ||
      (Config->SolutionVersion >= 2 && GetWQXBufferInfo() == nullptr)) {
    Trace(texts::kOpenAgentSilent,
          static_cast<int>(LastError));
    // A step that failed for memory says so; any other failure is the
    // phone's that did not open.
    if (LastError != EFS_ERR_NOT_ENOUGH_MEMORY) LastError = EFS_ERR_OPEN_FAILED;
    Close();
    return 0;
  }
  AdjustLastError();
  Trace(texts::kOpenFinished, static_cast<int>(Config->SolutionVersion));
  return 1;
}

WQXBOOL TUSBWQXEFS::IsOpen() { return Link.IsOpen() ? 1 : 0; }

WQXBOOL TUSBWQXEFS::Close() {
  Trace(texts::kCloseCalled);
  Link.Close();
  // The stopped receive thread sets no event, so an operation that waits on
  // another thread (a read, a listing, a request's pause) is woken here and
  // finds the link closed at once, not when its wait runs out. A signal
  // nobody takes wakes the next wait once, which finds nothing and waits on.
  evtRecv.Set();
  return 1;
}

WQXBOOL TUSBWQXEFS::SetDefaultMode() {
  ActiveRcvCallBack = nullptr;
  SetCmd(WQX_CMD_REQ_SET_DEFAULT_MODE);
  PostPacket();
  // Bytes of a stream the phone was still sending back may follow: the next
  // request waits for the end of them first.
  if (PhoneMode == TPhoneMode::Packet) PhoneMode = TPhoneMode::Leaving;
  Link.OnRecvEvent = &evtRecv;
  evtRecv.Reset();
  return 1;
}

WQXBOOL TUSBWQXEFS::Reset() {
  ActiveRcvCallBack = nullptr;
  SetCmd(WQX_CMD_REQ_WQX_RESET);
  return SendPacket(limits::kReset, CompareReqWQXReset, true) ? 1 : 0;
}

WQXConfig *TUSBWQXEFS::GetWQXInfo() {
  ActiveRcvCallBack = nullptr;
  SetCmd(WQX_CMD_REQ_GET_WQX_INFO);
  WQXConfig info{};
  if (SendPacket(limits::kWqxInfo, TValidator(CompareReqGetWQXInfo, info), true))
    Config.Set(info);
  else
    Config.reset();
  return Config.get();
}

BufferInfo *TUSBWQXEFS::GetWQXBufferInfo() {
  SetCmd(WQX_CMD_REQ_GET_BUFFER_INFO);
  const TValidator validator(CompareReqGetBufferInfo, Buffers);
  if (!SendPacket(limits::kBufferInfo, validator, true)) return nullptr;
  return &Buffers;
}

// Without device information there is no length to give: 0, which every
// flow takes as "no chunk length" and never loops on.
uint32_t TUSBWQXEFS::GetWQXBufferLength(uint32_t type) {
  if (!Config) return 0;
  if (Config->SolutionVersion < 2) return Config->BufferLength;
  uint32_t result = type == kReadBufferLength ? Buffers.Tx : Buffers.Rx;
  Trace(texts::kBufferLengthShown, static_cast<int>(type),
        static_cast<int>(Buffers.Rx), static_cast<int>(Buffers.Tx), static_cast<int>(result));
  return result;
}

// The receive thread's read failed because the phone is gone (unplugged):
// the same kind on every system, whatever code the system gave.
void TUSBWQXEFS::AdjustLastError() {
  if (Link.FailureKind == LinkErrorKind::Gone) LastError = EFS_ERR_DISCONNECTED;
}

} // namespace wqx
