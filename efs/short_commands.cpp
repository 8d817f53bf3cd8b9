// The short commands: one request and one answer each.
#include "efs/usb_wqxefs.h"

#include "base/trace.h"
#include "base/trace_texts.h"
#include "efs/out_argument.h"
#include "efs/request_records.h"
#include "protocol/validators.h"

namespace wqx {
namespace {

// The time limits of the short requests.

// A text or record the operation cannot send as it stands: nothing is sent.
WQXBOOL Refuse(TRequestEngine &client, const char *operation) {
  Trace(texts::kArgumentRefused, operation);
  client.LastError = EFS_ERR_INVALID_ARG;
  return 0;
}

// Sends cmd with `count` records as its payload and awaits the answer.
bool SendRecords(TRequestEngine &client, uint16_t cmd, const FileEntry *records, uint32_t count, const TNamedLimit &request,
                 const TValidator &validator) {
  client.SetCmd(cmd);
  for (uint32_t i = 0; i < count; ++i) client.AppendData(&records[i], sizeof records[i]);
  return client.SendPacket(request, validator, true);
}

} // namespace

// RemoveFile and GetFreeMemSize leave ActiveRcvCallBack as it is: in packet
// mode their answers also reach the application's receive callback.
WQXBOOL TUSBWQXEFS::RemoveFile(const char *path) {
  FileEntry record;
  if (!FillPathRecord(record, path)) return Refuse(*this, "RemoveFile");
  Trace(texts::kRemoveFileBegins, path);
  return SendRecords(*this, WQX_CMD_REQ_FILE_DELETE, &record, 1, limits::kFileDelete,
                     CompareReqFileDelete);
}

WQXBOOL TUSBWQXEFS::RenameFile(const char *present, const char *renamed) {
  ActiveRcvCallBack = nullptr;
  FileEntry records[2];
  if (!FillPathRecord(records[0], present) || !FillPathRecord(records[1], renamed))
    return Refuse(*this, "RenameFile");
  Trace(texts::kRenameFileBegins, present, renamed);
  return SendRecords(*this, WQX_CMD_REQ_FILE_RENAME, records, 2, limits::kFileRename,
                     CompareReqFileRename);
}

WQXBOOL TUSBWQXEFS::MakeDirectory(const char *path) {
  ActiveRcvCallBack = nullptr;
  FileEntry record;
  if (!FillFolderRecord(record, path)) return Refuse(*this, "MakeDirectory");
  Trace(texts::kMakeDirectoryBegins, path);
  return SendRecords(*this, WQX_CMD_REQ_MAKE_DIR, &record, 1, limits::kMakeDir,
                     CompareReqWQXMakeDir);
}

WQXBOOL TUSBWQXEFS::DeleteDirectory(const char *path) {
  ActiveRcvCallBack = nullptr;
  FileEntry record;
  if (!FillFolderRecord(record, path)) return Refuse(*this, "DeleteDirectory");
  Trace(texts::kDeleteDirectoryBegins, path);
  return SendRecords(*this, WQX_CMD_REQ_DELETE_DIR, &record, 1, limits::kDeleteDir,
                     CompareReqWQXDeleteDir);
}

uint32_t TUSBWQXEFS::GetFreeMemSize(const char *path) {
  FileEntry record;
  if (!FillPathRecord(record, path)) return Refuse(*this, "GetFreeMemSize");
  Trace(texts::kFreeMemSizeBegins, path);
  bool ok = SendRecords(*this, WQX_CMD_REQ_GET_FREE_MEM_SIZE, &record, 1, limits::kFreeMemSize,
                        TValidator(CompareReqGetFreeMemSize, FreeSize));
  return ok ? FreeSize : 0;
}

// Every call releases the earlier text first, whatever its own outcome.
char *TUSBWQXEFS::GetAppInfo(const char *name) {
  ActiveRcvCallBack = nullptr;
  AppInfo.reset();
  FileEntry record;
  if (name == nullptr || name[0] == '\0' || !FillAppRecord(record, name)) {
    Refuse(*this, "GetAppInfo");
    return nullptr;
  }
  Trace(texts::kAppInfoBegins, name);
  bool ok = SendRecords(*this, WQX_CMD_REQ_GET_APP_INFO, &record, 1, limits::kAppInfo,
                        TValidator(CompareReqGetAppInfo, AppInfo));
  return ok ? AppInfo.get() : nullptr;
}

// The last level the phone reported is written also after a failure.
WQXBOOL TUSBWQXEFS::GetBatteryLevel(int32_t *level) {
  ActiveRcvCallBack = nullptr;
  bool ok = SendRecords(*this, WQX_CMD_REQ_BATT_REVEL, nullptr, 0, limits::kBatteryLevel,
                        TValidator(CompareReqBattLevel, BatteryLevel));
  StoreOut(level, BatteryLevel);
  return ok ? 1 : 0;
}

WQXBOOL TUSBWQXEFS::SendUserCmd(UserCmd *cmd) {
  if (cmd == nullptr) return Refuse(*this, "SendUserCmd");
  ActiveRcvCallBack = nullptr;
  // ext need not end in a zero: at most its 32 bytes are traced.
  Trace(texts::kUserCmdShown, static_cast<int>(cmd->arg1),
        static_cast<int>(cmd->arg2), reinterpret_cast<const char *>(cmd->ext), static_cast<int>(cmd->extlen));
  SetCmd(WQX_REQ_USER_CMD);
  AppendData(cmd, sizeof *cmd);
  return SendPacket(limits::kUserCmd, CompareReqWQXSendUserCmd, true) ? 1 : 0;
}

} // namespace wqx
