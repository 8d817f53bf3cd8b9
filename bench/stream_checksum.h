// A checksum of a byte stream that does not depend on how the stream was cut
// into pieces, and that sees the order of the bytes: four lanes of a
// polynomial over 64-bit words, fast enough to run in a read's callback at
// memory speed. Not a defence against a chosen collision; it catches lost,
// repeated, reordered and altered bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wqxbench {

class StreamChecksum {
public:
  // Adds the next count bytes of the stream.
  void Add(const uint8_t *data, size_t count);
  // The checksum of everything added so far (the length included).
  uint64_t Value() const;
  uint64_t Length() const { return length_; }

private:
  static constexpr size_t kGroup = 32; // four words, one per lane
  void AddGroup(const uint8_t *group);

  uint64_t lanes_[4] = {1, 2, 3, 4};
  uint8_t pending_[kGroup] = {};
  size_t pendingLength_ = 0;
  uint64_t length_ = 0;
};

// The checksum of the file at path, read from disk. Throws when it cannot be
// read.
uint64_t ChecksumOfFile(const std::string &path);

} // namespace wqxbench
