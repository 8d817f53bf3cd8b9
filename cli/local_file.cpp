#include "cli/local_file.h"

#include "cli/cli_failure.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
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

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path &path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "rb"));
  if (!file) throw CliFailure("cannot read " + path.string() + ": " + ErrnoText());
  std::vector<uint8_t> content;
  uint8_t block[1 << 16];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
    if (content.size() + got > std::numeric_limits<uint32_t>::max()) {
      throw CliFailure("cannot send " + path.string() + ": the phone takes files of at most 4 GiB - 1 bytes");
    }
    content.insert(content.end(), block, block + got);
  }
  if (std::ferror(file.get())) throw CliFailure("cannot read " + path.string() + ": " + ErrnoText());
  return content;
}

// "x" makes fopen fail when the name exists, so the hidden name never
// follows a file or link that someone else put there.
PartialFile::PartialFile(const std::filesystem::path &target) : target_(target) {
  std::filesystem::path folder = target.parent_path();
  std::string hidden = "." + target.filename().string() + ".part-";
  for (int attempt = 0; attempt < kNameAttempts && file_ == nullptr; ++attempt) {
    temp_ = folder / (hidden + RandomSuffix());
    file_ = std::fopen(temp_.string().c_str(), "wbx");
    if (file_ == nullptr && errno != EEXIST) break;
  }
  if (file_ == nullptr) throw CliFailure("cannot create a file beside " + target.string() + ": " + ErrnoText());
}

PartialFile::~PartialFile() {
  Close();
  if (!committed_) {
    std::error_code ignored;
    std::filesystem::remove(temp_, ignored);
  }
}

bool PartialFile::Write(const uint8_t *data, size_t length) {
  if (!error_.empty()) return false;
  if (std::fwrite(data, 1, length, file_) != length) {
    error_ = "cannot write " + temp_.string() + ": " + ErrnoText();
    return false;
  }
  return true;
}

void PartialFile::Commit() {
  if (!error_.empty()) throw CliFailure(error_);
  int closed = std::fclose(file_);
  file_ = nullptr;
  if (closed != 0) throw CliFailure("cannot write " + temp_.string() + ": " + ErrnoText());
  std::error_code failure;
  std::filesystem::rename(temp_, target_, failure);
  if (failure) throw CliFailure("cannot rename " + temp_.string() + " to " + target_.string() + ": " + failure.message());
  committed_ = true;
}

void PartialFile::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

} // namespace wqxcli
