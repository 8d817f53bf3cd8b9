// The end of the phone's packet mode. In packet mode the phone's agent sends
// back what it makes of the host's bytes (the emulator echoes them), also a
// request of the library, until SET_DEFAULT_MODE returns it to its default
// mode; and bytes of a stream it was still working on may follow that packet
// for a while. So the first request the library sends after packet mode (one
// it started, or one whose own bytes came back as its answer) is preceded by
// the end of the mode: SET_DEFAULT_MODE (unless the host has sent it), then
// a request for the device information. The phone answers its requests in
// order, after everything it sent for the stream, so its answer is the last
// thing that arrives: the engine waits until the received bytes end with it
// and drops them all. Only then does the operation's request go out.
#include "protocol/request_engine.h"

#include "base/trace.h"
#include "base/trace_texts.h"

#include <cstring>

namespace wqx {
namespace {

constexpr uint32_t kInfoAnswerSize = kHeaderSize + kWQXConfigSize;

// The end is found when the received bytes end with the answer to the
// device-information request: a header of a non-zero command and 77 bytes
// of payload, the same as the information the client holds (when it holds
// any). Every byte before it belongs to the stream and is dropped.
struct TEndOfMode {
  const WQXConfig *known;
};

Verdict CompareEndOfPacketMode(TAnswer &answer, TEndOfMode &end) {
  const uint32_t n = answer.Received.Length();
  if (n < kInfoAnswerSize) return Verdict::Pending;
  const uint8_t *last = answer.Received.Data() + (n - kInfoAnswerSize);
  const PacketHeader header = ReadHeader(last);
  if (header.cmd == WQX_CMD_RSP_ERROR || header.len != kWQXConfigSize) return Verdict::Pending;
  if (end.known != nullptr && std::memcmp(last + kHeaderSize, end.known, kWQXConfigSize) != 0)
    return Verdict::Pending;
  answer.Received.Clear();
  return Verdict::Accept;
}

} // namespace

bool TRequestEngine::EndPacketMode() {
  Trace(texts::kPacketModeEnds, PhoneMode == TPhoneMode::Packet ? 1 : 0);
  // The operation's request waits in a buffer of its own meanwhile, and so
  // does its receive callback (the free-size answer still reaches it).
  struct TRestore {
    TRequestEngine &engine;
    TByteBuffer request;
    RcvCallBack callback;
    ~TRestore() {
      engine.ending_ = false;
      engine.TxBuffer.Swap(request);
      engine.ActiveRcvCallBack = callback;
    }
  } restore{*this, {}, ActiveRcvCallBack.load()};
  restore.request.Swap(TxBuffer);
  if (PhoneMode == TPhoneMode::Packet) {
    SetCmd(WQX_CMD_REQ_SET_DEFAULT_MODE);
    PostPacket();
  }
  PhoneMode = TPhoneMode::Default;
  SetCmd(WQX_CMD_REQ_GET_WQX_INFO);
  TEndOfMode end{DeviceInfo()};
  ending_ = true;
  const bool ended = SendHeld(limits::kPacketModeEnd, TValidator(CompareEndOfPacketMode, end), true);
  if (!ended) PhoneMode = TPhoneMode::Leaving;
  return ended;
}

} // namespace wqx
