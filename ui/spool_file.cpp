#include "ui/spool_file.h"

#include "cli/cli_failure.h"
#include "cli/local_file.h"

#include <atomic>
#include <string>

namespace wqxui {
namespace {

std::atomic<unsigned> spoolNumber{0};
// The server hands the body over in small pieces; the reader is woken for
// large ones.
constexpr size_t kPublishEvery = 1u << 20;

} // namespace

SpoolFile::SpoolFile(const std::filesystem::path &folder) {
  path_ = folder / ("upload-" + std::to_string(++spoolNumber));
  writer_ = wqxcli::OpenNewFile(path_);
  if (writer_ == nullptr) throw wqxcli::CliFailure("cannot make a temporary file in " + folder.u8string());
  // The server's pieces go to the disk as they come, one write each, from
  // where the server holds them.
  std::setvbuf(writer_, nullptr, _IONBF, 0);
  // No read-ahead past what the writer has published.
  reader_.rdbuf()->pubsetbuf(nullptr, 0);
  reader_.open(path_, std::ios::binary);
  if (!reader_) {
    std::fclose(writer_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    throw wqxcli::CliFailure("cannot read the temporary file " + path_.u8string());
  }
}

SpoolFile::~SpoolFile() {
  Finish(false);
  reader_.close();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

bool SpoolFile::Append(const char *data, size_t length) {
  if (writer_ == nullptr || std::fwrite(data, 1, length, writer_) != length) return false;
  uint64_t before = appended_;
  appended_ += length;
  return appended_ / kPublishEvery == before / kPublishEvery || Publish();
}

bool SpoolFile::Finish(bool whole) {
  bool flushed = writer_ == nullptr || Publish();
  if (writer_ != nullptr && std::fclose(writer_) != 0) flushed = false;
  writer_ = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!finished_) {
    finished_ = true;
    whole_ = whole && flushed;
  }
  grew_.notify_all();
  return flushed;
}

// Flushes what was appended and lets the reader have it.
bool SpoolFile::Publish() {
  if (std::fflush(writer_) != 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  onDisk_ = appended_;
  grew_.notify_all();
  return true;
}

bool SpoolFile::ReadNext(uint8_t *buffer, size_t length, std::chrono::milliseconds patience) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    uint64_t seen = onDisk_;
    while (onDisk_ < read_ + length && !finished_) {
      if (grew_.wait_for(lock, patience) == std::cv_status::timeout && onDisk_ == seen) return false;
      seen = onDisk_;
    }
    // An upload cut short never reaches the phone whole.
    if ((finished_ && !whole_) || onDisk_ < read_ + length) return false;
  }
  reader_.clear();
  reader_.read(reinterpret_cast<char *>(buffer), static_cast<std::streamsize>(length));
  if (static_cast<size_t>(reader_.gcount()) != length) return false;
  read_ += length;
  return true;
}

} // namespace wqxui
