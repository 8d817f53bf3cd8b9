// A file in the server's own temporary folder that receives an upload as
// it arrives, while the phone's write reads it from the start: one thread
// appends, another reads what is on disk already, waiting for more. It is
// removed when it goes away.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace wqxui {

class SpoolFile {
public:
  // Throws CliFailure when the file cannot be made.
  explicit SpoolFile(const std::filesystem::path &folder);
  ~SpoolFile();
  SpoolFile(const SpoolFile &) = delete;
  SpoolFile &operator=(const SpoolFile &) = delete;

  // Writer: appends bytes; false when the disk refuses them.
  bool Append(const char *data, size_t length);
  // Writer: no more bytes will come; `whole` tells whether all came. False
  // when the last bytes did not reach the disk.
  bool Finish(bool whole);

  // Reader: the next `length` bytes, in the order of the file, once they are
  // on disk. False when the writer finished without them, a read failed, or
  // no byte came for `patience`.
  bool ReadNext(uint8_t *buffer, size_t length, std::chrono::milliseconds patience);

  const std::filesystem::path &Path() const { return path_; }

private:
  bool Publish();

  std::filesystem::path path_;
  std::FILE *writer_ = nullptr;
  std::ifstream reader_; // opened by path, so any name the system takes
  uint64_t appended_ = 0; // writer's own count
  std::mutex mutex_;
  std::condition_variable grew_;
  uint64_t onDisk_ = 0; // bytes the reader may take
  bool finished_ = false;
  bool whole_ = false;
  uint64_t read_ = 0; // reader's own count
};

} // namespace wqxui
