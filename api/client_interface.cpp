// The 30 interface operations. Those that begin requests or transfers run as
// operations: one at a time. Close, IsOpen, the stop calls, the last error
// and the setters touch nothing a running operation owns and may be called
// beside one, from another thread or from its callbacks. The setters, the
// last error and Free only store or read a value and cannot throw.
#include "api/client_interface.h"

#include "api/call_boundary.h"

namespace wqx {
namespace {

constexpr WQXBOOL kFailed = 0;
// Typed because Operation and Contained deduce their return type from the failure argument: a bare
// nullptr would deduce std::nullptr_t, to which the pointer the body returns cannot be converted.
FileEntry *const kNoEntries = nullptr;
char *const kNoText = nullptr;

} // namespace

// The lambda runs on the caller's thread before Operation returns, so what it captures by
// reference is still alive, here and in the methods below. While another operation holds the guard
// the lambda does not run and the host gets 0.
WQXBOOL TClientInterface::Init() {
  return Operation(client_, "Init", kFailed, [&] { return client_.Init(); });
}

// Contained alone, so a running operation does not refuse it. WQXEFS_GetConnectionString wraps
// this call in a second Contained; an exception from the client is caught at this inner one, and
// the export goes on with a null table.
char *TClientInterface::GetConnectionString(uint32_t *TotalCount) {
  return Contained(client_, kNoText, [&] { return client_.GetConnectionString(TotalCount); });
}

WQXBOOL TClientInterface::Open(const char *connectionString) {
  return Operation(client_, "Open", kFailed, [&] { return client_.Open(connectionString); });
}

WQXBOOL TClientInterface::IsOpen() {
  return Contained(client_, kFailed, [&] { return client_.IsOpen(); });
}

// Wrapped in Operation, a Close made from a callback of a running ReadFile would be refused and
// return 0 without reaching the client.
WQXBOOL TClientInterface::Close() {
  return Contained(client_, kFailed, [&] { return client_.Close(); });
}

WQXBOOL TClientInterface::SetDefaultMode() {
  return Operation(client_, "SetDefaultMode", kFailed, [&] { return client_.SetDefaultMode(); });
}

// On refusal the lambda does not run, so *count stays as the host had it.
FileEntry *TClientInterface::GetFileList(const char *folder, uint32_t *count, uint32_t mode) {
  return Operation(client_, "GetFileList", kNoEntries, [&] { return client_.GetFileList(folder, count, mode); });
}

WQXBOOL TClientInterface::ReadFile(const char *path) {
  return Operation(client_, "ReadFile", kFailed, [&] { return client_.ReadFile(path); });
}

void TClientInterface::SetReadFileEvent(ReadFileEvent fn) { client_.SetReadFileEvent(fn); }

// Takes no hold because a running ReadFile keeps the guard until it returns; as an operation this
// call would be refused just then.
WQXBOOL TClientInterface::ReadFileStop() {
  return Contained(client_, kFailed, [&] { return client_.ReadFileStop(); });
}

WQXBOOL TClientInterface::WriteFile(const char *path, const void *data, uint32_t length) {
  return Operation(client_, "WriteFile", kFailed, [&] { return client_.WriteFile(path, data, length); });
}

void TClientInterface::SetWriteFileEvent(WriteFileEvent fn) { client_.SetWriteFileEvent(fn); }

WQXBOOL TClientInterface::WriteFileStop() {
  return Contained(client_, kFailed, [&] { return client_.WriteFileStop(); });
}

WQXBOOL TClientInterface::RemoveFile(const char *path) {
  return Operation(client_, "RemoveFile", kFailed, [&] { return client_.RemoveFile(path); });
}

WQXBOOL TClientInterface::RenameFile(const char *present, const char *renamed) {
  return Operation(client_, "RenameFile", kFailed, [&] { return client_.RenameFile(present, renamed); });
}

WQXBOOL TClientInterface::Reset() {
  return Operation(client_, "Reset", kFailed, [&] { return client_.Reset(); });
}

// The cast sets the deduced return type, as the typed constants do for the other pointers.
WQXConfig *TClientInterface::GetWQXInfo() {
  return Operation(client_, "GetWQXInfo", static_cast<WQXConfig *>(nullptr), [&] { return client_.GetWQXInfo(); });
}

char *TClientInterface::GetAppInfo(const char *name) {
  return Operation(client_, "GetAppInfo", kNoText, [&] { return client_.GetAppInfo(name); });
}

// uint32_t{0} keeps the deduced type unsigned: a plain 0 would make it int, and a size such as
// 3000000000 would pass through a signed value. As 0 is also the failure value, a return of 0
// alone does not tell failure from no free memory.
uint32_t TClientInterface::GetFreeMemSize(const char *path) {
  return Operation(client_, "GetFreeMemSize", uint32_t{0}, [&] { return client_.GetFreeMemSize(path); });
}

int32_t TClientInterface::GetLastError() { return client_.GetLastError(); }

void TClientInterface::Free() { client_.Free(); }

void TClientInterface::SetRcvCallBack(RcvCallBack fn) { client_.SetRcvCallBack(fn); }

WQXBOOL TClientInterface::SendUserCmd(UserCmd *cmd) {
  return Operation(client_, "SendUserCmd", kFailed, [&] { return client_.SendUserCmd(cmd); });
}

WQXBOOL TClientInterface::WriteStream(const void *data, uint32_t length) {
  return Operation(client_, "WriteStream", kFailed, [&] { return client_.WriteStream(data, length); });
}

WQXBOOL TClientInterface::MakeDirectory(const char *path) {
  return Operation(client_, "MakeDirectory", kFailed, [&] { return client_.MakeDirectory(path); });
}

WQXBOOL TClientInterface::DeleteDirectory(const char *path) {
  return Operation(client_, "DeleteDirectory", kFailed, [&] { return client_.DeleteDirectory(path); });
}

WQXBOOL TClientInterface::ChangePacketMode() {
  return Operation(client_, "ChangePacketMode", kFailed, [&] { return client_.ChangePacketMode(); });
}

// A refused call leaves *level unwritten, so the host must test the result before it reads the
// level.
WQXBOOL TClientInterface::GetBatteryLevel(int32_t *level) {
  return Operation(client_, "GetBatteryLevel", kFailed, [&] { return client_.GetBatteryLevel(level); });
}

FileEntry *TClientInterface::GetUIFileList(const char *folder, uint32_t *count, uint32_t mode) {
  return Operation(client_, "GetUIFileList", kNoEntries, [&] { return client_.GetUIFileList(folder, count, mode); });
}

// Called straight through, without Contained: if the client's setter ever came to throw, the
// exception would reach the host.
void TClientInterface::SetGetFileListEvent(GetFileListEvent fn) { client_.SetGetFileListEvent(fn); }

} // namespace wqx
