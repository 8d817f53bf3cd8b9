// Files moving between the browser and the phone, streamed both ways so
// that memory stays small whatever a file's size.
//
// Up: the browser's bytes go to a temporary file as they arrive; once the
// whole file is there, one library write sends it from the file mapped
// into memory. Down: the library's read callback hands the bytes to a
// bounded channel, and the server sends them on as the browser takes them.
#pragma once

#include "ui/byte_channel.h"
#include "ui/transfer_board.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace wqxui {

// A file in the server's own temporary folder that receives an upload and
// is removed when it goes away.
class SpoolFile {
public:
  // Throws CliFailure when the file cannot be made.
  explicit SpoolFile(const std::filesystem::path &folder);
  ~SpoolFile();
  SpoolFile(const SpoolFile &) = delete;
  SpoolFile &operator=(const SpoolFile &) = delete;

  // Appends bytes; false when the disk refuses them.
  bool Write(const char *data, size_t length);
  // Closes the file for writing; false when its last bytes did not reach it.
  bool Close();
  const std::filesystem::path &Path() const { return path_; }

private:
  std::filesystem::path path_;
  std::FILE *file_ = nullptr;
};

// On the worker: writes the spooled file to `remote` on the phone with one
// library write from the file mapped, showing its progress on the board
// under `id`; a cancel of `id` stops it. Throws CliFailure when the write
// fails or is stopped.
void SendSpooled(const std::filesystem::path &spool, const std::string &remote, const std::string &id,
                 TransferBoard &board);

// On the worker: reads `remote` from the phone into the channel, at most
// `size` bytes (the size its folder lists); ends the channel whole or not.
// The read stops when the channel's consumer goes away or `id` is
// cancelled.
void ReadIntoChannel(const std::string &remote, uint64_t size, const std::string &id, ByteChannel &channel,
                     TransferBoard &board);

} // namespace wqxui
