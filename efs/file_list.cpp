// The folder listing. The phone answers the request with the number of
// entries; after the go-ahead it streams that many 141-byte records as bare
// bytes, which pile up in RxBuffer. Once all have arrived the client files
// them into FileListTable through the mode filter.
#include "efs/usb_wqxefs.h"

#include "efs/out_argument.h"
#include "efs/request_records.h"
#include "base/trace.h"
#include "base/time_limits.h"
#include "protocol/validators.h"

#include <cstring>
#include <mutex>
#include <string_view>

namespace wqx {
namespace {

constexpr uint32_t kListRequestMs = 10000;
constexpr uint32_t kListWaitMs = 50000;

// Mode 0 cuts the folder text from the names, 1 keeps the records as they
// came, any other mode keeps none.
constexpr uint32_t kModeCutFolder = 0;
constexpr uint32_t kModeAsSent = 1;

// The name of a record: up to its first zero, at most the 128 bytes of the
// field (a name that fills the field has no zero of its own).
std::string_view NameOf(const FileEntry &entry) {
  const void *zero = std::memchr(entry.name, 0, kFileEntryNameSize);
  size_t length = zero ? static_cast<size_t>(static_cast<const char *>(zero) - entry.name) : kFileEntryNameSize;
  return std::string_view(entry.name, length);
}

// Mode 0 on one record: a name that holds the folder text loses the folder
// text and the separator behind it, from its first character on. True when
// the record is kept: not "." or "..", and not left without a name (the
// application takes the first entry without a name as the end of the table).
bool CutFolderText(FileEntry &entry, std::string_view folder) {
  std::string_view name = NameOf(entry);
  if (name.find(folder) != std::string_view::npos) {
    size_t cut = folder.size() + 1;
    if (name.size() <= cut) return false;
    size_t rest = name.size() - cut;
    std::memmove(entry.name, entry.name + cut, rest);
    entry.name[rest] = 0;
    name = std::string_view(entry.name, rest);
  }
  return !name.empty() && name != "." && name != "..";
}

// The kind of the call that reports the complete stream.
int32_t FinalKind(uint16_t cmd) { return cmd == WQX_CMD_REQ_GET_UI_FILE_LIST ? 1 : 2; }

// Files the stream in RxBuffer into the table. The caller holds RxGuard()
// and has checked that all records are there.
void FileListing(TUSBWQXEFS &client, std::string_view folder, uint32_t mode) {
  TFileListTable &table = client.FileListTable;
  std::memset(table.Entries, 0, sizeof table.Entries);
  table.Stored = 0;
  if (mode != kModeCutFolder && mode != kModeAsSent) return;
  const uint8_t *stream = client.Link.RxBuffer.Data();
  for (uint32_t i = 0; i < table.FileCount && table.Stored < kFileListTableEntries; ++i) {
    FileEntry entry;
    std::memcpy(&entry, stream + static_cast<size_t>(i) * kFileEntrySize, kFileEntrySize);
    if (NameOf(entry).size() == kFileEntryNameSize) entry.terminator = 0;
    if (mode == kModeCutFolder && !CutFolderText(entry, folder)) continue;
    table.Entries[table.Stored++] = entry;
  }
}

// Both listings: cmd is the request that names the variant.
FileEntry *RunListing(TUSBWQXEFS &client, uint16_t cmd, const char *folder, uint32_t *count,
                       uint32_t mode) {
  Trace("TUSBWQXEFS :: GetFileList(%s, mode %u, cmd %u) begins", folder ? folder : "(null)", mode, cmd);
  client.ActiveRcvCallBack = nullptr;
  FileEntry record;
  if (!FillPathRecord(record, folder)) {
    client.LastError = EFS_ERR_INVALID_ARG;
    return nullptr;
  }
  client.SetCmd(cmd);
  client.AppendData(&record, kFileEntrySize);
  if (!client.SendPacket("SEND WQX_CMD_REQ_GET_FILE_LIST", kListRequestMs, CompareReqGetFileList, true)) {
    Trace("TUSBWQXEFS :: GetFileList request failed. LastError = %d", client.LastError);
    return nullptr;
  }
  const uint16_t total = client.FileListTable.FileCount;
  Trace("TUSBWQXEFS :: GetFileList. FileCount = %u", total);
  if (total == 0) return nullptr;

  TUSBLowThreadReal &link = client.Link;
  link.OnRecvEvent = &client.evtRecv;
  client.evtRecv.Reset();
  client.SetCmd(WQX_CMD_TRANSFER_START);
  client.PostPacket();
  if (GetFileListEvent cb = client.FileListEventCb) cb(0, 0, total);

  const uint32_t streamBytes = static_cast<uint32_t>(total) * kFileEntrySize;
  for (;;) {
    bool woken = client.evtRecv.Wait(TimeLimit("WAIT FILE LIST DATA", kListWaitMs));
    uint32_t waiting = link.RxLength();
    bool complete = waiting >= streamBytes;
    if (GetFileListEvent cb = client.FileListEventCb) {
      if (complete) cb(FinalKind(cmd), total, total);
      else cb(1, static_cast<int32_t>(waiting / kFileEntrySize), total);
    }
    if (complete || link.LastError != 0 || !woken || !link.IsOpen()) break;
  }

  if (!link.IsOpen()) client.LastError = EFS_ERR_DISCONNECTED;
  link.OnRecvEvent = nullptr;
  if (client.LastError == 0) {
    client.SetCmd(WQX_CMD_TRANSFER_END);
    client.PostPacket();
  }
  std::lock_guard<std::recursive_mutex> hold(link.RxGuard());
  if (link.RxBuffer.Length() < streamBytes) {
    Trace("TUSBWQXEFS :: GetFileList. %u of %u bytes received", link.RxBuffer.Length(), streamBytes);
    client.LastError = EFS_ERR_DISCONNECTED;
    return nullptr;
  }
  if (client.LastError != 0) return nullptr;
  FileListing(client, folder, mode);
  StoreOut(count, static_cast<uint32_t>(total));
  Trace("TUSBWQXEFS :: GetFileList finished. Stored = %u", client.FileListTable.Stored);
  return client.FileListTable.Entries;
}

} // namespace

FileEntry *TUSBWQXEFS::GetFileList(const char *folder, uint32_t *count, uint32_t mode) {
  return RunListing(*this, WQX_CMD_REQ_GET_FILE_LIST, folder, count, mode & 0xFFFF);
}

FileEntry *TUSBWQXEFS::GetUIFileList(const char *folder, uint32_t *count, uint32_t mode) {
  return RunListing(*this, WQX_CMD_REQ_GET_UI_FILE_LIST, folder, count, mode & 0xFFFF);
}

} // namespace wqx
