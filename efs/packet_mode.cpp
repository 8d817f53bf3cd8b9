// Packet mode: the application's bytes go to the phone as they are, and the
// phone's bytes reach the application's receive callback on the receive
// thread (raw delivery through DeliverRaw). The first request of any other
// operation ends raw delivery.
#include "efs/usb_wqxefs.h"

#include "base/trace.h"
#include "base/trace_texts.h"
#include "protocol/validators.h"

#include <algorithm>

namespace wqx {
namespace {


// Raw delivery on; the phone may be in packet mode from here on, so the next
// request ends the mode first.
void RawDeliveryOn(TUSBWQXEFS &client) {
  client.ActiveRcvCallBack = client.AppRcvCallBack.load();
  client.Link.OnDLLRecv = &TRequestEngine::DeliverRaw;
  client.PhoneMode = TRequestEngine::TPhoneMode::Packet;
}

} // namespace

// Raw delivery is switched on whatever the phone answered.
WQXBOOL TUSBWQXEFS::ChangePacketMode() {
  Trace(texts::kPacketModeBegins);
  ActiveRcvCallBack = nullptr;
  SetCmd(WQX_CMD_REQ_CHANGE_PKT_MODE);
  bool accepted = SendPacket(limits::kPacketMode, CompareReqWQXChangePacketMode, true);
  RawDeliveryOn(*this);
  Trace(texts::kPacketModeResult, accepted ? 1 : 0, LastError.load());
  return accepted ? 1 : 0;
}

// Sends the bytes in pieces of the phone's buffer length; awaits nothing.
WQXBOOL TUSBWQXEFS::WriteStream(const void *data, uint32_t length) {
  Trace(texts::kWriteStreamBegins, length);
  if (!Config) return 0;
  const uint32_t piece = Config->BufferLength;
  if (length > 0 && (piece == 0 || data == nullptr)) {
    // Pieces of no bytes would never carry the stream.
    LastError = EFS_ERR_INVALID_ARG;
    return 0;
  }
  RawDeliveryOn(*this);
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  for (uint32_t sent = 0; sent < length;) {
    uint32_t n = std::min(piece, length - sent);
    if (Link.Send(bytes + sent, n) < 0) {
      Trace(texts::kWriteStreamSendFailed, sent);
      return 0;
    }
    sent += n;
  }
  return 1;
}

} // namespace wqx
