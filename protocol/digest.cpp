/*
 * Builds the 30 bytes that begin a signed request. BuildAuthBlock digests the 6 header bytes, then
 * fills one buffer from the front with header, digest, key and check value. The check value is
 * computed from that buffer, so it must come last.
 */
#include "protocol/digest.h"

#include "protocol/digest_constants.h"

#include <cstring>

namespace wqx {
namespace {

uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

uint32_t StageFunction(int step, uint32_t a, uint32_t b, uint32_t c) {
  if (step < 20) return (b & c) | (a & (0u - b));
  if (step < 40) return a ^ b ^ c;
  if (step < 60) return c & (a | b);
  return a ^ b ^ c;
}

// Spreads the low 4 * count bits of value over count bytes, one 4-bit group
// per byte, most significant group first.
void SpreadNibbles(uint8_t *out, uint32_t value, int count) {
  // With count 4, 0x1234 becomes the bytes 1, 2, 3, 4.
  for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((value >> (4 * (count - 1 - i))) & 0xF);
}

} // namespace

std::array<uint8_t, 12> AuthDigest(const uint8_t *message, uint32_t n, uint32_t key) {
  uint8_t block[64] = {};
  std::memcpy(block, message, n);
  // For n = 55 this marker lands on block[55], the last byte before the length fields.
  block[n] = 0x80;
  uint32_t bits = 8 * n;
  for (int i = 0; i < 4; ++i) {
    // Both length words hold the same bit count: n = 6 gives 48, stored as 00 00 00 30 twice.
    block[56 + i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
    block[60 + i] = block[56 + i];
  }
  uint32_t w[80];
  for (int k = 0; k < 16; ++k)
    w[k] = (static_cast<uint32_t>(block[4 * k + 1]) << 24) + (block[4 * k + 2] != 0 ? 1u : 0u);
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  // The key takes the place of the first initial word, so every later step depends on it.
  uint32_t h[3] = {key, kDigestInitialWord1, kDigestInitialWord2};
  uint32_t a = h[0], b = h[1], c = h[2];
  for (int j = 0; j < 80; ++j) {
    uint32_t t = Rotl(a, 5) + w[j] + c + StageFunction(j, a, b, c) + kDigestStageConstants[j / 20];
    c = b;
    b = a;
    a = t;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;

  std::array<uint8_t, 12> out{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(h[i] >> (24 - 8 * k));
  return out;
}

uint16_t AuthCheckValue(const uint8_t *bytes, uint32_t bitCount) {
  uint16_t reg = 0xFFFF;
  for (uint32_t i = 0; i < bitCount / 8; ++i) {
    reg ^= bytes[i];
    // Bits go low end first, hence 0x8408, the bit-reversed form of polynomial 0x1021.
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? static_cast<uint16_t>((reg >> 1) ^ 0x8408) : static_cast<uint16_t>(reg >> 1);
  }
  // A bitCount of 26 takes 3 whole bytes above and 2 shifts here, without reading a fourth byte.
  for (uint32_t i = 0; i < bitCount % 8; ++i)
    reg = (reg & 1) ? static_cast<uint16_t>((reg >> 1) ^ 0x8408) : static_cast<uint16_t>(reg >> 1);
  return static_cast<uint16_t>(~reg);
}

std::array<uint8_t, 30> BuildAuthBlock(const uint8_t *header, uint32_t key) {
  std::array<uint8_t, 12> digest = AuthDigest(header, 6, key);
  uint8_t work[64] = {};
  std::memcpy(work, header, 6);
  std::memcpy(work + 6, digest.data(), digest.size());
  SpreadNibbles(work + 18, key, 8);
  // 26 bytes are filled; the check value takes the count as a number of bits.
  SpreadNibbles(work + 26, AuthCheckValue(work, 26), 4);
  std::array<uint8_t, 30> out{};
  // 6 + 12 + 8 + 4 bytes of work are in use, exactly the size of out.
  std::memcpy(out.data(), work, out.size());
  return out;
}

} // namespace wqx
