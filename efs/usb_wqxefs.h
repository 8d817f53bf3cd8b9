// TUSBWQXEFS: the EFS client, one object per process. It implements the 30
// operations of the client interface on top of the request engine and the
// link it owns.
#pragma once

#include "wqxefs.h"
#include "link/event.h"
#include "protocol/request_engine.h"

#include <atomic>
#include <cstdint>

namespace wqx {

class TUSBWQXEFS final : public IWQXEFS, public TRequestEngine {
public:
  TUSBWQXEFS();
  ~TUSBWQXEFS();

  // The client interface, in its fixed order.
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

  // Internal steps of Open and the transfers.
  BufferInfo *GetWQXBufferInfo();
  uint32_t GetWQXBufferLength(uint32_t type);
  void AdjustLastError();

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
