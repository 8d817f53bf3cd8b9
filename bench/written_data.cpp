/*
 * Fills a buffer with pseudo-random bytes from a fixed seed, so each run sends the same data.
 */
#include "bench/written_data.h"

#include <map>

namespace wqxbench {

const std::vector<uint8_t> &WrittenData(uint32_t size) {
  // Map entries stay in place when others are added, so references returned earlier remain valid.
  static std::map<uint32_t, std::vector<uint8_t>> made;
  std::vector<uint8_t> &data = made[size];
  if (data.size() != size) {
    data.resize(size);
    uint32_t x = 2463534242u; // xorshift: bytes that no layer can shortcut
    for (uint8_t &b : data) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<uint8_t>(x);
    }
  }
  return data;
}

} // namespace wqxbench
