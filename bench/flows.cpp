#include "bench/flows.h"

#include <algorithm>

#include "bench/raw_transport.h"
#include "protocol/wire.h"

namespace wqxbench {
namespace {

// Blocks of a marker byte and up to chunk data bytes; a file of 0 bytes is
// one lone marker.
std::vector<uint32_t> Blocks(uint64_t size, uint32_t chunk) {
  std::vector<uint32_t> blocks;
  uint64_t left = size;
  do {
    uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(left, chunk));
    blocks.push_back(data + 1);
    left -= data;
  } while (left > 0);
  return blocks;
}

} // namespace

std::vector<uint32_t> Sv2ReadMessages(uint64_t size, uint32_t tx) { return Blocks(size, tx); }

std::vector<uint32_t> Sv1ReadMessages(uint64_t size, uint32_t chunk) { return Chunked(size, chunk); }

std::vector<uint32_t> WriteMessages(uint64_t size, uint32_t rx) {
  return size == 0 ? std::vector<uint32_t>{} : AsHostWrites(Blocks(size, rx));
}

std::vector<uint32_t> ListingMessages(uint32_t count, uint32_t transfer) {
  return Chunked(uint64_t{count} * wqx::kFileEntrySize, transfer);
}

} // namespace wqxbench
