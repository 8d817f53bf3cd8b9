// The client interface the host holds: the 30 operations of the one client
// object in their fixed order, each entered through the call boundary.
#pragma once

#include "wqxefs.h"
#include "efs/usb_wqxefs.h"

namespace wqx {

// Adapts the client to the abstract interface and keeps no state of its own, so calls made here
// and calls made on TheClient() act on the same object. The override on each operation makes a
// signature that drifts from IWQXEFS a compile error instead of a new, unreachable method.
class TClientInterface final : public IWQXEFS {
public:
  // Only binds the reference and calls nothing on the client, so building this object has no
  // effect on the link.
  explicit TClientInterface(TUSBWQXEFS &client) : client_(client) {}

  WQXBOOL Init() override;
  char *GetConnectionString(uint32_t *TotalCount) override;
  WQXBOOL Open(const char *connectionString) override;
  WQXBOOL IsOpen() override;
  WQXBOOL Close() override;
  WQXBOOL SetDefaultMode() override;
  FileEntry *GetFileList(const char *folder, uint32_t *count, uint32_t mode) override;
  WQXBOOL ReadFile(const char *path) override;
  void SetReadFileEvent(ReadFileEvent fn) override;
  WQXBOOL ReadFileStop() override;
  WQXBOOL WriteFile(const char *path, const void *data, uint32_t length) override;
  void SetWriteFileEvent(WriteFileEvent fn) override;
  WQXBOOL WriteFileStop() override;
  WQXBOOL RemoveFile(const char *path) override;
  WQXBOOL RenameFile(const char *present, const char *renamed) override;
  WQXBOOL Reset() override;
  WQXConfig *GetWQXInfo() override;
  char *GetAppInfo(const char *name) override;
  uint32_t GetFreeMemSize(const char *path) override;
  int32_t GetLastError() override;
  void Free() override;
  void SetRcvCallBack(RcvCallBack fn) override;
  WQXBOOL SendUserCmd(UserCmd *cmd) override;
  WQXBOOL WriteStream(const void *data, uint32_t length) override;
  WQXBOOL MakeDirectory(const char *path) override;
  WQXBOOL DeleteDirectory(const char *path) override;
  WQXBOOL ChangePacketMode() override;
  WQXBOOL GetBatteryLevel(int32_t *level) override;
  FileEntry *GetUIFileList(const char *folder, uint32_t *count, uint32_t mode) override;
  void SetGetFileListEvent(GetFileListEvent fn) override;

private:
  // Not owned. The client must outlive this object: the operations run on it, and the boundary
  // writes LastError through the same reference when it catches an exception.
  TUSBWQXEFS &client_;
};

} // namespace wqx
