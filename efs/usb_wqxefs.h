// TUSBWQXEFS: the EFS client, one object per process. It implements the 30
// operations of the client interface on top of the request engine and the
// link it owns, and keeps what the phone's answers carried. The host reaches them through the library's boundary
// (api/), which lets no exception out and runs one operation at a time; the
// operations call each other here directly.
#pragma once

#include "wqxefs.h"
#include "efs/device_record.h"
#include "efs/file_list_table.h"
#include "link/event.h"
#include "protocol/request_engine.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace wqx {

class TUSBWQXEFS final : public TRequestEngine {
public:
  TUSBWQXEFS();
  ~TUSBWQXEFS();

  // The client interface, in its fixed order.
  WQXBOOL Init();
  char *GetConnectionString(uint32_t *TotalCount);
  WQXBOOL Open(const char *connectionString);
  WQXBOOL IsOpen();
  WQXBOOL Close();
  WQXBOOL SetDefaultMode();
  FileEntry *GetFileList(const char *folder, uint32_t *count, uint32_t mode);
  WQXBOOL ReadFile(const char *path);
  void SetReadFileEvent(ReadFileEvent fn);
  WQXBOOL ReadFileStop();
  WQXBOOL WriteFile(const char *path, const void *data, uint32_t length);
  void SetWriteFileEvent(WriteFileEvent fn);
  WQXBOOL WriteFileStop();
  WQXBOOL RemoveFile(const char *path);
  WQXBOOL RenameFile(const char *present, const char *renamed);
  WQXBOOL Reset();
  WQXConfig *GetWQXInfo();
  char *GetAppInfo(const char *name);
  uint32_t GetFreeMemSize(const char *path);
  int32_t GetLastError();
  void Free();
  void SetRcvCallBack(RcvCallBack fn);
  WQXBOOL SendUserCmd(UserCmd *cmd);
  WQXBOOL WriteStream(const void *data, uint32_t length);
  WQXBOOL MakeDirectory(const char *path);
  WQXBOOL DeleteDirectory(const char *path);
  WQXBOOL ChangePacketMode();
  WQXBOOL GetBatteryLevel(int32_t *level);
  FileEntry *GetUIFileList(const char *folder, uint32_t *count, uint32_t mode);
  void SetGetFileListEvent(GetFileListEvent fn);

  // The extensions' operations.
  FileEntry *ListFolder(const char *folder, uint32_t list, uint32_t mode, uint32_t *count, uint32_t *kept);
  WQXBOOL WriteFileFrom(const char *path, uint32_t size, WQXEFSX_WriteSource source, void *context);

  // Internal steps of Open and the transfers. GetWQXBufferLength's type
  // names the flow that asks.
  static constexpr uint32_t kReadBufferLength = 0;
  static constexpr uint32_t kWriteBufferLength = 1;
  BufferInfo *GetWQXBufferInfo();
  uint32_t GetWQXBufferLength(uint32_t type);
  void AdjustLastError();
  const WQXConfig *DeviceInfo() override { return Config.get(); }

  // What the phone's answers carried.
  TDeviceRecord Config; // the last device information
  BufferInfo Buffers{};
  FileEntry ReadEntry{};
  std::unique_ptr<char[]> AppInfo;
  uint32_t FreeSize = 0;
  int32_t BatteryLevel = 0;
  TFileListTable FileListTable{};
  std::unique_ptr<FileEntry[]> FolderTable; // the last ListFolder's: room for its count, at most twice
  uint32_t FolderTableRoom = 0;             // entries FolderTable has room for

  // The application's callbacks.
  std::atomic<ReadFileEvent> ReadFileEventCb{nullptr};
  std::atomic<WriteFileEvent> WriteFileEventCb{nullptr};
  std::atomic<GetFileListEvent> FileListEventCb{nullptr};
  std::atomic<RcvCallBack> AppRcvCallBack{nullptr};

  std::atomic<uint8_t> WriteStopFlag{0};
  TEvent evtStopRequest;
  TEvent evtStopped;
};

} // namespace wqx
