// A write's check: the served file, read from disk after the write, against
// the bytes written. The file is removed before each write, so that a write
// that does nothing cannot pass on what an earlier one left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wqxbench {

class WriteCheck {
public:
  // For writes of data to the served file the phone names name.
  WriteCheck(const std::string &name, const std::vector<uint8_t> &data);

  // Before each write: removes the served file.
  void Begin() const;
  // Throws when the served file is not the data.
  void Verify() const;

private:
  std::string name_;
  std::string path_;
  const std::vector<uint8_t> &data_;
};

} // namespace wqxbench
