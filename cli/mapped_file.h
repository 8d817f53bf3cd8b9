// A local file mapped into memory for reading, so that a write to the phone
// goes straight from the file (the mount sends its local copies so; put reads
// its file a chunk at a time, see SourceFile): nothing is read before the
// transfer needs it, and the pages already sent leave the process's memory
// again. POSIX only: the mount, which uses it, is built for Linux alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace wqxcli {

class MappedFile {
public:
  // Opens the file and takes its size, reading and mapping nothing. Throws
  // CliFailure when it cannot be opened or is not a regular file. Blocks
  // for the file system.
  explicit MappedFile(const std::filesystem::path &path);
  ~MappedFile();
  MappedFile(const MappedFile &) = delete;
  MappedFile &operator=(const MappedFile &) = delete;

  uint64_t Size() const;

  // Maps the whole file for reading and returns its first byte (null for
  // an empty file). Throws CliFailure when the system cannot map it. Call
  // once. A file cut shorter by someone else while it is mapped ends the
  // process when the missing bytes are touched.
  const uint8_t *Map();

  // Lets the system drop the mapped bytes before `upTo` from the process's
  // memory; they are read again from the file if touched. Never fails;
  // does not block on the file.
  void Release(uint64_t upTo);

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace wqxcli
