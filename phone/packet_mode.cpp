// Packet mode: the phone echoes every byte the host sends, as it arrives,
// until a SET_DEFAULT_MODE packet returns it to its default mode.
#include "phone/packet_layout.h"
#include "phone/phone_agent.h"

namespace wqx::phone {

void PhoneAgent::ServePacketMode() {
  Answer(AnswerCode(WQX_CMD_REQ_CHANGE_PKT_MODE));
  faults_.AtStep(step::kPacketMode);
  for (;;) {
    in_.WaitForBytes();
    size_t count = in_.Available();
    if (IsDefaultModePacket(in_.Data(), count)) {
      in_.Consume(count);
      Log("packet mode ends");
      return;
    }
    out_.SendStream(in_.Data(), count, SIZE_MAX);
    in_.Consume(count);
  }
}

// The mode ends only with an arrival that is exactly the SET_DEFAULT_MODE
// packet, signed in digest mode; the same bytes inside the stream are data.
bool PhoneAgent::IsDefaultModePacket(const uint8_t *data, size_t size) const {
  size_t expected = digestOn_ ? kSignedPrefix : kHeaderSize;
  if (size != expected) return false;
  PacketHeader header = ReadHeader(data);
  return header.cmd == WQX_CMD_REQ_SET_DEFAULT_MODE && header.len == 0 && (!digestOn_ || BlockValid(data));
}

} // namespace wqx::phone
