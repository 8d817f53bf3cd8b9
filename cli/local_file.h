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

// A new hidden file beside `target` that receives the bytes of a transfer.
// Commit renames it to `target`; until then `target` is untouched, and a
// file that is never committed is removed. So a transfer that fails or is
// stopped leaves no partial file behind.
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

  const std::filesystem::path &TempPath() const { return temp_; }

private:
  void Close();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::FILE *file_ = nullptr;
  std::string error_;
  bool committed_ = false;
};

} // namespace wqxcli
