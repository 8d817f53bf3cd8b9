// The AuthBlock of digest mode: a keyed digest of the 6 header bytes, the key
// spread over 8 bytes and a check value spread over 4, placed between the
// header and the payload of every signed request.
#pragma once

#include <array>
#include <cstdint>

namespace wqx {

// 12 bytes: three words, most significant byte first. n is at most 55.
std::array<uint8_t, 12> AuthDigest(const uint8_t *message, uint32_t n, uint32_t key);

// CRC-16/X-25 over the first bitCount / 8 bytes, then bitCount % 8 steps with
// a zero data bit; the result is complemented.
uint16_t AuthCheckValue(const uint8_t *bytes, uint32_t bitCount);

// The 6 header bytes followed by their 24-byte AuthBlock.
std::array<uint8_t, 30> BuildAuthBlock(const uint8_t *header, uint32_t key);

} // namespace wqx
