#include "cli/file_transfer.h"

#include "cli/byte_count_text.h"
#include "cli/transfer_watch.h"
#include "wqxefs.h"

#include <algorithm>

namespace wqxcli {

// The library's callbacks carry no context, so the one running transfer is
// reached through this pointer.
struct TransferCallbacks {
  static FileTransfers *active;

  static void WQXEFS_CALL OnRead(int32_t kind, int32_t, int32_t fileSize, const uint8_t *data, int32_t length) {
    FileTransfers &run = *active;
    // A size of 2 GiB or more arrives as a negative number; widened directly, -1 would become a
    // huge 64-bit value, but through uint32_t it is 4294967295.
    if (kind == 0) run.Started(static_cast<uint32_t>(fileSize));
    if (kind != 1 || length <= 0) return;
    // A phone may send more than the size it announced; the file gets the
    // announced size.
    uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(length), run.announced_ - run.current_);
    // With 100 bytes announced and 90 taken, a block of 20 gives a take of 10 and later blocks
    // give 0, so current_ stops at announced_ and the subtraction does not wrap.
    if (!(*run.sink_)(data, take)) WQXEFS_ReadFileStop();
    run.Moved(run.current_ + take);
  }

  static void WQXEFS_CALL OnWrite(int32_t kind, int32_t written, int32_t total) {
    FileTransfers &run = *active;
    if (kind == 0) run.Started(static_cast<uint32_t>(total));
    if (kind != 1) return;
    run.Moved(static_cast<uint32_t>(written));
  }

  static WQXBOOL WQXEFS_CALL OnSource(void *context, uint32_t offset, uint8_t *buffer, uint32_t length) {
    return (*static_cast<const ChunkSource *>(context))(offset, buffer, length) ? 1 : 0;
  }
};

FileTransfers *TransferCallbacks::active = nullptr;

FileTransfers::FileTransfers(ProgressCounts total) : bar_(stderr), total_(total) {
  if (total_.files > 0) bar_.Start(total_);
  TransferCallbacks::active = this;
  WQXEFS_SetReadFileEvent(TransferCallbacks::OnRead);
  WQXEFS_SetWriteFileEvent(TransferCallbacks::OnWrite);
}

FileTransfers::~FileTransfers() {
  // The callbacks go before `active` is cleared, since they dereference it unchecked.
  WQXEFS_SetReadFileEvent(nullptr);
  WQXEFS_SetWriteFileEvent(nullptr);
  TransferCallbacks::active = nullptr;
}

bool FileTransfers::Send(const std::string &remote, uint32_t size, const ChunkSource &source) {
  current_ = 0;
  bool written;
  {
    TransferWatch watch(WQXEFS_WriteFileStop, [this] { bar_.Tick(); });
    written = WQXEFSX_WriteFileFrom(remote.c_str(), size, TransferCallbacks::OnSource,
                                    const_cast<ChunkSource *>(&source));
  }
  if (written) Completed(size);
  return written;
}

bool FileTransfers::Receive(const std::string &remote, const ByteSink &sink) {
  sink_ = &sink;
  current_ = 0;
  announced_ = 0;
  bool read;
  {
    TransferWatch watch(WQXEFS_ReadFileStop, [this] { bar_.Tick(); });
    read = WQXEFS_ReadFile(remote.c_str());
  }
  sink_ = nullptr;
  if (read) Completed(current_);
  return read;
}

void FileTransfers::Finish() { bar_.Finish(done_); }

std::string FileTransfers::StopText() const {
  if (total_.files == 0) return "after " + BytesText(current_) + " of " + BytesText(total_.bytes);
  return "after " + std::to_string(done_.files) + " of " + std::to_string(total_.files) + " files (" +
         BytesText(done_.bytes + current_) + " of " + BytesText(total_.bytes) + ")";
}

std::string FileTransfers::SummaryText(const std::string &moved) const {
  uint32_t files = done_.files;
  return std::to_string(files) + (files == 1 ? " file " : " files ") + moved + " (" + BytesText(done_.bytes) + "), " +
         std::to_string(total_.skipped) + " skipped as already there";
}

// One file on its own learns its size here.
void FileTransfers::Started(uint64_t size) {
  announced_ = size;
  if (total_.files > 0) return;
  total_.bytes = size;
  bar_.Start(total_);
}

void FileTransfers::Moved(uint64_t bytesOfFile) {
  current_ = bytesOfFile;
  bar_.Update({done_.bytes + current_, done_.files});
}

void FileTransfers::Completed(uint64_t size) {
  done_.bytes += size;
  if (total_.files > 0) ++done_.files;
  current_ = 0;
  bar_.Update(done_);
}

} // namespace wqxcli
