// The file read.
#include "efs/usb_wqxefs.h"

namespace wqx {

WQXBOOL TUSBWQXEFS::ReadFile(const char *) { LastError = EFS_ERR_DISCONNECTED; return 0; }
WQXBOOL TUSBWQXEFS::ReadFileStop() {
  evtStopped.Reset();
  evtStopRequest.Set();
  return 1;
}

} // namespace wqx
