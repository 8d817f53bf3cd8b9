// The file write.
#include "efs/usb_wqxefs.h"

namespace wqx {

WQXBOOL TUSBWQXEFS::WriteFile(const char *, const void *, uint32_t) { LastError = EFS_ERR_DISCONNECTED; return 0; }
WQXBOOL TUSBWQXEFS::WriteFileStop() {
  WriteStopFlag = 1;
  return 1;
}

} // namespace wqx
