// What the phone sends on pipe "10": packets, each as one transfer, and the
// bare bytes of streams in transfers of at most the session's largest
// message. The faults that shape what goes out (pieces, stray bytes, an
// unplug after a byte count) are played here.
#pragma once

#include "phone/fault_plan.h"
#include "phone/platform/phone_transport.h"

#include <cstddef>
#include <cstdint>

namespace wqx::phone {

class Outbox {
public:
  Outbox(PhoneSession &session, FaultPlan &faults) : session_(session), faults_(faults) {}

  // Sends a packet of size bytes, its header first. Throws SessionEnded or
  // UnplugNow.
  void SendPacket(const uint8_t *packet, size_t size);

  // Sends stream bytes, in transfers of at most limit bytes (and of the
  // session's largest message). Throws SessionEnded or UnplugNow.
  void SendStream(const uint8_t *data, size_t size, size_t limit);

private:
  void SendPieces(const uint8_t *data, size_t size, size_t limit);
  // One transfer, cut where the unplug count is reached.
  void Transfer(const uint8_t *data, uint32_t count);

  PhoneSession &session_;
  FaultPlan &faults_;
};

} // namespace wqx::phone
