#include "ui/transfers.h"

#include "cli/cli_failure.h"
#include "cli/local_file.h"
#include "cli/mapped_file.h"
#include "cli/name_text.h"
#include "cli/phone_session.h"
#include "wqxefs.h"

#include <algorithm>
#include <atomic>

namespace wqxui {
namespace {

// The library's callbacks carry no context; the worker runs one transfer
// at a time, and this is it.
struct Running {
  std::string id;
  TransferBoard *board = nullptr;
  wqxcli::MappedFile *mapped = nullptr; // an upload's file
  ByteChannel *channel = nullptr;       // a download's consumer
  uint64_t size = 0;
  uint64_t delivered = 0;
};
Running running;

void WQXEFS_CALL OnWrite(int32_t kind, int32_t written, int32_t total) {
  // A cancel that came just before the write began is not seen by the
  // library's stop; the first progress call makes it count.
  if (running.board->Cancelled(running.id)) WQXEFS_WriteFileStop();
  if (kind != 1) return;
  uint64_t done = static_cast<uint32_t>(written);
  running.board->Moved(done, static_cast<uint32_t>(total));
  // The pages already sent leave the process's memory.
  running.mapped->Release(done);
}

void WQXEFS_CALL OnRead(int32_t kind, int32_t, int32_t, const uint8_t *data, int32_t length) {
  if (running.board->Cancelled(running.id)) WQXEFS_ReadFileStop();
  if (kind != 1 || length <= 0) return;
  // A phone may send more than its folder listed; the download has the
  // listed size, announced to the browser before the first byte.
  uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(length), running.size - running.delivered);
  if (take > 0 && !running.channel->Push(data, take)) WQXEFS_ReadFileStop();
  running.delivered += take;
  running.board->Moved(running.delivered, running.size);
}

std::atomic<unsigned> spoolNumber{0};

} // namespace

SpoolFile::SpoolFile(const std::filesystem::path &folder) {
  path_ = folder / ("upload-" + std::to_string(++spoolNumber));
  file_ = wqxcli::OpenNewFile(path_);
  if (file_ == nullptr) throw wqxcli::CliFailure("cannot make a temporary file in " + folder.u8string());
}

SpoolFile::~SpoolFile() {
  Close();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

bool SpoolFile::Write(const char *data, size_t length) {
  return file_ != nullptr && std::fwrite(data, 1, length, file_) == length;
}

bool SpoolFile::Close() {
  if (file_ == nullptr) return true;
  bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return closed;
}

void SendSpooled(const std::filesystem::path &spool, const std::string &remote, const std::string &id,
                 TransferBoard &board) {
  wqxcli::MappedFile file(spool);
  uint64_t size = file.Size();
  wqxcli::CheckPhoneFileSize(wqxcli::EscapedName(remote), size);
  const uint8_t *data = file.Map();
  board.Begin(id, "upload", remote, size);
  running = Running{id, &board, &file, nullptr, size, 0};
  WQXEFS_SetWriteFileEvent(OnWrite);
  board.SetStop(WQXEFS_WriteFileStop);
  bool written = WQXEFS_WriteFile(remote.c_str(), data, static_cast<uint32_t>(size));
  board.End();
  WQXEFS_SetWriteFileEvent(nullptr);
  running = Running{};
  if (!written) wqxcli::FailTransfer("cannot write " + wqxcli::EscapedName(remote));
}

void ReadIntoChannel(const std::string &remote, uint64_t size, const std::string &id, ByteChannel &channel,
                     TransferBoard &board) {
  board.Begin(id, "download", remote, size);
  running = Running{id, &board, nullptr, &channel, size, 0};
  WQXEFS_SetReadFileEvent(OnRead);
  board.SetStop(WQXEFS_ReadFileStop);
  bool read = WQXEFS_ReadFile(remote.c_str());
  bool whole = read && running.delivered == size;
  board.End();
  WQXEFS_SetReadFileEvent(nullptr);
  running = Running{};
  channel.Finish(whole);
}

} // namespace wqxui
