// The streamed transfers through the exports of wqxefs.dll, linked through
// its import library, against wqxefs-phone.exe serving Windows named pipes: a
// listing, 10 MiB read and written on SV1 and SV2 phones with and without
// digest mode, both stops, an unplug and a Close from another thread in the
// middle of a read. After each of these a new Open works: no pending
// overlapped read of the old connection is left behind.
#include "wqxefs.h"

#include "tests/support/host_bytes.h"
#include "tests/wine/fresh_phone_open.h"
#include "tests/wine/phone_process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using wqxtest::Pattern;
using wqxtest::ReadHostFile;
using wqxtest::WriteHostFile;
using wqxtest::PhoneProcess;

constexpr size_t kTenMiB = size_t{10} << 20;
// Bound of every wait of a test for another thread or for the phone.
constexpr DWORD kBoundMs = 10000;

// The names in a folder of the host, to see that nothing was left behind.
std::set<std::string> Entries(const std::string &folder) {
  std::set<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string Name(const FileEntry &entry) { return std::string(entry.name, strnlen(entry.name, sizeof entry.name)); }

// What the callbacks saw; they run on the thread that called the transfer.
// A hook, when set, runs inside every kind 1 call with its number (from 1).
struct Seen {
  Bytes data;
  int reads[3] = {0, 0, 0};
  int writes[3] = {0, 0, 0};
  int lists[3] = {0, 0, 0};
  int32_t lastReceived = -1; // kind 1 of the read: bytes so far
  int32_t lastListed = -1;   // the listing's last report: entries so far
  std::function<void(int)> onRead;
  std::function<void(int)> onWrite;
} g_seen;

void WQXEFS_CALL OnRead(int32_t kind, int32_t received, int32_t, const uint8_t *data, int32_t length) {
  ++g_seen.reads[kind];
  if (kind != 1) return;
  g_seen.data.insert(g_seen.data.end(), data, data + length);
  g_seen.lastReceived = received;
  if (g_seen.onRead) g_seen.onRead(g_seen.reads[1]);
}

void WQXEFS_CALL OnWrite(int32_t kind, int32_t, int32_t) {
  ++g_seen.writes[kind];
  if (kind == 1 && g_seen.onWrite) g_seen.onWrite(g_seen.writes[1]);
}

void WQXEFS_CALL OnList(int32_t kind, int32_t received, int32_t) {
  ++g_seen.lists[kind];
  g_seen.lastListed = received;
}

// One thread's signal to another, with every wait bounded.
class Signal {
public:
  Signal() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Signal() { CloseHandle(event_); }
  Signal(const Signal &) = delete;
  Signal &operator=(const Signal &) = delete;
  void Set() { SetEvent(event_); }
  bool Wait() { return WaitForSingleObject(event_, kBoundMs) == WAIT_OBJECT_0; }

private:
  HANDLE event_;
};

struct Variant {
  const char *name;
  std::vector<std::string> options;
};

void PrintTo(const Variant &variant, std::ostream *out) { *out << variant.name; }

std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string> &more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

const std::vector<std::string> kSv1 = {"--solution-version", "1"};
const std::vector<std::string> kSv2 = {"--solution-version", "2"};

const Variant kPhones[] = {
    {"SV1Plain", kSv1},
    {"SV1Digest", With(kSv1, {"--digest-key", "0x12345678"})},
    {"SV2Plain", kSv2},
    {"SV2Digest", With(kSv2, {"--digest-key", "0x9abcdef0"})},
};

const Variant kVersions[] = {{"SV1", kSv1}, {"SV2", kSv2}};

std::string VariantName(const ::testing::TestParamInfo<Variant> &info) { return info.param.name; }

class WineTransfers : public ::testing::TestWithParam<Variant> {
protected:
  void SetUp() override {
    g_seen = Seen{};
    WQXEFS_SetReadFileEvent(OnRead);
    WQXEFS_SetWriteFileEvent(OnWrite);
    WQXEFS_SetGetFileListEvent(OnList);
  }
  void TearDown() override {
    WQXEFS_Close();
    WQXEFS_SetReadFileEvent(nullptr);
    WQXEFS_SetWriteFileEvent(nullptr);
    WQXEFS_SetGetFileListEvent(nullptr);
    g_seen = Seen{};
  }

  // Starts the phone of this variant with more options and opens it.
  void Start(const std::vector<std::string> &more = {}) {
    phone_ = std::make_unique<PhoneProcess>(With(GetParam().options, more));
    ASSERT_TRUE(phone_->Running());
    ASSERT_TRUE(wqxtest::OpenFreshPhone(phone_->DevicePath())) << WQXEFS_GetLastError();
  }

  // Reads a file of the phone into g_seen.data: the result of ReadFile.
  bool Read(const std::string &path) {
    g_seen.data.clear();
    return WQXEFS_ReadFile(path.c_str()) != 0;
  }

  // Closes, opens the phone again (it may take a while to be published again
  // after an unplug) and moves a file both ways on the new connection.
  void ExpectANewOpenWorks() {
    WQXEFS_Close();
    ASSERT_TRUE(wqxtest::OpenFreshPhone(phone_->DevicePath())) << WQXEFS_GetLastError();
    g_seen = Seen{};
    const Bytes bytes = Pattern(200000, 99);
    EXPECT_TRUE(WQXEFS_WriteFile("again.bin", bytes.data(), static_cast<uint32_t>(bytes.size())))
        << WQXEFS_GetLastError();
    EXPECT_TRUE(Read("again.bin")) << WQXEFS_GetLastError();
    EXPECT_TRUE(g_seen.data == bytes);
  }

  std::unique_ptr<PhoneProcess> phone_;
};

using WineTransfersAllPhones = WineTransfers;

TEST_P(WineTransfersAllPhones, TenMiBWrittenAndReadAreIdenticalByteForByte) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const Bytes written = Pattern(kTenMiB, 1);
  ASSERT_TRUE(WQXEFS_WriteFile("dir-w.bin", written.data(), static_cast<uint32_t>(written.size())))
      << WQXEFS_GetLastError();
  EXPECT_EQ(g_seen.writes[0], 1);
  EXPECT_EQ(g_seen.writes[2], 1);
  EXPECT_TRUE(ReadHostFile(phone_->Served("dir-w.bin")) == written) << "the file on the phone differs";

  const Bytes served = Pattern(kTenMiB, 2);
  WriteHostFile(phone_->Served("dir-r.bin"), served);
  ASSERT_TRUE(Read("dir-r.bin")) << WQXEFS_GetLastError();
  EXPECT_EQ(g_seen.reads[0], 1);
  EXPECT_EQ(g_seen.reads[2], 1);
  EXPECT_EQ(g_seen.lastReceived, static_cast<int32_t>(kTenMiB));
  EXPECT_TRUE(g_seen.data == served) << "the bytes read differ";
}

TEST_P(WineTransfersAllPhones, ListingOfAFolderOfThreeHundredFiles) {
  constexpr int kFiles = 300;
  ASSERT_NO_FATAL_FAILURE(Start());
  fs::create_directory(phone_->Served("many"));
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "many\\file-%03d.txt", i);
    WriteHostFile(phone_->Served(name), Bytes(static_cast<size_t>(i)));
  }
  // Mode 0: the names without the folder, "." and ".." left out.
  uint32_t count = 0;
  FileEntry *table = WQXEFS_GetFileList("many", &count, 0);
  ASSERT_NE(table, nullptr) << WQXEFS_GetLastError();
  EXPECT_EQ(count, uint32_t{kFiles + 2});
  EXPECT_EQ(g_seen.lists[0], 1);
  EXPECT_EQ(g_seen.lists[2], 1);
  EXPECT_EQ(g_seen.lastListed, kFiles + 2);
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file-%03d.txt", i);
    ASSERT_EQ(Name(table[i]), name);
    ASSERT_EQ(static_cast<uint32_t>(table[i].size), static_cast<uint32_t>(i)) << name;
  }
  EXPECT_EQ(Name(table[kFiles]), "");

  // Mode 1: the records as the phone named them.
  table = WQXEFS_GetUIFileList("many", &count, 1);
  ASSERT_NE(table, nullptr) << WQXEFS_GetLastError();
  EXPECT_EQ(count, uint32_t{kFiles + 2});
  EXPECT_EQ(Name(table[0]), "many/.");
  EXPECT_EQ(Name(table[1]), "many/..");
  EXPECT_EQ(Name(table[kFiles + 1]), "many/file-299.txt");
}

INSTANTIATE_TEST_SUITE_P(Phones, WineTransfersAllPhones, ::testing::ValuesIn(kPhones), VariantName);

using WineListings = WineTransfers;

// The extension's listing through the DLL: every entry of a folder larger
// than the original listings' table, in order, in both modes.
TEST_P(WineListings, ListFolderKeepsEveryEntryOfThreeThousandFiles) {
  constexpr int kFiles = 3000;
  ASSERT_NO_FATAL_FAILURE(Start());
  fs::create_directory(phone_->Served("dcim"));
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "dcim\\p%04d.jpg", i);
    WriteHostFile(phone_->Served(name), Bytes(static_cast<size_t>(i % 5)));
  }
  uint32_t count = 0, kept = 0;
  FileEntry *table = WQXEFSX_ListFolder("dcim", WQXEFSX_LIST_FILES, 0, &count, &kept);
  ASSERT_NE(table, nullptr) << WQXEFS_GetLastError();
  EXPECT_EQ(count, uint32_t{kFiles + 2});
  ASSERT_EQ(kept, uint32_t{kFiles});
  EXPECT_EQ(g_seen.lists[0], 1);
  EXPECT_EQ(g_seen.lists[2], 1);
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%04d.jpg", i);
    ASSERT_EQ(Name(table[i]), name);
    ASSERT_EQ(static_cast<uint32_t>(table[i].size), static_cast<uint32_t>(i % 5)) << name;
    ASSERT_FALSE(WQXEFSX_IsFolder(&table[i])) << name;
  }

  table = WQXEFSX_ListFolder("dcim", WQXEFSX_LIST_UI, 1, &count, &kept);
  ASSERT_NE(table, nullptr) << WQXEFS_GetLastError();
  ASSERT_EQ(kept, uint32_t{kFiles + 2});
  EXPECT_EQ(Name(table[0]), "dcim/.");
  EXPECT_TRUE(WQXEFSX_IsFolder(&table[1]));
  EXPECT_EQ(Name(table[kFiles + 1]), "dcim/p2999.jpg");

  // The original listing still keeps 1024 entries.
  table = WQXEFS_GetFileList("dcim", &count, 0);
  ASSERT_NE(table, nullptr) << WQXEFS_GetLastError();
  EXPECT_EQ(count, uint32_t{kFiles + 2});
  EXPECT_EQ(Name(table[1023]), "p1023.jpg");
}

// The listing does not depend on the phone's version: one phone is enough.
INSTANTIATE_TEST_SUITE_P(Phones, WineListings, ::testing::Values(Variant{"SV2", kSv2}), VariantName);

using WineStops = WineTransfers;

TEST_P(WineStops, ReadStoppedFromTheCallback) {
  ASSERT_NO_FATAL_FAILURE(Start());
  WriteHostFile(phone_->Served("big.bin"), Pattern(kTenMiB, 3));
  g_seen.onRead = [](int call) {
    if (call == 2) WQXEFS_ReadFileStop();
  };
  EXPECT_FALSE(Read("big.bin"));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_STOPPED);
  EXPECT_EQ(g_seen.reads[2], 0);
  EXPECT_LT(g_seen.data.size(), kTenMiB);
  // The same connection serves on: nothing of the stopped read is left.
  g_seen = Seen{};
  const Bytes small = Pattern(1000, 4);
  WriteHostFile(phone_->Served("small.bin"), small);
  EXPECT_TRUE(Read("small.bin")) << WQXEFS_GetLastError();
  EXPECT_TRUE(g_seen.data == small);
  ExpectANewOpenWorks();
}

// The first delivery waits until the other thread has asked for the stop,
// so the file cannot be complete before it.
TEST_P(WineStops, ReadStoppedFromAnotherThread) {
  ASSERT_NO_FATAL_FAILURE(Start());
  WriteHostFile(phone_->Served("big.bin"), Pattern(kTenMiB, 5));
  Signal delivered, stopAsked;
  g_seen.onRead = [&](int call) {
    if (call != 1) return;
    delivered.Set();
    EXPECT_TRUE(stopAsked.Wait());
  };
  std::thread stopper([&] {
    EXPECT_TRUE(delivered.Wait());
    EXPECT_TRUE(WQXEFS_ReadFileStop());
    stopAsked.Set();
  });
  EXPECT_FALSE(Read("big.bin"));
  stopper.join();
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_STOPPED);
  EXPECT_EQ(g_seen.reads[2], 0);
  EXPECT_LT(g_seen.data.size(), kTenMiB);
  ExpectANewOpenWorks();
}

// Over a file that exists: the stopped write changes nothing in the served
// folder, neither that file nor a partial one beside it.
TEST_P(WineStops, WriteStoppedFromTheCallbackLeavesTheFolderUnchanged) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const Bytes before = Pattern(5000, 6);
  WriteHostFile(phone_->Served("keep.bin"), before);
  const std::set<std::string> entries = Entries(phone_->Served());
  g_seen.onWrite = [](int call) {
    if (call == 3) WQXEFS_WriteFileStop();
  };
  const Bytes bytes = Pattern(kTenMiB, 7);
  EXPECT_FALSE(WQXEFS_WriteFile("keep.bin", bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_STOPPED);
  EXPECT_EQ(g_seen.writes[1], 3);
  EXPECT_EQ(g_seen.writes[2], 0);
  EXPECT_EQ(Entries(phone_->Served()), entries);
  EXPECT_TRUE(ReadHostFile(phone_->Served("keep.bin")) == before);
  ExpectANewOpenWorks();
}

// WQXEFS_Close on another thread while the read is inside its callback: the
// receive thread's pending read is cancelled, and the read finds the link
// closed at its next look.
TEST_P(WineStops, CloseFromAnotherThreadDuringARead) {
  ASSERT_NO_FATAL_FAILURE(Start());
  WriteHostFile(phone_->Served("big.bin"), Pattern(kTenMiB, 8));
  Signal delivered, closed;
  g_seen.onRead = [&](int call) {
    if (call != 1) return;
    delivered.Set();
    EXPECT_TRUE(closed.Wait());
  };
  std::thread closer([&] {
    EXPECT_TRUE(delivered.Wait());
    EXPECT_TRUE(WQXEFS_Close());
    closed.Set();
  });
  EXPECT_FALSE(Read("big.bin"));
  closer.join();
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_LINK_LOST);
  EXPECT_EQ(g_seen.reads[2], 0);
  EXPECT_FALSE(WQXEFS_IsOpen());
  ExpectANewOpenWorks();
}

INSTANTIATE_TEST_SUITE_P(Phones, WineStops, ::testing::ValuesIn(kVersions), VariantName);

// Unplugged in the middle of a read: the receive thread's pending read fails
// (109 on a named pipe), the link closes and the waiting read wakes to find
// it closed. What was delivered before is the file's beginning. The phone
// logs its sessions and requests, so that a failure shows its side too.
const Variant kUnplugs[] = {
    {"SV1AfterBytes", With(kSv1, {"--unplug-after-bytes", "3000000", "--replug-after", "100", "--verbose"})},
    {"SV2AfterBytes", With(kSv2, {"--unplug-after-bytes", "3000000", "--replug-after", "100", "--verbose"})},
    {"SV2AtABlock", With(kSv2, {"--unplug-at", "read-data:5", "--replug-after", "100", "--verbose"})},
};

using WineUnplug = WineTransfers;

TEST_P(WineUnplug, UnplugMidReadIsLinkLost) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const Bytes served = Pattern(kTenMiB, 9);
  WriteHostFile(phone_->Served("big.bin"), served);
  EXPECT_FALSE(Read("big.bin"));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_LINK_LOST);
  EXPECT_EQ(g_seen.reads[0], 1);
  EXPECT_EQ(g_seen.reads[2], 0);
  EXPECT_FALSE(WQXEFS_IsOpen());
  ASSERT_LT(g_seen.data.size(), served.size());
  EXPECT_TRUE(std::equal(g_seen.data.begin(), g_seen.data.end(), served.begin()));
  ExpectANewOpenWorks();
}

INSTANTIATE_TEST_SUITE_P(Phones, WineUnplug, ::testing::ValuesIn(kUnplugs), VariantName);

} // namespace
