// The folder listing.
#include "efs/usb_wqxefs.h"

namespace wqx {

FileEntry *TUSBWQXEFS::GetFileList(const char *, uint32_t *, uint32_t) { LastError = EFS_ERR_DISCONNECTED; return nullptr; }
FileEntry *TUSBWQXEFS::GetUIFileList(const char *, uint32_t *, uint32_t) { LastError = EFS_ERR_DISCONNECTED; return nullptr; }

} // namespace wqx
