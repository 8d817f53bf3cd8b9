// Streamed transfers through the exports against the emulated phone: files
// written and read back on SV1 and SV2 phones with and without digest mode,
// a large listing, and stops and unplugs in the middle of each flow, after
// which the library opens the phone again.
#include "wqxefs.h"

#include "base/time_limits.h"
#include "phone/phone.h"
#include "tests/support/host_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_name.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using wqxtest::Pattern;
using wqxtest::ReadHostFile;
using wqxtest::WriteHostFile;
namespace fs = std::filesystem;

// Used for the phone's bufferLength, rx and tx alike, so the sizes the tests build from it fall
// just below, on or just past a buffer boundary.
constexpr uint32_t kChunk = 4096;

// What the callbacks saw. They run on the calling thread.
struct Seen {
  Bytes data;
  // The callbacks use kind directly as an index, so it has to be 0, 1 or 2. A completed transfer
  // is expected to give one kind 2 call, a stopped or cut one none.
  int reads[3] = {0, 0, 0};  // read calls by kind
  int writes[3] = {0, 0, 0}; // write calls by kind
  int lists[3] = {0, 0, 0};
  // Compared with a count that has already been incremented, so 1 means the first kind 1 call and
  // -1 never matches.
  int stopAtRead = -1;  // ReadFileStop in the kind 1 call of this number (from 1)
  int stopAtWrite = -1; // WriteFileStop in the kind 1 call of this number
} g_seen;

// For a stop from another thread: the deliveries so far, and whether that
// thread has asked for the stop. The second delivery waits for it (bounded),
// so that the file cannot be complete before the stop is asked.
std::atomic<int> g_deliveries{0};
// Set only after ReadFileStop has returned. It stays true for the rest of the test, so a later
// read that reaches the second delivery is not held.
std::atomic<bool> g_stopAsked{false};
std::atomic<bool> g_holdSecondDelivery{false};

// Collects the delivered bytes and, if told to, stops the read from inside the delivery. The bytes
// are appended before the stop, so the delivery that stops the read is still in g_seen.data.
void WQXEFS_CALL OnRead(int32_t kind, int32_t, int32_t, const uint8_t *data, int32_t length) {
  ++g_seen.reads[kind];
  if (kind != 1) return;
  g_seen.data.insert(g_seen.data.end(), data, data + length);
  if (g_seen.reads[1] == g_seen.stopAtRead) WQXEFS_ReadFileStop();
  // The increment stands left of the && so that every delivery is counted, held or not: the
  // stopping thread polls this counter. The wait ends after 5000 sleeps of 1 ms even if no stop is
  // asked.
  if (++g_deliveries == 2 && g_holdSecondDelivery) {
    for (int i = 0; i < 5000 && !g_stopAsked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void WQXEFS_CALL OnWrite(int32_t kind, int32_t, int32_t) {
  ++g_seen.writes[kind];
  if (kind == 1 && g_seen.writes[1] == g_seen.stopAtWrite) WQXEFS_WriteFileStop();
}

void WQXEFS_CALL OnList(int32_t kind, int32_t, int32_t) { ++g_seen.lists[kind]; }

// A C++ host's callbacks that throw in the call of one kind.
int g_throwAtKind = -1;
void WQXEFS_CALL ThrowingRead(int32_t kind, int32_t, int32_t, const uint8_t *, int32_t) {
  if (kind == g_throwAtKind) throw std::runtime_error("the host's read callback failed");
}
void WQXEFS_CALL ThrowingList(int32_t kind, int32_t, int32_t) {
  if (kind == g_throwAtKind) throw std::runtime_error("the host's listing callback failed");
}
void WQXEFS_CALL ThrowingWrite(int32_t kind, int32_t, int32_t) {
  if (kind == g_throwAtKind) throw std::runtime_error("the host's write callback failed");
}

// The length is bounded by 128, so a name that fills the field without a terminating zero is not
// read past its end.
std::string Name(const FileEntry &entry) { return std::string(entry.name, strnlen(entry.name, 128)); }

// SetUp only resets the shared state and registers the callbacks. Each test calls Start itself, so
// it can choose the options and, where needed, place files in root before the phone runs.
class TransfersTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_seen = Seen{};
    g_deliveries = 0;
    g_stopAsked = false;
    g_holdSecondDelivery = false;
    WQXEFS_SetReadFileEvent(OnRead);
    WQXEFS_SetWriteFileEvent(OnWrite);
    WQXEFS_SetGetFileListEvent(OnList);
  }
  void TearDown() override {
    // The library lets go of the connection before the phone is destroyed, and the callbacks are
    // removed only once no transfer can call them.
    WQXEFS_Close();
    phone.reset();
    WQXEFS_SetReadFileEvent(nullptr);
    WQXEFS_SetWriteFileEvent(nullptr);
    WQXEFS_SetGetFileListEvent(nullptr);
    wqx::RestoreTimeLimits();
  }

  wqx::phone::PhoneOptions Options(uint16_t solutionVersion, bool digest = false) {
    wqx::phone::PhoneOptions options;
    options.root = root.Path();
    options.deviceFolder = devices.Path();
    options.name = wqxtest::UniqueName("t"); // pipe names are global on Windows
    options.solutionVersion = solutionVersion;
    options.bufferLength = options.rx = options.tx = kChunk;
    if (digest) options.digestKey = 0x1234ABCD;
    return options;
  }

  // Returns void because ASSERT_TRUE requires it. A failed open ends this helper, not the test
  // that called it.
  void Start(const wqx::phone::PhoneOptions &options) {
    phone = std::make_unique<wqx::phone::Phone>(options);
    ASSERT_TRUE(WQXEFS_Open(phone->DevicePath().c_str())) << WQXEFS_GetLastError();
  }

  // Opens the phone again, plugged in again first after an unplug, and
  // checks that it serves.
  void ExpectUsableAgain(bool unplugged = false) {
    WQXEFS_Close();
    if (unplugged) {
      // Waits until the phone itself reports that it is unplugged, so that Plug does not overlap
      // an unplug still in progress.
      ASSERT_TRUE(phone->WaitPlugged(false, std::chrono::seconds(10)));
      phone->Plug();
    }
    ASSERT_TRUE(WQXEFS_Open(phone->DevicePath().c_str())) << WQXEFS_GetLastError();
    const Bytes bytes = Pattern(3 * kChunk + 5, 99);
    EXPECT_TRUE(WQXEFS_WriteFile("again.bin", bytes.data(), static_cast<uint32_t>(bytes.size())));
    // OnRead appends, so bytes of an earlier, stopped read would otherwise stand in front of the
    // new ones.
    g_seen.data.clear();
    g_seen.stopAtRead = -1;
    EXPECT_TRUE(WQXEFS_ReadFile("again.bin")) << WQXEFS_GetLastError();
    EXPECT_EQ(g_seen.data, bytes);
  }

  // A file of n bytes written, compared on the phone's disk, and read back.
  void RoundTrip(size_t n, uint32_t seed) {
    SCOPED_TRACE(std::to_string(n) + " bytes");
    const Bytes bytes = Pattern(n, seed);
    const std::string name = "rt" + std::to_string(n) + ".bin";
    // Clears the counters for the exact checks below, and also any stopAtRead or stopAtWrite left
    // by the calling test.
    g_seen = Seen{};
    ASSERT_TRUE(WQXEFS_WriteFile(name.c_str(), bytes.data(), static_cast<uint32_t>(n))) << WQXEFS_GetLastError();
    EXPECT_EQ(g_seen.writes[2], 1);
    EXPECT_EQ(ReadHostFile(fs::path(root.Path()) / name), bytes);
    ASSERT_TRUE(WQXEFS_ReadFile(name.c_str())) << WQXEFS_GetLastError();
    EXPECT_EQ(g_seen.reads[0], 1);
    EXPECT_EQ(g_seen.reads[2], 1);
    EXPECT_TRUE(g_seen.data == bytes);
  }

  wqxtest::TempDir root, devices;
  // Declared after the folders, so it is destroyed before them.
  std::unique_ptr<wqx::phone::Phone> phone;
};

struct Variant {
  uint16_t solutionVersion;
  bool digest;
};

class RoundTripTest : public TransfersTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(RoundTripTest, FilesWrittenAndReadBackAreIdentical) {
  Start(Options(GetParam().solutionVersion, GetParam().digest));
  uint32_t seed = 1;
  // 0, 1, 4095, 4096, 4097, 12288 and 10485760 bytes, all over one connection. The file name
  // contains the size, so no round overwrites the file of another.
  for (size_t n : {size_t{0}, size_t{1}, size_t{kChunk - 1}, size_t{kChunk}, size_t{kChunk + 1}, size_t{3 * kChunk},
                   size_t{10} << 20})
    RoundTrip(n, seed++);
}

INSTANTIATE_TEST_SUITE_P(Phones, RoundTripTest,
                         ::testing::Values(Variant{1, false}, Variant{1, true}, Variant{2, false}, Variant{2, true}),
                         [](const ::testing::TestParamInfo<Variant> &info) {
                           return "SV" + std::to_string(info.param.solutionVersion) +
                                  (info.param.digest ? "Digest" : "Plain");
                         });

// A callback that throws fails its call with a code of its own, not as a
// failed allocation; a read the callback ended leaves the phone told, so the
// next read is whole.
TEST_F(TransfersTest, ACallbacksExceptionFailsTheCallWithItsOwnCode) {
  const Bytes bytes = Pattern(5 * kChunk + 3, 7);
  WriteHostFile(fs::path(root.Path()) / "x.bin", bytes);
  Start(Options(2));
  for (int kind : {0, 1, 2}) {
    SCOPED_TRACE("read callback throws in kind " + std::to_string(kind));
    g_throwAtKind = kind;
    WQXEFS_SetReadFileEvent(ThrowingRead);
    EXPECT_FALSE(WQXEFS_ReadFile("x.bin"));
    EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_CALLBACK_FAILED);
    WQXEFS_SetReadFileEvent(OnRead);
    g_seen.data.clear();
    EXPECT_TRUE(WQXEFS_ReadFile("x.bin")) << WQXEFS_GetLastError();
    EXPECT_EQ(g_seen.data, bytes);
  }
  uint32_t count = 0;
  g_throwAtKind = 0;
  WQXEFS_SetGetFileListEvent(ThrowingList);
  EXPECT_EQ(WQXEFS_GetFileList("/", &count, 0), nullptr);
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_CALLBACK_FAILED);
  ExpectUsableAgain();
  // A write whose callback throws before its last chunk is stopped: the phone
  // keeps nothing and takes the next request as a request, not as data.
  for (int kind : {0, 1}) {
    SCOPED_TRACE("write callback throws in kind " + std::to_string(kind));
    g_throwAtKind = kind;
    WQXEFS_SetWriteFileEvent(ThrowingWrite);
    EXPECT_FALSE(WQXEFS_WriteFile("w.bin", bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_CALLBACK_FAILED);
    EXPECT_FALSE(fs::exists(fs::path(root.Path()) / "w.bin"));
    WQXEFS_SetWriteFileEvent(nullptr);
    const Bytes other = Pattern(2 * kChunk + 1, 8);
    EXPECT_TRUE(WQXEFS_WriteFile("v.bin", other.data(), static_cast<uint32_t>(other.size()))) << WQXEFS_GetLastError();
    EXPECT_EQ(ReadHostFile(fs::path(root.Path()) / "v.bin"), other);
  }
  g_throwAtKind = -1;
}

// A read after packet mode gets the file's bytes: with the mode left on (the
// phone would send the read's request back), and right after the host ends
// it, while the phone may still be sending back the stream's last bytes.
TEST_F(TransfersTest, ReadAfterPacketModeGetsTheFile) {
  const Bytes bytes = Pattern(1 << 20, 5);
  WriteHostFile(fs::path(root.Path()) / "big.bin", bytes);
  const Bytes stream = Pattern(64 * 1024, 6);
  Start(Options(2));
  for (bool hostEndsTheMode : {false, true}) {
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE(std::string(hostEndsTheMode ? "after SetDefaultMode, " : "without SetDefaultMode, ") +
                   std::to_string(i));
      EXPECT_TRUE(ChangePacketMode()) << WQXEFS_GetLastError();
      EXPECT_TRUE(WriteStream(stream.data(), static_cast<uint32_t>(stream.size())));
      if (hostEndsTheMode) {
        EXPECT_TRUE(WQXEFS_SetDefaultMode());
      }
      g_seen.data.clear();
      EXPECT_TRUE(WQXEFS_ReadFile("big.bin")) << WQXEFS_GetLastError();
      EXPECT_EQ(WQXEFS_GetLastError(), 0);
      EXPECT_TRUE(g_seen.data == bytes) << g_seen.data.size() << " bytes";
    }
  }
}

TEST_F(TransfersTest, ListingOfTwoThousandFiles) {
  fs::create_directory(fs::path(root.Path()) / "big");
  for (int i = 0; i < 2000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d", i);
    WriteHostFile(fs::path(root.Path()) / "big" / name, Bytes(static_cast<size_t>(i % 7)));
  }
  Start(Options(2, true));
  // The emulator looks at every entry before it answers with the count:
  // under Wine on a busy machine, that can pass the nominal 10 s.
  ASSERT_TRUE(wqx::SetTimeLimit(wqx::limits::kFileList.name, 60000));
  uint32_t count = 0;
  FileEntry *table = WQXEFS_GetFileList("big", &count, 0);
  ASSERT_NE(table, nullptr) << WQXEFS_GetLastError();
  EXPECT_EQ(count, 2002u); // "." and ".." too
  EXPECT_EQ(g_seen.lists[0], 1);
  EXPECT_EQ(g_seen.lists[2], 1);
  for (int i = 0; i < 1024; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d", i);
    ASSERT_EQ(Name(table[i]), name);
    ASSERT_EQ(static_cast<uint32_t>(table[i].size), static_cast<uint32_t>(i % 7));
  }

  g_seen = Seen{};
  table = WQXEFS_GetUIFileList("big", &count, 1);
  ASSERT_NE(table, nullptr) << WQXEFS_GetLastError();
  EXPECT_EQ(count, 2002u);
  EXPECT_EQ(g_seen.lists[2], 0);
  EXPECT_EQ(Name(table[0]), "big/.");
  EXPECT_EQ(Name(table[2]), "big/f0000");
  EXPECT_EQ(Name(table[1023]), "big/f1021");
}

class StopTest : public TransfersTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(StopTest, ReadStoppedFromTheCallback) {
  Start(Options(GetParam()));
  WriteHostFile(fs::path(root.Path()) / "big.bin", Pattern(10 << 20, 5));
  // The file is 2560 times kChunk, so a stop in the second delivery comes long before its end.
  g_seen.stopAtRead = 2;
  EXPECT_FALSE(WQXEFS_ReadFile("big.bin"));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_STOPPED);
  EXPECT_EQ(g_seen.reads[2], 0);
  EXPECT_LT(g_seen.data.size(), size_t{10} << 20);
  // The same connection serves on, and so does a new one.
  const Bytes small = Pattern(100, 6);
  WriteHostFile(fs::path(root.Path()) / "small.bin", small);
  g_seen.data.clear();
  g_seen.stopAtRead = -1;
  EXPECT_TRUE(WQXEFS_ReadFile("small.bin")) << WQXEFS_GetLastError();
  EXPECT_EQ(g_seen.data, small);
  ExpectUsableAgain();
}

TEST_P(StopTest, ReadStoppedFromAnotherThread) {
  Start(Options(GetParam()));
  WriteHostFile(fs::path(root.Path()) / "big.bin", Pattern(10 << 20, 5));
  g_holdSecondDelivery = true;
  std::thread stopper([] {
    // Waits for the first delivery so that the stop falls inside a running read. The bound lets
    // the thread end, and the join return, even if nothing is delivered.
    for (int i = 0; i < 10000 && g_deliveries == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    WQXEFS_ReadFileStop();
    // Must follow ReadFileStop: set earlier, it could release the second delivery before the stop
    // was asked.
    g_stopAsked = true;
  });
  EXPECT_FALSE(WQXEFS_ReadFile("big.bin"));
  // Joined before the next transfer, so a late stop cannot hit the reads of ExpectUsableAgain.
  stopper.join();
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_STOPPED);
  EXPECT_EQ(g_seen.reads[2], 0);
  ExpectUsableAgain();
}

TEST_P(StopTest, WriteStoppedFromTheCallback) {
  Start(Options(GetParam()));
  const Bytes bytes = Pattern(1 << 20, 7);
  g_seen.stopAtWrite = 3;
  EXPECT_FALSE(WQXEFS_WriteFile("stopped.bin", bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_STOPPED);
  // The stop is asked inside the third kind 1 call, and no further one may follow.
  EXPECT_EQ(g_seen.writes[1], 3);
  EXPECT_EQ(g_seen.writes[2], 0);
  EXPECT_FALSE(fs::exists(fs::path(root.Path()) / "stopped.bin"));
  RoundTrip(2 * kChunk + 3, 8); // the same connection serves on
  ExpectUsableAgain();
}

INSTANTIATE_TEST_SUITE_P(Phones, StopTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<uint16_t> &info) {
                           return "SV" + std::to_string(info.param);
                         });

// The step name is used twice: it tells the phone where to unplug, and it selects the branch of
// the test that runs the matching operation.
struct UnplugCase {
  const char *name;
  uint16_t solutionVersion;
  const char *step;
  uint32_t occurrence;
};

class UnplugTest : public TransfersTest, public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(UnplugTest, UnplugMidFlowLeavesTheLibraryUsable) {
  const UnplugCase &c = GetParam();
  wqx::phone::PhoneOptions options = Options(c.solutionVersion);
  options.faults.unplugAtStep = c.step;
  options.faults.unplugAtOccurrence = c.occurrence;
  fs::create_directory(fs::path(root.Path()) / "dir");
  for (int i = 0; i < 5; ++i) WriteHostFile(fs::path(root.Path()) / "dir" / ("e" + std::to_string(i)), Bytes(3));
  WriteHostFile(fs::path(root.Path()) / "big.bin", Pattern(1 << 20, 9));
  Start(options);

  // Held as a std::string so that == compares the text and not the pointers.
  const std::string step = c.step;
  if (step == "listing-records") {
    // An arbitrary start value: a listing that fails must leave the caller's count as it was.
    uint32_t count = 77;
    EXPECT_EQ(WQXEFS_GetFileList("dir", &count, 0), nullptr);
    EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_DISCONNECTED);
    EXPECT_EQ(count, 77u);
  } else if (step == "read-data") {
    EXPECT_FALSE(WQXEFS_ReadFile("big.bin"));
    EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_LINK_LOST);
    EXPECT_EQ(g_seen.reads[2], 0);
  } else {
    // Takes both write-chunk and write-done. Even when the unplug comes at write-done, the call
    // must fail and cut.bin must not exist on the phone's disk.
    const Bytes bytes = Pattern(1 << 20, 10);
    EXPECT_FALSE(WQXEFS_WriteFile("cut.bin", bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_DISCONNECTED);
    EXPECT_EQ(g_seen.writes[2], 0);
    EXPECT_FALSE(fs::exists(fs::path(root.Path()) / "cut.bin"));
  }
  EXPECT_FALSE(WQXEFS_IsOpen());
  ExpectUsableAgain(true);
  uint32_t count = 0;
  EXPECT_NE(WQXEFS_GetFileList("dir", &count, 0), nullptr) << WQXEFS_GetLastError();
  // The five files e0 to e4 plus "." and "..".
  EXPECT_EQ(count, 7u);
}

INSTANTIATE_TEST_SUITE_P(Flows, UnplugTest,
                         ::testing::Values(UnplugCase{"ListingSV2", 2, "listing-records", 1},
                                           UnplugCase{"ReadSV1", 1, "read-data", 3},
                                           UnplugCase{"ReadSV2", 2, "read-data", 3},
                                           UnplugCase{"WriteSV1", 1, "write-chunk", 2},
                                           UnplugCase{"WriteSV2", 2, "write-chunk", 2},
                                           UnplugCase{"WriteDoneSV2", 2, "write-done", 1}),
                         [](const ::testing::TestParamInfo<UnplugCase> &info) { return info.param.name; });

} // namespace
