// The folder listing. The phone answers the request with the number of
// entries; after the go-ahead it streams that many 141-byte records as bare
// bytes, which pile up in RxBuffer. Once all have arrived the client files
// them into FileListTable through the mode filter.
#include "efs/usb_wqxefs.h"

#include "base/time_limits.h"
#include "base/host_call.h"
#include "base/trace.h"
#include "base/trace_texts.h"
#include "efs/out_argument.h"
#include "efs/progress_kind.h"
#include "efs/request_records.h"
#include "protocol/validators.h"

#include <algorithm>
#include <chrono>
#include <cstring>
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
int32_t FinalKind(uint16_t cmd) { return cmd == WQX_CMD_REQ_GET_UI_FILE_LIST ? kProgressRunning : kProgressEnd; }

// Files the stream into the table. All records are there. Each record is
// judged in the table's next free entry, which a record that is not kept
// leaves to the next one; the entries behind the last record kept are zero.
void FileListing(TFileListTable &table, const uint8_t *stream, std::string_view folder, uint32_t mode) {
  table.Stored = 0;
  const bool filed = mode == kModeCutFolder || mode == kModeAsSent;
  for (uint32_t i = 0; filed && i < table.FileCount && table.Stored < kFileListTableEntries; ++i) {
    FileEntry &entry = table.Entries[table.Stored];
    std::memcpy(&entry, stream + static_cast<size_t>(i) * kFileEntrySize, kFileEntrySize);
    if (NameOf(entry).size() == kFileEntryNameSize) entry.terminator = 0;
    if (mode == kModeCutFolder && !CutFolderText(entry, folder)) continue;
    ++table.Stored;
  }
  std::memset(table.Entries + table.Stored, 0, (kFileListTableEntries - table.Stored) * sizeof(FileEntry));
}

// One listing, from the request to the filing of its stream.
class TListing {
public:
  TListing(TUSBWQXEFS &client, uint16_t cmd) : client_(client), link_(client.Link), cmd_(cmd) {}

  FileEntry *Run(const char *folder, uint32_t *count, uint32_t mode);

private:
  bool Request(const char *folder);
  void AwaitStream(uint16_t total);
  bool AwaitWhole(uint32_t limitMs);
  bool File(const char *folder, uint16_t total, uint32_t mode);
  void Progress(int32_t kind, int32_t received, uint16_t total);

  TUSBWQXEFS &client_;
  TUSBLowThreadReal &link_;
  const uint16_t cmd_; // the request that names the variant
};

FileEntry *TListing::Run(const char *folder, uint32_t *count, uint32_t mode) {
  Trace(texts::kFileListBegins, folder ? folder : texts::kNullPathShown, mode, cmd_);
  client_.ActiveRcvCallBack = nullptr;
  if (!Request(folder)) return nullptr;
  const uint16_t total = client_.FileListTable.FileCount;
  Trace(texts::kFileListCount, total);
  if (total == 0) return nullptr;
  AwaitStream(total);
  if (!File(folder, total, mode)) return nullptr;
  StoreOut(count, static_cast<uint32_t>(total));
  Trace(texts::kFileListFinished, client_.FileListTable.Stored);
  return client_.FileListTable.Entries;
}

// The request: the phone answers with the number of records it will send.
bool TListing::Request(const char *folder) {
  FileEntry record;
  if (!FillPathRecord(record, folder)) {
    client_.LastError = EFS_ERR_INVALID_ARG;
    return false;
  }
  client_.SetCmd(cmd_);
  client_.AppendData(&record, kFileEntrySize);
  if (!client_.SendPacket(texts::kFileListRequest, kListRequestMs,
                          TValidator(CompareReqGetFileList, client_.FileListTable.FileCount), true)) {
    Trace(texts::kFileListRequestFailed, client_.LastError.load());
    return false;
  }
  return true;
}

// The go-ahead, then the wait until every record has arrived, the receive
// thread failed or the phone stayed silent for a whole wait; then the end of
// the stream is acknowledged while nothing went wrong. Without a progress
// callback nothing is done with part of the stream, so the receive thread
// sets evtRecv only once all of it is there, instead of after every chunk.
void TListing::AwaitStream(uint16_t total) {
  const uint32_t streamBytes = static_cast<uint32_t>(total) * kFileEntrySize; // at most 65,535 records
  const bool wholeOnly = client_.FileListEventCb == nullptr;
  const uint32_t limitMs = TimeLimit("WAIT FILE LIST DATA", kListWaitMs);
  // Bytes of the stream the receive thread had no memory for count as
  // arrived, so the whole stream is taken in before the listing fails.
  const uint32_t lostBefore = link_.RxLostBytes.load();
  link_.ReserveRx(streamBytes);
  link_.OnRecvEvent = &client_.evtRecv;
  if (wholeOnly) link_.SetRecvEventLength(streamBytes);
  client_.evtRecv.Reset();
  client_.SetCmd(WQX_CMD_TRANSFER_START);
  client_.PostPacket();
  // The phone made the records before it sent the count, so the stream
  // follows the go-ahead at once, even after a long wait for the count.
  client_.evtRecv.ExpectSoon();
  Progress(kProgressStart, 0, total);

  for (;;) {
    bool woken = wholeOnly ? AwaitWhole(limitMs) : client_.evtRecv.Wait(limitMs);
    uint32_t waiting = link_.RxLength();
    bool complete = uint64_t{waiting} + (link_.RxLostBytes.load() - lostBefore) >= streamBytes;
    if (complete) Progress(FinalKind(cmd_), total, total);
    else Progress(kProgressRunning, static_cast<int32_t>(waiting / kFileEntrySize), total);
    if (complete || link_.LastErrorKind != LinkErrorKind::None || !woken || !link_.IsOpen()) break;
  }

  if (wholeOnly) link_.SetRecvEventLength(0);
  if (!link_.IsOpen()) client_.LastError = EFS_ERR_DISCONNECTED;
  link_.OnRecvEvent = nullptr;
  if (client_.LastError == 0) {
    client_.SetCmd(WQX_CMD_TRANSFER_END);
    client_.PostPacket();
  }
  if (client_.LastError == 0 && link_.RxLostBytes.load() != lostBefore) client_.LastError = EFS_ERR_NOT_ENOUGH_MEMORY;
}

// The wait while the stream's chunks do not set evtRecv: until it is set
// (all of the stream is there, the receive thread failed or the link was
// closed), or until RxBuffer has not grown for limitMs, which it looks at
// every tenth of the limit and at least once a second. True when it was set.
bool TListing::AwaitWhole(uint32_t limitMs) {
  using Clock = std::chrono::steady_clock;
  const uint32_t sliceMs = std::clamp<uint32_t>(limitMs / 10, 1, 1000);
  uint32_t seen = link_.RxLength();
  Clock::time_point grew = Clock::now();
  while (Clock::now() - grew < std::chrono::milliseconds(limitMs)) {
    if (client_.evtRecv.Wait(sliceMs)) return true;
    if (uint32_t length = link_.RxLength(); length != seen) {
      seen = length;
      grew = Clock::now();
    }
  }
  return false;
}

// Files the stream into the table when all of it arrived and nothing went
// wrong; the table stays as it was otherwise.
bool TListing::File(const char *folder, uint16_t total, uint32_t mode) {
  const uint32_t streamBytes = static_cast<uint32_t>(total) * kFileEntrySize;
  return link_.ExamineRx([&](TReceivedBytes &rx) {
    if (client_.LastError != 0) return false;
    if (rx.Length() < streamBytes) {
      Trace(texts::kFileListBytesReceived, rx.Length(), streamBytes);
      client_.LastError = EFS_ERR_DISCONNECTED;
      return false;
    }
    FileListing(client_.FileListTable, rx.Data(), folder, mode);
    return true;
  });
}

void TListing::Progress(int32_t kind, int32_t received, uint16_t total) {
  if (GetFileListEvent cb = client_.FileListEventCb) CallHost(cb, kind, received, total);
}

} // namespace

FileEntry *TUSBWQXEFS::GetFileList(const char *folder, uint32_t *count, uint32_t mode) {
  return TListing(*this, WQX_CMD_REQ_GET_FILE_LIST).Run(folder, count, mode & 0xFFFF);
}

FileEntry *TUSBWQXEFS::GetUIFileList(const char *folder, uint32_t *count, uint32_t mode) {
  return TListing(*this, WQX_CMD_REQ_GET_UI_FILE_LIST).Run(folder, count, mode & 0xFFFF);
}

} // namespace wqx
