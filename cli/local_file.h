// Files of this computer that a transfer reads or writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace wqxcli {

// The name a local path gives its copy: its last part as UTF-8 ("a/b/" gives
// "b"); empty for a path that names no entry of its own ("/", ".", "..").
std::string LocalName(const std::filesystem::path &path);

// The largest file the phone takes: its records carry sizes in 32 bits.
constexpr uint64_t kLargestPhoneFile = 0xFFFFFFFFu;

// Throws CliFailure "cannot put NAME: ..." when a file of `size` bytes is
// more than the phone takes.
void CheckPhoneFileSize(const std::string &name, uint64_t size);

// All of standard input, read as it comes. Throws CliFailure when it cannot
// be read, holds more than the phone takes, or Ctrl-C comes first (exit
// code 130; call it inside an InterruptScope).
std::vector<uint8_t> ReadStandardInput();

// Creates the file for writing in binary mode, failing (null, errno set)
// when the name exists, also as a link. The path may hold any characters the
// system takes. Blocks for the file system.
std::FILE *OpenNewFile(const std::filesystem::path &path);

// Opens an existing entry that is no regular file (a device, a FIFO) for
// writing in place, as cp does; null (errno set) when it cannot. Blocks
// until a FIFO has a reader.
std::FILE *OpenInPlace(const std::filesystem::path &path);

// Gives the open file the mode bits of the existing file `model` and, when
// the program runs as the system's administrator, its owner, so that a file
// replaced by a copy keeps both. False (errno set) when that fails.
bool TakeModeAndOwner(std::FILE *file, const std::filesystem::path &model);

// Where a write to `path` lands: the path itself, or for a symbolic link
// the entry it points to (followed through further links, as cp does; a
// link that points nowhere gives the path it names).
std::filesystem::path WriteTargetOf(const std::filesystem::path &path);

// The local file that receives the bytes of a get, as cp treats its
// target. A regular file (or a name that is free) is written as a new
// hidden file beside it, which Commit renames to the target; until then the
// target is untouched, and a file that is never committed is removed, so a
// transfer that fails or is stopped leaves no partial file behind. The copy
// keeps the mode (and, for the administrator, the owner) of the file it
// replaces; a new file gets the usual mode under the umask. A symbolic link
// is followed and the file it points to written so. A device or FIFO is
// written in place and never replaced.
class PartialFile {
public:
  explicit PartialFile(const std::filesystem::path &target);
  ~PartialFile();
  PartialFile(const PartialFile &) = delete;
  PartialFile &operator=(const PartialFile &) = delete;

  // Appends bytes; false (and an error text) once a write failed.
  bool Write(const uint8_t *data, size_t length);
  const std::string &Error() const { return error_; }

  // Closes the file and gives it the target's name; throws CliFailure when
  // that fails.
  void Commit();

  // The hidden file beside the target; empty when it is written in place.
  const std::filesystem::path &TempPath() const { return temp_; }

private:
  void OpenBeside();
  void Close();

  std::filesystem::path target_; // as the user named it, for messages
  std::filesystem::path written_; // the file that receives the bytes
  std::filesystem::path temp_;
  std::FILE *file_ = nullptr;
  std::string error_;
  bool committed_ = false;
};

} // namespace wqxcli
