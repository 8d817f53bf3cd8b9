// A local file that a put sends, read piece by piece as the transfer asks
// for its bytes: the command holds one chunk at a time, whatever the file's
// size, and a file that someone else cuts shorter meanwhile fails the read
// with a message (it is neither mapped nor read whole).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace wqxcli {

class SourceFile {
public:
  // Opens the file and takes its size, reading nothing. Throws CliFailure
  // when it cannot be opened or is not a regular file. Blocks for the file
  // system.
  explicit SourceFile(const std::filesystem::path &path);
  ~SourceFile();
  SourceFile(const SourceFile &) = delete;
  SourceFile &operator=(const SourceFile &) = delete;

  // The size when the file was opened: what the put announces.
  uint64_t Size() const;

  // Reads exactly `length` bytes from `offset` into `buffer`. False, with
  // Error() saying why, when the file now ends before them or the read
  // fails. Blocks for the file system.
  bool ReadAt(uint64_t offset, uint8_t *buffer, uint32_t length);

  // "cannot read NAME: ..." after a failed ReadAt; else "".
  const std::string &Error() const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace wqxcli
