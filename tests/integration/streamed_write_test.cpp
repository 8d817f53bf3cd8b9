// WQXEFSX_WriteFileFrom through the exports against the emulated phone: the
// bytes come from the host's source piece by piece, the wire flow and the
// progress calls are those of WQXEFS_WriteFile, and a source that fails or
// stops midway leaves nothing on the phone.
#include "wqxefs.h"

#include "phone/phone.h"
#include "protocol/device_errors.h"
#include "tests/support/host_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using wqxtest::Pattern;
using wqxtest::ReadHostFile;

constexpr uint32_t kChunk = 4096;

// A source over a block of memory that notes every piece it is asked for;
// it fails, or asks for a stop, at the piece of a given number (from 1).
struct Source {
  explicit Source(const Bytes *of) : bytes(of) {}
  const Bytes *bytes;
  struct Piece {
    uint32_t offset, length;
  };
  std::vector<Piece> pieces;
  size_t failAt = 0;
  size_t stopAt = 0;
  size_t throwAt = 0; // a C++ host's source that ends with an exception
};

WQXBOOL WQXEFS_CALL FromMemory(void *context, uint32_t offset, uint8_t *buffer, uint32_t length) {
  auto &source = *static_cast<Source *>(context);
  source.pieces.push_back({offset, length});
  if (source.pieces.size() == source.failAt) return 0;
  if (source.pieces.size() == source.throwAt) throw std::runtime_error("the file is gone");
  if (source.pieces.size() == source.stopAt) WQXEFS_WriteFileStop();
  if (uint64_t{offset} + length > source.bytes->size()) return 0;
  std::memcpy(buffer, source.bytes->data() + offset, length);
  return 1;
}

// The write's progress calls, in order.
struct Call {
  int32_t kind, written, total;
  bool operator==(const Call &other) const {
    return kind == other.kind && written == other.written && total == other.total;
  }
};
std::vector<Call> g_calls;

void WQXEFS_CALL OnWrite(int32_t kind, int32_t written, int32_t total) { g_calls.push_back({kind, written, total}); }

class StreamedWriteTest : public ::testing::TestWithParam<uint16_t> {
protected:
  void SetUp() override {
    wqx::phone::PhoneOptions options;
    options.root = root.Path();
    options.deviceFolder = devices.Path();
    options.name = wqxtest::UniqueName("w"); // pipe names are global on Windows
    options.solutionVersion = GetParam();
    options.bufferLength = options.rx = options.tx = kChunk;
    phone = std::make_unique<wqx::phone::Phone>(options);
    ASSERT_TRUE(WQXEFS_Open(phone->DevicePath().c_str())) << WQXEFS_GetLastError();
    g_calls.clear();
    WQXEFS_SetWriteFileEvent(OnWrite);
  }
  void TearDown() override {
    WQXEFS_SetWriteFileEvent(nullptr);
    WQXEFS_Close();
    phone.reset();
  }

  bool WriteFrom(const char *path, Source &source) {
    g_calls.clear();
    return WQXEFSX_WriteFileFrom(path, static_cast<uint32_t>(source.bytes->size()), FromMemory, &source) != 0;
  }

  fs::path Served(const std::string &name) const { return fs::path(root.Path()) / name; }

  // The phone holds name with bytes and serves on: a write after it works.
  void ExpectServesOn() {
    const Bytes bytes = Pattern(kChunk + 1, 50);
    Source source(&bytes);
    EXPECT_TRUE(WriteFrom("after.bin", source)) << WQXEFS_GetLastError();
    EXPECT_EQ(ReadHostFile(Served("after.bin")), bytes);
  }

  wqxtest::TempDir root, devices;
  std::unique_ptr<wqx::phone::Phone> phone;
};

TEST_P(StreamedWriteTest, BytesAndProgressAreThoseOfWriteFile) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{kChunk}, size_t{3 * kChunk + 5}, size_t{1} << 20}) {
    SCOPED_TRACE(std::to_string(n) + " bytes");
    const Bytes bytes = Pattern(n, static_cast<uint32_t>(n));
    g_calls.clear();
    ASSERT_TRUE(WQXEFS_WriteFile("whole.bin", bytes.data(), static_cast<uint32_t>(n))) << WQXEFS_GetLastError();
    const std::vector<Call> ofWriteFile = g_calls;

    Source source(&bytes);
    ASSERT_TRUE(WriteFrom("streamed.bin", source)) << WQXEFS_GetLastError();
    EXPECT_EQ(WQXEFS_GetLastError(), 0);
    EXPECT_TRUE(ReadHostFile(Served("streamed.bin")) == bytes);
    EXPECT_TRUE(g_calls == ofWriteFile);
    // The pieces follow each other from offset 0, a chunk each at most.
    uint32_t next = 0;
    for (const Source::Piece &piece : source.pieces) {
      EXPECT_EQ(piece.offset, next);
      EXPECT_GT(piece.length, 0u);
      EXPECT_LE(piece.length, kChunk);
      next += piece.length;
    }
    EXPECT_EQ(next, n);
  }
}

TEST_P(StreamedWriteTest, ASourceThatFailsStopsTheWriteAndThePhoneKeepsNothing) {
  const Bytes bytes = Pattern(5 * kChunk, 3);
  for (size_t failAt : {1, 3, 5}) {
    SCOPED_TRACE("failing at piece " + std::to_string(failAt));
    Source source(&bytes);
    source.failAt = failAt;
    EXPECT_FALSE(WriteFrom("failed.bin", source));
    EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_SOURCE_FAILED);
    EXPECT_EQ(source.pieces.size(), failAt); // not asked again
    EXPECT_FALSE(fs::exists(Served("failed.bin")));
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.front(), (Call{0, 0, static_cast<int32_t>(bytes.size())}));
    EXPECT_EQ(std::count_if(g_calls.begin(), g_calls.end(), [](const Call &c) { return c.kind == 2; }), 0);
    EXPECT_EQ(g_calls.size(), failAt); // kind 0, then kind 1 after each piece sent
  }
  ExpectServesOn();
}

// A source that throws has failed too; the call ends with the code of a
// failed callback, and the exception goes no further.
TEST_P(StreamedWriteTest, ASourceThatThrowsStopsTheWriteAndThePhoneKeepsNothing) {
  const Bytes bytes = Pattern(5 * kChunk, 6);
  Source source(&bytes);
  source.throwAt = 2;
  EXPECT_FALSE(WriteFrom("thrown.bin", source));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_CALLBACK_FAILED);
  EXPECT_EQ(source.pieces.size(), 2u);
  EXPECT_FALSE(fs::exists(Served("thrown.bin")));
  ExpectServesOn();
}

// A stop asked from inside the source takes effect before the next chunk.
TEST_P(StreamedWriteTest, AStopFromTheSourceStopsTheWrite) {
  const Bytes bytes = Pattern(5 * kChunk, 4);
  Source source(&bytes);
  source.stopAt = 2;
  EXPECT_FALSE(WriteFrom("stopped.bin", source));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_STOPPED);
  EXPECT_EQ(source.pieces.size(), 2u);
  EXPECT_FALSE(fs::exists(Served("stopped.bin")));
  ExpectServesOn();
}

TEST_P(StreamedWriteTest, RefusedWritesAskTheSourceForNothing) {
  const Bytes bytes = Pattern(100, 5);
  Source source(&bytes);
  EXPECT_FALSE(WriteFrom("missing/x.bin", source));
  EXPECT_EQ(WQXEFS_GetLastError(), static_cast<int32_t>(wqx::PHONE_ERR_NOT_FOUND));
  EXPECT_FALSE(WQXEFSX_WriteFileFrom(nullptr, 100, FromMemory, &source));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_INVALID_ARG);
  EXPECT_FALSE(WQXEFSX_WriteFileFrom("x.bin", 100, nullptr, &source));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_INVALID_ARG);
  EXPECT_TRUE(source.pieces.empty());
  EXPECT_TRUE(g_calls.empty());
  // A file of no bytes needs no source.
  EXPECT_TRUE(WQXEFSX_WriteFileFrom("empty.bin", 0, nullptr, nullptr)) << WQXEFS_GetLastError();
  EXPECT_TRUE(fs::exists(Served("empty.bin")));
}

INSTANTIATE_TEST_SUITE_P(Phones, StreamedWriteTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<uint16_t> &info) {
                           return "SV" + std::to_string(info.param);
                         });

} // namespace
