// Open, close and the device information.
#include "efs/usb_wqxefs.h"

namespace wqx {

WQXBOOL TUSBWQXEFS::Open(const char *) {
  LastError = EFS_ERR_DISCONNECTED;
  return 0;
}
WQXBOOL TUSBWQXEFS::IsOpen() { return Link.IsOpen() ? 1 : 0; }
WQXBOOL TUSBWQXEFS::Close() {
  Link.Close();
  return 1;
}
WQXBOOL TUSBWQXEFS::SetDefaultMode() { return 1; }
WQXBOOL TUSBWQXEFS::Reset() {
  LastError = EFS_ERR_DISCONNECTED;
  return 0;
}
WQXConfig *TUSBWQXEFS::GetWQXInfo() {
  LastError = EFS_ERR_DISCONNECTED;
  return nullptr;
}
BufferInfo *TUSBWQXEFS::GetWQXBufferInfo() { return nullptr; }
uint32_t TUSBWQXEFS::GetWQXBufferLength(uint32_t) { return 0; }
void TUSBWQXEFS::AdjustLastError() {}

} // namespace wqx
