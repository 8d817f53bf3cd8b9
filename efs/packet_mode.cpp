// Packet mode and raw streaming.
#include "efs/usb_wqxefs.h"

namespace wqx {

WQXBOOL TUSBWQXEFS::ChangePacketMode() { LastError = EFS_ERR_DISCONNECTED; return 0; }
WQXBOOL TUSBWQXEFS::WriteStream(const void *, uint32_t) { return 0; }

} // namespace wqx
