// The 33 exported functions. Each acts on the library's one client object;
// most forward to the interface operation of the same name, and so enter the
// library through the same call boundary. A null pointer for a value the
// export hands back is not written.
#include "wqxefs.h"

#include "api/call_boundary.h"
#include "api/library.h"
#include "base/trace.h"
#include "base/trace_texts.h"
#include "efs/out_argument.h"

using wqx::TheClient;

namespace {
IWQXEFS &Client() { return wqx::TheInterface(); }
} // namespace

IWQXEFS **WQXEFS_CALL CreateUSBWQXEFS(IWQXEFS **out) {
  wqx::StoreOut(out, &Client());
  return out;
}

WQXBOOL WQXEFS_CALL WQXEFS_Init(void) { return Client().Init(); }

// The trace shows the count as the host's variable holds it, 0 without one.
char *WQXEFS_CALL WQXEFS_GetConnectionString(uint32_t *TotalCount) {
  auto shown = [TotalCount] { return TotalCount ? static_cast<int>(*TotalCount) : 0; };
  return wqx::Contained(TheClient(), static_cast<char *>(nullptr), [&] {
    wqx::Trace(wqx::texts::kConnectionStringFirst, shown(), 0u);
    char *table = Client().GetConnectionString(TotalCount);
    wqx::Trace(wqx::texts::kConnectionStringSecond, shown(),
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(table)));
    return table;
  });
}

WQXBOOL WQXEFS_CALL WQXEFS_Open(const char *connectionString) { return Client().Open(connectionString); }
WQXBOOL WQXEFS_CALL WQXEFS_IsOpen(void) { return Client().IsOpen(); }
WQXBOOL WQXEFS_CALL WQXEFS_Close(void) { return Client().Close(); }
WQXBOOL WQXEFS_CALL WQXEFS_SetDefaultMode(void) { return Client().SetDefaultMode(); }

// Begins a request in TxBuffer: an operation of its own, refused while
// another runs.
void WQXEFS_CALL WQXEFS_SetCmd(uint32_t cmd) {
  wqx::Operation(TheClient(), "WQXEFS_SetCmd", [cmd] { TheClient().SetCmd(static_cast<uint16_t>(cmd)); });
}

FileEntry *WQXEFS_CALL WQXEFS_GetFileList(const char *folder, uint32_t *count, uint32_t mode) {
  return Client().GetFileList(folder, count, mode);
}
FileEntry *WQXEFS_CALL WQXEFS_GetUIFileList(const char *folder, uint32_t *count, uint32_t mode) {
  return Client().GetUIFileList(folder, count, mode);
}

WQXBOOL WQXEFS_CALL WQXEFS_ReadFile(const char *path) { return Client().ReadFile(path); }
WQXBOOL WQXEFS_CALL WQXEFS_ReadFileStop(void) { return Client().ReadFileStop(); }
WQXBOOL WQXEFS_CALL WQXEFS_WriteFile(const char *path, const void *data, uint32_t length) {
  return Client().WriteFile(path, data, length);
}
WQXBOOL WQXEFS_CALL WQXEFS_WriteFileStop(void) { return Client().WriteFileStop(); }
WQXBOOL WQXEFS_CALL WQXEFS_RemoveFile(const char *path) { return Client().RemoveFile(path); }
WQXBOOL WQXEFS_CALL WQXEFS_Reset(void) { return Client().Reset(); }

WQXConfig *WQXEFS_CALL WQXEFS_GetWQXConfig(void) { return TheClient().Config.get(); }

// The device information can only come from the phone: the record passed in
// is not read.
WQXBOOL WQXEFS_CALL WQXEFS_SetWQXConfig(WQXConfig *) { return 1; }

char *WQXEFS_CALL WQXEFS_GetAppInfo(const char *name) { return Client().GetAppInfo(name); }
int32_t WQXEFS_CALL WQXEFS_GetLastError(void) { return Client().GetLastError(); }
uint32_t WQXEFS_CALL WQXEFS_GetFreeMemSize(const char *path) { return Client().GetFreeMemSize(path); }
void WQXEFS_CALL WQXEFS_Free(void) { Client().Free(); }
WQXBOOL WQXEFS_CALL WriteStream(const void *data, uint32_t length) { return Client().WriteStream(data, length); }
int16_t WQXEFS_CALL SendNotify(void) { return 0; }
WQXBOOL WQXEFS_CALL MakeDirectory(const char *path) { return Client().MakeDirectory(path); }
WQXBOOL WQXEFS_CALL DeleteDirectory(const char *path) { return Client().DeleteDirectory(path); }
WQXBOOL WQXEFS_CALL ChangePacketMode(void) { return Client().ChangePacketMode(); }
WQXBOOL WQXEFS_CALL SendUserCmd(UserCmd *cmd) { return Client().SendUserCmd(cmd); }
WQXBOOL WQXEFS_CALL GetBatteryLevel(int32_t *level) { return Client().GetBatteryLevel(level); }
void WQXEFS_CALL WQXEFS_SetReadFileEvent(ReadFileEvent fn) { Client().SetReadFileEvent(fn); }
void WQXEFS_CALL WQXEFS_SetWriteFileEvent(WriteFileEvent fn) { Client().SetWriteFileEvent(fn); }
void WQXEFS_CALL WQXEFS_SetGetFileListEvent(GetFileListEvent fn) { Client().SetGetFileListEvent(fn); }
void WQXEFS_CALL WQXEFS_SetRcvCallBack(RcvCallBack fn) { Client().SetRcvCallBack(fn); }
