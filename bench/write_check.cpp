/*
 * Checks a write against the disk: Begin clears the served file, the caller writes, and Verify
 * compares first the size and then the content in blocks, throwing at the first difference.
 */
#include "bench/write_check.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bench/bench_phone.h"

namespace wqxbench {

// Only a reference to data is kept, so the vector must outlive the check.
WriteCheck::WriteCheck(const std::string &name, const std::vector<uint8_t> &data)
    : name_(name), path_(ServedPath(name)), data_(data) {}

void WriteCheck::Begin() const {
  std::error_code failed;
  // A file that is not there sets no error, so the first write needs no special case.
  std::filesystem::remove(path_, failed);
  if (failed) throw std::runtime_error("cannot remove " + path_ + ": " + failed.message());
}

void WriteCheck::Verify() const {
  std::string what = "write of " + name_ + ": ";
  std::error_code failed;
  uint64_t size = std::filesystem::file_size(path_, failed);
  if (failed) throw std::runtime_error(what + "the served file is missing");
  // The loop below reads no further than data_.size(), so only this comparison notices surplus
  // bytes at the end.
  if (size != data_.size())
    throw std::runtime_error(what + "the served file holds " + std::to_string(size) + " of " +
                             std::to_string(data_.size()) + " bytes");
  std::ifstream in(path_, std::ios::binary);
  std::vector<char> block(1 << 20);
  for (size_t at = 0; at < data_.size();) {
    size_t n = std::min(block.size(), data_.size() - at);
    if (!in.read(block.data(), static_cast<std::streamsize>(n)))
      throw std::runtime_error(what + "cannot read the served file");
    if (std::memcmp(block.data(), data_.data() + at, n) != 0)
      throw std::runtime_error(what + "the served file differs in the MiB at " + std::to_string(at));
    at += n;
  }
}

} // namespace wqxbench
