// The folder listing. The phone answers the request with the number of
// entries; after the go-ahead it streams that many 141-byte records as bare
// bytes, which pile up in RxBuffer. Once all have arrived the client files
// them through the mode filter: into FileListTable for the two original
// listings, into a table sized to the count for ListFolder.
#include "efs/usb_wqxefs.h"

#include "base/deadline.h"
#include "base/time_limits.h"
#include "base/host_call.h"
#include "base/trace.h"
#include "base/trace_texts.h"
#include "efs/out_argument.h"
#include "efs/progress_kind.h"
#include "efs/request_records.h"
#include "protocol/validators.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace wqx {
namespace {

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

// Files the stream of count records into entries, which has room for
// capacity of them, and returns how many it kept. Each record is judged in
// the next free entry, which a record that is not kept leaves to the next
// one; the entries behind the last record kept are zero.
uint32_t FileListing(FileEntry *entries, uint32_t capacity, const uint8_t *stream, uint32_t count,
                     std::string_view folder, uint32_t mode) {
  uint32_t stored = 0;
  const bool filed = mode == kModeCutFolder || mode == kModeAsSent;
  for (uint32_t i = 0; filed && i < count && stored < capacity; ++i) {
    FileEntry &entry = entries[stored];
    std::memcpy(&entry, stream + static_cast<size_t>(i) * kFileEntrySize, kFileEntrySize);
    if (NameOf(entry).size() == kFileEntryNameSize) entry.terminator = 0;
    if (mode == kModeCutFolder && !CutFolderText(entry, folder)) continue;
    ++stored;
  }
  std::memset(entries + stored, 0, static_cast<size_t>(capacity - stored) * sizeof(FileEntry));
  return stored;
}

// One listing, from the request to the end of its stream. The phone's count
// goes to the variable the listing is given.
class TListing {
public:
  TListing(TUSBWQXEFS &client, uint16_t cmd, uint16_t &total)
      : client_(client), link_(client.Link), cmd_(cmd), total_(total) {}

  // The request and, for a folder that is not empty, the stream. True when
  // every record is there (or there are none) and nothing went wrong.
  bool Receive(const char *folder, uint32_t mode);
  // Files the records into entries (room for capacity) and returns how many
  // it kept. Only after a Receive that returned true.
  uint32_t File(const char *folder, uint32_t mode, FileEntry *entries, uint32_t capacity);

private:
  bool Request(const char *folder);
  void AwaitStream();
  bool GoAhead();
  void TakeIn(uint32_t lostBefore);
  bool AwaitWake(uint32_t limitMs);
  void Progress(int32_t kind, int32_t received);
  uint32_t StreamBytes() const { return static_cast<uint32_t>(total_) * kFileEntrySize; } // at most 65,535 records

  TUSBWQXEFS &client_;
  TUSBLowThreadReal &link_;
  const uint16_t cmd_; // the request that names the variant
  uint16_t &total_;    // the phone's count
};

bool TListing::Receive(const char *folder, uint32_t mode) {
  Trace(texts::kFileListBegins, folder ? folder : texts::kNullPathShown, mode, cmd_);
  client_.ActiveRcvCallBack = nullptr;
  if (!Request(folder)) return false;
  Trace(texts::kFileListCount, total_);
  if (total_ == 0) return true;
  AwaitStream();
  if (client_.LastError != 0) return false;
  if (link_.RxLength() < StreamBytes()) {
    Trace(texts::kFileListBytesReceived, link_.RxLength(), StreamBytes());
    client_.LastError = EFS_ERR_DISCONNECTED;
    return false;
  }
  return true;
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
  if (!client_.SendPacket(limits::kFileList, TValidator(CompareReqGetFileList, total_), true)) {
    Trace(texts::kFileListRequestFailed, client_.LastError.load());
    return false;
  }
  return true;
}

// While it lives, the receive thread sets the listing's event after every
// chunk, or, given a whole length, only once RxBuffer holds that many bytes
// (a failure of the receive thread and Close set it whatever the length).
class TStreamWake {
public:
  TStreamWake(TUSBLowThreadReal &link, TEvent &event, uint32_t wholeLength)
      : link_(link), whole_(wholeLength != 0) {
    link_.OnRecvEvent = &event;
    if (whole_) link_.SetRecvEventLength(wholeLength);
  }
  ~TStreamWake() {
    if (whole_) link_.SetRecvEventLength(0);
    link_.OnRecvEvent = nullptr;
  }
  TStreamWake(const TStreamWake &) = delete;
  TStreamWake &operator=(const TStreamWake &) = delete;

private:
  TUSBLowThreadReal &link_;
  const bool whole_;
};

// The go-ahead, then the wait until every record has arrived, the receive
// thread failed or the phone stayed silent for a whole wait; then the end of
// the stream is acknowledged while nothing went wrong. Without a progress
// callback nothing is done with part of the stream, so the receive thread
// sets evtRecv only once all of it is there, instead of after every chunk.
void TListing::AwaitStream() {
  const uint32_t streamBytes = StreamBytes();
  // Bytes of the stream the receive thread had no memory for count as
  // arrived, so the whole stream is taken in before the listing fails.
  const uint32_t lostBefore = link_.RxLostBytes.load();
  link_.ReserveRx(streamBytes);
  {
    TStreamWake wake(link_, client_.evtRecv, client_.FileListEventCb == nullptr ? streamBytes : 0);
    if (!GoAhead()) return;
    TakeIn(lostBefore);
    if (!link_.IsOpen()) client_.LastError = EFS_ERR_DISCONNECTED;
  }
  if (client_.LastError == 0) {
    client_.SetCmd(WQX_CMD_TRANSFER_END);
    client_.PostPacket();
  }
  if (client_.LastError == 0 && link_.RxLostBytes.load() != lostBefore) client_.LastError = EFS_ERR_NOT_ENOUGH_MEMORY;
}

// A link that failed since the count answer came set evtRecv once, and the
// reset here took that signal: the link is looked at after it, so such a
// listing ends at once (false) instead of waiting for a stream.
bool TListing::GoAhead() {
  client_.evtRecv.Reset();
  if (!link_.IsOpen()) {
    client_.LastError = EFS_ERR_DISCONNECTED;
    return false;
  }
  client_.SetCmd(WQX_CMD_TRANSFER_START);
  client_.PostPacket();
  // The phone made the records before it sent the count, so the stream
  // follows the go-ahead at once, even after a long wait for the count.
  client_.evtRecv.ExpectSoon();
  Progress(kProgressStart, 0);
  return true;
}

// Takes in the stream, reporting each wake, until it is complete, the
// receive thread failed, the link closed or the phone stayed silent.
void TListing::TakeIn(uint32_t lostBefore) {
  const uint32_t streamBytes = StreamBytes();
  const uint32_t limitMs = TimeLimit(limits::kListData);
  for (;;) {
    bool woken = AwaitWake(limitMs);
    uint32_t waiting = link_.RxLength();
    bool complete = uint64_t{waiting} + (link_.RxLostBytes.load() - lostBefore) >= streamBytes;
    if (complete) Progress(FinalKind(cmd_), total_);
    else Progress(kProgressRunning, static_cast<int32_t>(waiting / kFileEntrySize));
    if (complete || link_.FailureKind != LinkErrorKind::None || !woken || !link_.IsOpen()) break;
  }
}

// The one silence rule: the wait ends when evtRecv is set (true), or once
// RxBuffer has not grown for limitMs (false), which it looks at every tenth
// of the limit and at least once a second. Chunks that do not set evtRecv
// (a listing that wakes only for the whole stream) so still count as speech.
bool TListing::AwaitWake(uint32_t limitMs) {
  const uint32_t sliceMs = std::clamp<uint32_t>(limitMs / 10, 1, 1000);
  uint32_t seen = link_.RxLength();
  TDeadline silence(limitMs);
  for (uint32_t left = limitMs; left > 0; left = silence.MsLeft()) {
    if (client_.evtRecv.Wait(std::min(sliceMs, left))) return true;
    if (uint32_t length = link_.RxLength(); length != seen) {
      seen = length;
      silence = TDeadline(limitMs);
    }
  }
  return false;
}

// The records are read in place: RxBuffer holds the whole stream until the
// next request empties it.
uint32_t TListing::File(const char *folder, uint32_t mode, FileEntry *entries, uint32_t capacity) {
  return link_.ExamineRx(
      [&](TReceivedBytes &rx) { return FileListing(entries, capacity, rx.Data(), total_, folder, mode); });
}

void TListing::Progress(int32_t kind, int32_t received) {
  if (GetFileListEvent cb = client_.FileListEventCb) CallHost(cb, kind, received, static_cast<int32_t>(total_));
}

// The original listings: at most the table's 1024 entries kept, null for an
// empty folder, the table as it was after a failure.
FileEntry *ListIntoTable(TUSBWQXEFS &client, uint16_t cmd, const char *folder, uint32_t *count, uint32_t mode) {
  TFileListTable &table = client.FileListTable;
  TListing listing(client, cmd, table.FileCount);
  if (!listing.Receive(folder, mode) || table.FileCount == 0) return nullptr;
  table.Stored = static_cast<uint16_t>(listing.File(folder, mode, table.Entries, kFileListTableEntries));
  StoreOut(count, static_cast<uint32_t>(table.FileCount));
  Trace(texts::kFileListFinished, table.Stored);
  return table.Entries;
}

} // namespace

FileEntry *TUSBWQXEFS::GetFileList(const char *folder, uint32_t *count, uint32_t mode) {
  return ListIntoTable(*this, WQX_CMD_REQ_GET_FILE_LIST, folder, count, mode & 0xFFFF);
}

FileEntry *TUSBWQXEFS::GetUIFileList(const char *folder, uint32_t *count, uint32_t mode) {
  return ListIntoTable(*this, WQX_CMD_REQ_GET_UI_FILE_LIST, folder, count, mode & 0xFFFF);
}

// Every record the phone sent, in a table of the library sized to the
// count. The table is had once the stream is complete, so a listing that
// fails for want of memory has ended its stream on the wire as any other;
// the earlier table stays until a listing has filed a new one. A table with
// room for the count and at most twice its size is filled again in place:
// listing a folder again touches no new memory.
FileEntry *TUSBWQXEFS::ListFolder(const char *folder, uint32_t list, uint32_t mode, uint32_t *count,
                                  uint32_t *kept) {
  if (list != WQXEFSX_LIST_FILES && list != WQXEFSX_LIST_UI) {
    LastError = EFS_ERR_INVALID_ARG;
    return nullptr;
  }
  mode &= 0xFFFF;
  uint16_t total = 0;
  TListing listing(*this, list == WQXEFSX_LIST_UI ? WQX_CMD_REQ_GET_UI_FILE_LIST : WQX_CMD_REQ_GET_FILE_LIST, total);
  if (!listing.Receive(folder, mode)) return nullptr;
  const uint32_t capacity = std::max<uint32_t>(total, 1); // an empty table has an address too
  if (!FolderTable || FolderTableRoom < capacity || FolderTableRoom / 2 > capacity) {
    std::unique_ptr<FileEntry[]> table(new (std::nothrow) FileEntry[capacity]);
    if (!table) {
      Trace(texts::kFolderTableNoMemory, capacity);
      LastError = EFS_ERR_NOT_ENOUGH_MEMORY;
      return nullptr;
    }
    FolderTable = std::move(table);
    FolderTableRoom = capacity;
  }
  const uint32_t stored = listing.File(folder, mode, FolderTable.get(), capacity);
  StoreOut(count, static_cast<uint32_t>(total));
  StoreOut(kept, stored);
  Trace(texts::kFileListFinished, stored);
  return FolderTable.get();
}

} // namespace wqx
