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

std::filesystem::path WriteTargetOf(const std::filesystem::path &path) {
  namespace fs = std::filesystem;
  // As many links as the system itself follows before it gives up.
  constexpr int kMostLinks = 40;
  fs::path at = path;
  std::error_code failure;
  for (int links = 0; links < kMostLinks && fs::is_symlink(fs::symlink_status(at, failure)); ++links) {
    fs::path next = fs::read_symlink(at, failure);
    if (failure) break;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return at;
}

PartialFile::PartialFile(const std::filesystem::path &target) : target_(target), written_(WriteTargetOf(target)) {
  std::error_code failure;
  std::filesystem::file_status status = std::filesystem::status(written_, failure);
  if (std::filesystem::is_directory(status)) throw CliFailure("cannot write " + target_.u8string() + ": it is a folder");
  if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) {
    OpenBeside();
    return;
  }
  file_ = OpenInPlace(written_);
  if (file_ == nullptr) throw CliFailure("cannot write " + target_.u8string() + ": " + ErrnoText());
}

// The hidden name is made anew until one is free: OpenNewFile never takes
// over a file or link that someone else put there.
void PartialFile::OpenBeside() {
  std::filesystem::path folder = written_.parent_path();
  std::string hidden = "." + written_.filename().u8string() + ".part-";
  for (int attempt = 0; attempt < kNameAttempts && file_ == nullptr; ++attempt) {
    temp_ = folder / std::filesystem::u8path(hidden + RandomSuffix());
    file_ = OpenNewFile(temp_);
    if (file_ == nullptr && errno != EEXIST) break;
  }
  if (file_ == nullptr) throw CliFailure("cannot create a file beside " + target_.u8string() + ": " + ErrnoText());
}

PartialFile::~PartialFile() {
  Close();
  if (!committed_ && !temp_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temp_, ignored);
  }
}

bool PartialFile::Write(const uint8_t *data, size_t length) {
  if (!error_.empty()) return false;
  if (std::fwrite(data, 1, length, file_) != length) {
    error_ = "cannot write " + target_.u8string() + ": " + ErrnoText();
    return false;
  }
  return true;
}

void PartialFile::Commit() {
  if (!error_.empty()) throw CliFailure(error_);
  std::error_code failure;
  // The mode is taken at the last moment, so a change made meanwhile counts.
  bool replaces = !temp_.empty() && std::filesystem::is_regular_file(written_, failure);
  if (replaces && !TakeModeAndOwner(file_, written_)) {
    throw CliFailure("cannot give the copy the mode of " + target_.u8string() + ": " + ErrnoText());
  }
  int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) throw CliFailure("cannot write " + target_.u8string() + ": " + ErrnoText());
  std::error_code renamed;
  if (!temp_.empty()) std::filesystem::rename(temp_, written_, renamed);
  if (renamed) throw CliFailure("cannot replace " + target_.u8string() + ": " + renamed.message());
  committed_ = true;
}

void PartialFile::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

} // namespace wqxcli
