#include "ui/transfers.h"

#include "cli/cli_failure.h"
#include "cli/name_text.h"
#include "cli/phone_session.h"
#include "wqxefs.h"

#include <algorithm>

namespace wqxui {
namespace {

// The library's callbacks carry no context; the worker runs one transfer
// at a time, and this is it.
struct Running {
  std::string id;
  TransferBoard *board = nullptr;
  SpoolFile *spool = nullptr;     // an upload's file
  ByteChannel *channel = nullptr; // a download's consumer
  uint64_t size = 0;
  uint64_t delivered = 0;
};
Running running;

// How long the phone's write waits for the browser's next bytes.
constexpr std::chrono::milliseconds kUploadPatience{10000};

void WQXEFS_CALL OnWrite(int32_t kind, int32_t written, int32_t total) {
  // A cancel that came just before the write began is not seen by the
  // library's stop; the first progress call makes it count.
  if (running.board->Cancelled(running.id)) WQXEFS_WriteFileStop();
  if (kind == 1) running.board->Moved(static_cast<uint32_t>(written), static_cast<uint32_t>(total));
}

// The write's bytes, from the spool file as the upload fills it.
WQXBOOL WQXEFS_CALL OnSource(void *, uint32_t, uint8_t *buffer, uint32_t length) {
  if (running.board->Cancelled(running.id)) return 0;
  return running.spool->ReadNext(buffer, length, kUploadPatience) ? 1 : 0;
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

} // namespace

void SendSpooled(SpoolFile &spool, uint32_t size, const std::string &remote, const std::string &id,
                 TransferBoard &board) {
  board.Begin(id, "upload", remote, size);
  running = Running{id, &board, &spool, nullptr, size, 0};
  WQXEFS_SetWriteFileEvent(OnWrite);
  board.SetStop([] { WQXEFS_WriteFileStop(); });
  bool written = WQXEFSX_WriteFileFrom(remote.c_str(), size, OnSource, nullptr);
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
  // The read may wait in the channel for a slow browser, where the
  // library's stop does not reach it; closing the channel ends that wait
  // (and the download: the browser gets no more bytes).
  board.SetStop([&channel] {
    WQXEFS_ReadFileStop();
    channel.Close();
  });
  bool read = WQXEFS_ReadFile(remote.c_str());
  bool whole = read && running.delivered == size;
  board.End();
  WQXEFS_SetReadFileEvent(nullptr);
  running = Running{};
  channel.Finish(whole);
}

} // namespace wqxui
