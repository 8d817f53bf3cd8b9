/*
 * Names and measures local files, reads standard input into memory, and stores received bytes
 * under a temporary name. A PartialFile is created open, filled by Write and ended by Commit,
 * which closes before it renames. The first write error is kept in error_: later writes are
 * refused and Commit throws it. Without a successful Commit the destructor removes the temporary
 * file.
 */
#include "cli/local_file.h"

#include "cli/byte_count_text.h"
#include "cli/cli_failure.h"
#include "cli/console.h"
#include "cli/interrupt.h"

#include <cerrno>
#include <cstring>
#include <random>

namespace wqxcli {
namespace {

constexpr int kNameAttempts = 16;

std::string ErrnoText() { return std::strerror(errno); }

std::string RandomSuffix() {
  static const char kDigits[] = "0123456789abcdef";
  std::random_device seed;
  std::string suffix;
  for (int i = 0; i < 12; ++i) suffix += kDigits[seed() % 16];
  return suffix;
}

} // namespace

std::string LocalName(const std::filesystem::path &path) {
  // Works on the text alone, without the disk: "a/b/../c/" becomes "a/c/", which has no filename,
  // so its parent "a/c" gives "c".
  std::filesystem::path normal = path.lexically_normal();
  if (!normal.has_filename()) normal = normal.parent_path();
  std::string name = normal.filename().u8string();
  return name == "." || name == ".." ? "" : name;
}

void CheckPhoneFileSize(const std::string &name, uint64_t size) {
  if (size <= kLargestPhoneFile) return;
  throw CliFailure("cannot put " + name + ": it holds " + BytesText(size) +
                   ", and the phone takes files of at most 4 GiB - 1 bytes");
}

std::vector<uint8_t> ReadStandardInput() {
  UseBinaryMode(stdin);
  std::vector<uint8_t> content;
  uint8_t block[1 << 16];
  for (;;) {
    long got = ReadAvailable(stdin, block, sizeof block);
    // Looked at before the result, because a read broken off by Ctrl-C could otherwise pass for
    // the end of the input or an error.
    if (Interrupted()) throw CliFailure("put -: stopped by the user before anything was sent", kExitInterrupted);
    if (got == 0) return content;
    if (got < 0) throw CliFailure("put -: cannot read standard input");
    // Checked before the block is appended, so the content does not grow past the limit.
    CheckPhoneFileSize("-", content.size() + static_cast<uint64_t>(got));
    content.insert(content.end(), block, block + got);
  }
}

// The hidden name is made anew until one is free: OpenNewFile never takes
// over a file or link that someone else put there.
PartialFile::PartialFile(const std::filesystem::path &target) : target_(target) {
  // The same folder as the target, so that the rename stays within one file system.
  std::filesystem::path folder = target.parent_path();
  std::string hidden = "." + target.filename().u8string() + ".part-";
  for (int attempt = 0; attempt < kNameAttempts && file_ == nullptr; ++attempt) {
    temp_ = folder / std::filesystem::u8path(hidden + RandomSuffix());
    file_ = OpenNewFile(temp_);
    // Only a taken name is worth another try; an error such as a missing folder would come back
    // each time.
    if (file_ == nullptr && errno != EEXIST) break;
  }
  if (file_ == nullptr) throw CliFailure("cannot create a file beside " + target.u8string() + ": " + ErrnoText());
}

PartialFile::~PartialFile() {
  // Closed first, since Windows does not remove a file that is open this way.
  Close();
  if (!committed_) {
    // The error code form is used because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove(temp_, ignored);
  }
}

bool PartialFile::Write(const uint8_t *data, size_t length) {
  if (!error_.empty()) return false;
  if (std::fwrite(data, 1, length, file_) != length) {
    error_ = "cannot write " + temp_.u8string() + ": " + ErrnoText();
    return false;
  }
  return true;
}

void PartialFile::Commit() {
  if (!error_.empty()) throw CliFailure(error_);
  // Closing writes out what is still buffered, so a full disk may show only here. The stream is
  // gone even on failure, hence file_ is cleared before the check and Close does not close it
  // twice.
  int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) throw CliFailure("cannot write " + temp_.u8string() + ": " + ErrnoText());
  std::error_code failure;
  std::filesystem::rename(temp_, target_, failure);
  if (failure) throw CliFailure("cannot rename " + temp_.u8string() + " to " + target_.u8string() + ": " + failure.message());
  committed_ = true;
}

void PartialFile::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

} // namespace wqxcli
