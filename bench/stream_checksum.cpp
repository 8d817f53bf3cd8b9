/*
 * Hashes a stream in 32-byte groups, each of whose four words feeds its own lane. Add carries an
 * incomplete group over to the next call, so the cuts between calls leave no trace. Value folds
 * the length and the lanes into one word, and ChecksumOfFile sends a file through the same path in
 * 1 MiB blocks.
 */
#include "bench/stream_checksum.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace wqxbench {
namespace {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull; // odd: every word counts

uint64_t WordAt(const uint8_t *bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The finaliser of splitmix64: every input bit reaches every output bit.
uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

} // namespace

void StreamChecksum::AddGroup(const uint8_t *group) {
  for (size_t lane = 0; lane < 4; ++lane) lanes_[lane] = lanes_[lane] * kMultiplier + WordAt(group + 8 * lane);
}

void StreamChecksum::Add(const uint8_t *data, size_t count) {
  length_ += count;
  if (pendingLength_ > 0) {
    size_t take = std::min(count, kGroup - pendingLength_);
    std::memcpy(pending_ + pendingLength_, data, take);
    pendingLength_ += take;
    data += take;
    count -= take;
    // Without this return, the last line would set pendingLength_ to 0 and lose the bytes gathered
    // so far.
    if (pendingLength_ < kGroup) return;
    AddGroup(pending_);
    pendingLength_ = 0;
  }
  for (; count >= kGroup; data += kGroup, count -= kGroup) AddGroup(data);
  std::memcpy(pending_, data, count);
  pendingLength_ = count;
}

uint64_t StreamChecksum::Value() const {
  // Padding happens on a copy, so Add may go on after Value was asked for.
  StreamChecksum last = *this;
  if (last.pendingLength_ > 0) {
    std::memset(last.pending_ + last.pendingLength_, 0, kGroup - last.pendingLength_);
    last.AddGroup(last.pending_);
  }
  // The zero padding alone would make a stream equal to itself with a few zeros appended; the
  // length tells them apart.
  uint64_t value = Mix(length_);
  for (uint64_t lane : last.lanes_) value = Mix(value ^ lane);
  return value;
}

uint64_t ChecksumOfFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  StreamChecksum checksum;
  std::vector<char> block(1 << 20);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // The last read usually comes up short and sets the fail bit, but gcount still gives its
    // bytes.
    checksum.Add(reinterpret_cast<const uint8_t *>(block.data()), static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return checksum.Value();
}

} // namespace wqxbench
