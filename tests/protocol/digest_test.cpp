/*
 * Tests the functions that sign a request: AuthDigest turns a header and a key into 12 bytes,
 * AuthCheckValue computes a 16-bit CRC over a count of bits, and BuildAuthBlock lays header,
 * digest, key and check value out in 30 bytes. The first two are held against fixed values. The
 * block test compares its middle part with AuthDigest itself, so it proves the layout and leaves
 * the digest's correctness to the vectors.
 */
#include "protocol/digest.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace wqx {
namespace {

// The check value covers the first three header bytes and two zero-bit steps.
struct CheckCase {
  std::array<uint8_t, 6> header;
  uint16_t value;
  // The value as BuildAuthBlock stores it, one nibble per byte with the highest first: 0xFE5E
  // becomes 0F 0E 05 0E.
  std::array<uint8_t, 4> stored;
};

TEST(AuthCheckValue, KnownHeaders) {
  const CheckCase cases[] = {
      {{0x24, 0x00, 0x8D, 0x00, 0x00, 0x00}, 0xFE5E, {0x0F, 0x0E, 0x05, 0x0E}},
      {{0x0D, 0x00, 0x00, 0x00, 0x00, 0x00}, 0xCE6C, {0x0C, 0x0E, 0x06, 0x0C}},
  };
  for (const CheckCase &c : cases) {
    std::array<uint8_t, 30> block = BuildAuthBlock(c.header.data(), 0x12345678u);
    // 26 is a count of bits here, 3 whole bytes and 2 more steps, not the offset 26 at which the
    // nibbles start.
    EXPECT_EQ(AuthCheckValue(block.data(), 26), c.value);
    EXPECT_EQ((std::array<uint8_t, 4>{block[26], block[27], block[28], block[29]}), c.stored);
  }
}

TEST(AuthCheckValue, CountIsBitsAndFewerThanEightMeansNoByte) {
  const uint8_t bytes[] = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39};
  // CRC-16/X-25 of "123456789".
  EXPECT_EQ(AuthCheckValue(bytes, 72), 0x906E);
  // No whole byte: only zero-bit steps on 0xFFFF.
  EXPECT_EQ(AuthCheckValue(bytes, 0), 0x0000);
  // Seven bits hold no whole byte, so the data is not read and a null pointer gives the same
  // value.
  EXPECT_EQ(AuthCheckValue(bytes, 7), AuthCheckValue(nullptr, 7));
}

// Vectors from a separate rendering of the digest's definition, not from this code.
TEST(AuthDigest, KnownVectors) {
  const uint8_t fileList[] = {0x24, 0x00, 0x8D, 0x00, 0x00, 0x00};
  const uint8_t keyRequest[] = {0x0D, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(AuthDigest(fileList, 6, 0x12345678u),
            (std::array<uint8_t, 12>{0x62, 0x5D, 0x45, 0xE6, 0x22, 0x99, 0x0F, 0x07, 0xB9, 0xFA, 0xB8, 0xF2}));
  EXPECT_EQ(AuthDigest(keyRequest, 6, 0x12345678u),
            (std::array<uint8_t, 12>{0xEF, 0xFD, 0x34, 0xCE, 0x74, 0xFE, 0x28, 0x3A, 0x82, 0x44, 0x75, 0x3D}));
  EXPECT_EQ(AuthDigest(keyRequest, 6, 0),
            (std::array<uint8_t, 12>{0x9F, 0xBF, 0xA3, 0x12, 0x59, 0xA2, 0x7F, 0x93, 0xA6, 0x14, 0x25, 0x63}));
}

TEST(AuthDigest, HeadersAgreeingInTheBytesThatEnterGiveOneDigest) {
  const uint8_t fileList[] = {0x24, 0x00, 0x8D, 0x00, 0x00, 0x00};
  const uint8_t fileRead[] = {0x20, 0x00, 0x8D, 0x00, 0x00, 0x00};
  const uint8_t reset[] = {0x05, 0x00, 0x00, 0x00, 0x00, 0x00};
  // These two differ only in byte 0, 0x24 against 0x20, and that leaves the digest unchanged.
  EXPECT_EQ(AuthDigest(fileList, 6, 0xCAFEF00Du), AuthDigest(fileRead, 6, 0xCAFEF00Du));
  EXPECT_NE(AuthDigest(fileList, 6, 0xCAFEF00Du), AuthDigest(reset, 6, 0xCAFEF00Du));
  EXPECT_NE(AuthDigest(fileList, 6, 0xCAFEF00Du), AuthDigest(fileList, 6, 0xCAFEF00Eu));
}

TEST(BuildAuthBlock, HeaderThenDigestThenKeyAndCheckNibbles) {
  const uint8_t header[] = {0x24, 0x00, 0x8D, 0x00, 0x00, 0x00};
  const uint32_t key = 0xA1B2C3D4u;
  std::array<uint8_t, 30> block = BuildAuthBlock(header, key);
  std::array<uint8_t, 12> digest = AuthDigest(header, 6, key);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(block[i], header[i]);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(block[6 + i], digest[i]);
  const uint8_t keyNibbles[] = {0xA, 0x1, 0xB, 0x2, 0xC, 0x3, 0xD, 0x4};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[18 + i], keyNibbles[i]);
  // The same nibbles as in KnownHeaders although the key is another one: the check value depends
  // on the header alone.
  EXPECT_EQ((std::array<uint8_t, 4>{block[26], block[27], block[28], block[29]}),
            (std::array<uint8_t, 4>{0x0F, 0x0E, 0x05, 0x0E}));
}

} // namespace
} // namespace wqx
