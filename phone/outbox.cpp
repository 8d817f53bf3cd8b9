/*
 * Cuts outgoing bytes into transfers and applies the send faults to them. Packets and streams
 * share SendPieces and Transfer, so stray bytes count towards the unplug too.
 */
#include "phone/outbox.h"

#include "phone/session_end.h"
#include "protocol/wire.h"

#include <algorithm>
#include <cstdint>

namespace wqx::phone {

void Outbox::SendPacket(const uint8_t *packet, size_t size) {
  uint16_t cmd = GetU16(packet);
  if (const std::vector<uint8_t> *stray = faults_.StrayFor(cmd)) SendPieces(stray->data(), stray->size(), SIZE_MAX);
  uint32_t piece = faults_.SplitFor(cmd);
  SendPieces(packet, size, piece != 0 ? piece : SIZE_MAX);
}

void Outbox::SendStream(const uint8_t *data, size_t size, size_t limit) { SendPieces(data, size, limit); }

void Outbox::SendPieces(const uint8_t *data, size_t size, size_t limit) {
  // The smaller limit wins: 10 bytes with a limit of 4 go out as 4, 4 and 2.
  size_t most = std::min<size_t>(limit, session_.MaxTransfer());
  while (size > 0) {
    uint32_t count = static_cast<uint32_t>(std::min(size, most));
    Transfer(data, count);
    data += count;
    size -= count;
  }
}

void Outbox::Transfer(const uint8_t *data, uint32_t count) {
  uint32_t allowed = static_cast<uint32_t>(faults_.Allowed(count));
  if (allowed > 0 && !session_.Send(data, allowed)) throw SessionEnded{};
  faults_.Sent(allowed);
  // Checked after the send, so the bytes up to the unplug count go out before the throw.
  if (faults_.UnplugDue()) throw UnplugNow{};
}

} // namespace wqx::phone
