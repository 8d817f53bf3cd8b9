// The short commands: one request and one answer each.
#include "efs/usb_wqxefs.h"

namespace wqx {

WQXBOOL TUSBWQXEFS::RemoveFile(const char *) { LastError = EFS_ERR_DISCONNECTED; return 0; }
WQXBOOL TUSBWQXEFS::RenameFile(const char *, const char *) { LastError = EFS_ERR_DISCONNECTED; return 0; }
WQXBOOL TUSBWQXEFS::MakeDirectory(const char *) { LastError = EFS_ERR_DISCONNECTED; return 0; }
WQXBOOL TUSBWQXEFS::DeleteDirectory(const char *) { LastError = EFS_ERR_DISCONNECTED; return 0; }
uint32_t TUSBWQXEFS::GetFreeMemSize(const char *) { LastError = EFS_ERR_DISCONNECTED; return 0; }
char *TUSBWQXEFS::GetAppInfo(const char *) { LastError = EFS_ERR_DISCONNECTED; return nullptr; }
WQXBOOL TUSBWQXEFS::GetBatteryLevel(int32_t *level) {
  LastError = EFS_ERR_DISCONNECTED;
  if (level) *level = BatteryLevel;
  return 0;
}
WQXBOOL TUSBWQXEFS::SendUserCmd(UserCmd *) { LastError = EFS_ERR_DISCONNECTED; return 0; }

} // namespace wqx
