// The client object itself: construction, destruction, the callback setters
// and the operations that need no phone.
#include "efs/usb_wqxefs.h"

#include "efs/out_argument.h"
#include "link/connection_strings.h"

#include <cstring>

namespace wqx {

// Sets up and clears the client's state and stores callbacks without calling them; only Init may
// reach the phone, through SetDefaultMode.
TUSBWQXEFS::TUSBWQXEFS() { std::memset(&FileListTable, 0, sizeof FileListTable); }

TUSBWQXEFS::~TUSBWQXEFS() {
  AppInfo.reset();
  std::memset(&FileListTable, 0, sizeof FileListTable);
  // Link is inherited and would outlive this class's members, so it closes while they still exist.
  Link.Close();
  Config.reset();
}

WQXBOOL TUSBWQXEFS::Init() {
  if (IsOpen()) SetDefaultMode();
  return 1;
}

char *TUSBWQXEFS::GetConnectionString(uint32_t *TotalCount) {
  uint32_t count = 0;
  // Without the wqx:: prefix the name would find this method and recurse.
  char *table = wqx::GetConnectionString(&count);
  StoreOut(TotalCount, count);
  return table;
}

int32_t TUSBWQXEFS::GetLastError() { return LastError; }

void TUSBWQXEFS::Free() {}

void TUSBWQXEFS::SetReadFileEvent(ReadFileEvent fn) { ReadFileEventCb = fn; }
void TUSBWQXEFS::SetWriteFileEvent(WriteFileEvent fn) { WriteFileEventCb = fn; }
void TUSBWQXEFS::SetGetFileListEvent(GetFileListEvent fn) { FileListEventCb = fn; }

void TUSBWQXEFS::SetRcvCallBack(RcvCallBack fn) {
  AppRcvCallBack = fn;
  // Delivery switches at once; requests such as RenameFile null this pointer, while AppRcvCallBack
  // keeps the registration.
  ActiveRcvCallBack = fn;
}

} // namespace wqx
