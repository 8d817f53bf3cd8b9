// WQXEFSX_ListFolder through the exports against the emulated phone: every
// record of a folder larger than the original listings' table, in the
// phone's order, with their modes, progress and errors; and the original
// listings beside it, which keep their table of 1024 entries.
#include "wqxefs.h"

#include "base/time_limits.h"
#include "phone/phone.h"
#include "protocol/device_errors.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The progress calls of one listing.
struct Reports {
  int calls[3] = {0, 0, 0};
  int32_t lastReceived = -1;
  int32_t lastTotal = -1;
  int32_t lastKind = -1;
} g_reports;

void WQXEFS_CALL OnList(int32_t kind, int32_t received, int32_t total) {
  ++g_reports.calls[kind];
  g_reports.lastKind = kind;
  g_reports.lastReceived = received;
  g_reports.lastTotal = total;
}

std::string Name(const FileEntry &entry) { return std::string(entry.name, strnlen(entry.name, sizeof entry.name)); }

std::string FileName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "f%05d", i);
  return name;
}

class FolderListingTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_reports = Reports{};
    WQXEFS_SetGetFileListEvent(OnList);
    // The emulator reads a folder of thousands of files before it answers
    // the listing's request; under Wine on a busy machine that took longer
    // than the request's 10 s. No test here waits for that limit to run out.
    ASSERT_TRUE(wqx::SetTimeLimit(wqx::limits::kFileList.name, 60000));
  }
  void TearDown() override {
    WQXEFS_Close();
    phone.reset();
    WQXEFS_SetGetFileListEvent(nullptr);
    wqx::RestoreTimeLimits();
  }

  void Start(const wqx::phone::PhoneOptions &options) {
    phone = std::make_unique<wqx::phone::Phone>(options);
    ASSERT_TRUE(WQXEFS_Open(phone->DevicePath().c_str())) << WQXEFS_GetLastError();
  }
  void Start() { Start(Options()); }

  wqx::phone::PhoneOptions Options() {
    wqx::phone::PhoneOptions options;
    options.root = root.Path();
    options.deviceFolder = devices.Path();
    options.name = wqxtest::UniqueName("l"); // pipe names are global on Windows
    return options;
  }

  // A folder of n files named f00000 on, file i of i % 7 bytes (sized) or
  // empty.
  void MakeFolder(const std::string &folder, int n, bool sized = true) {
    fs::create_directory(fs::path(root.Path()) / folder);
    for (int i = 0; i < n; ++i) {
      std::ofstream out(fs::path(root.Path()) / folder / FileName(i), std::ios::binary);
      if (sized) out << std::string(static_cast<size_t>(i % 7), 'x');
    }
  }

  // A listing that must succeed; its table, count and entries kept.
  struct Listed {
    FileEntry *table = nullptr;
    uint32_t count = 0;
    uint32_t kept = 0;
  };
  Listed List(const char *folder, uint32_t list, uint32_t mode) {
    g_reports = Reports{};
    Listed result;
    result.table = WQXEFSX_ListFolder(folder, list, mode, &result.count, &result.kept);
    EXPECT_NE(result.table, nullptr) << WQXEFS_GetLastError();
    return result;
  }

  // Entries 0 to n - 1 of table are the files f<first> on, in order, of the
  // sizes MakeFolder gave them.
  static void ExpectFiles(const FileEntry *table, int first, int n, const std::string &prefix = "",
                          bool sized = true) {
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(Name(table[i]), prefix + FileName(first + i)) << "entry " << i;
      ASSERT_EQ(static_cast<uint32_t>(table[i].size), sized ? static_cast<uint32_t>((first + i) % 7) : 0u) << "entry " << i;
      ASSERT_FALSE(WQXEFSX_IsFolder(&table[i])) << "entry " << i;
    }
  }

  wqxtest::TempDir root, devices;
  std::unique_ptr<wqx::phone::Phone> phone;
};

TEST_F(FolderListingTest, EveryEntryOfThreeThousandFilesInOrder) {
  MakeFolder("dcim", 3000);
  fs::create_directory(fs::path(root.Path()) / "dcim" / "sub");
  Start();

  // Mode 0: the names without the folder, "." and ".." left out.
  Listed listed = List("dcim", WQXEFSX_LIST_FILES, 0);
  ASSERT_NE(listed.table, nullptr);
  EXPECT_EQ(listed.count, 3003u);
  ASSERT_EQ(listed.kept, 3001u);
  ExpectFiles(listed.table, 0, 3000);
  EXPECT_EQ(Name(listed.table[3000]), "sub");
  EXPECT_TRUE(WQXEFSX_IsFolder(&listed.table[3000]));
  EXPECT_EQ(g_reports.calls[0], 1);
  EXPECT_EQ(g_reports.calls[2], 1);
  EXPECT_EQ(g_reports.lastKind, 2);
  EXPECT_EQ(g_reports.lastReceived, 3003);
  EXPECT_EQ(g_reports.lastTotal, 3003);

  // Mode 1 (ls -a): every record as the phone named it, "." and ".." first.
  listed = List("dcim", WQXEFSX_LIST_UI, 1);
  ASSERT_NE(listed.table, nullptr);
  EXPECT_EQ(listed.count, 3003u);
  ASSERT_EQ(listed.kept, 3003u);
  EXPECT_EQ(Name(listed.table[0]), "dcim/.");
  EXPECT_EQ(Name(listed.table[1]), "dcim/..");
  EXPECT_TRUE(WQXEFSX_IsFolder(&listed.table[0]));
  ExpectFiles(listed.table + 2, 0, 3000, "dcim/");
  EXPECT_EQ(Name(listed.table[3002]), "dcim/sub");
  // The UI listing reports its end as kind 1, as WQXEFS_GetUIFileList does.
  EXPECT_EQ(g_reports.calls[0], 1);
  EXPECT_EQ(g_reports.calls[2], 0);
  EXPECT_EQ(g_reports.lastKind, 1);
  EXPECT_EQ(g_reports.lastReceived, 3003);

  // Any other mode keeps none: a table of no entries, the count all the same.
  listed = List("dcim", WQXEFSX_LIST_FILES, 2);
  EXPECT_EQ(listed.count, 3003u);
  EXPECT_EQ(listed.kept, 0u);

  // The table of the last listing is filled again in place: after the
  // 3,003 records of mode 1, mode 0 keeps 3,001 and the two behind are zero.
  listed = List("dcim", WQXEFSX_LIST_UI, 1);
  ASSERT_EQ(listed.kept, 3003u);
  listed = List("dcim", WQXEFSX_LIST_FILES, 0);
  ASSERT_EQ(listed.kept, 3001u);
  ExpectFiles(listed.table, 0, 3000);
  EXPECT_EQ(Name(listed.table[3001]), "");
  EXPECT_EQ(Name(listed.table[3002]), "");
  // A small folder after the large one.
  Listed small = List("dcim/sub", WQXEFSX_LIST_FILES, 1);
  ASSERT_EQ(small.kept, 2u);
  EXPECT_EQ(Name(small.table[1]), "dcim/sub/..");

  // The original listings keep their table of 1024 entries.
  listed = List("dcim", WQXEFSX_LIST_FILES, 0);
  ASSERT_EQ(listed.kept, 3001u);
  uint32_t count = 0;
  FileEntry *table = WQXEFS_GetFileList("dcim", &count, 0);
  ASSERT_NE(table, nullptr) << WQXEFS_GetLastError();
  EXPECT_EQ(count, 3003u);
  ExpectFiles(table, 0, 1024);
  table = WQXEFS_GetUIFileList("dcim", &count, 1);
  ASSERT_NE(table, nullptr) << WQXEFS_GetLastError();
  EXPECT_EQ(Name(table[1023]), "dcim/" + FileName(1021));
  // Neither changed the extension's table, which stays until its next call,
  // nor does the extension change theirs.
  ExpectFiles(listed.table, 0, 3000);
  Listed again = List("dcim", WQXEFSX_LIST_FILES, 1);
  ASSERT_NE(again.table, nullptr);
  EXPECT_EQ(Name(table[0]), "dcim/.");
  EXPECT_EQ(Name(table[1023]), "dcim/" + FileName(1021));
}

// The most a phone lists: 65,533 entries with "." and ".."; one more and the
// phone refuses the folder, and the listing gives the phone's code. Not in
// the Windows leg: under Wine the emulator takes longer to read a folder of
// 65,533 files than the listing's request may wait, and the whole leg slows
// down meanwhile; the listing itself is the same code on both systems, and
// a DLL-linked listing of 3,000 files runs there.
TEST_F(FolderListingTest, TheLargestFolderListsCompletelyAndALargerOneIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "a folder of 65,533 files is too slow to serve under Wine";
#endif
  MakeFolder("full", 65533, false);
  Start();
  Listed listed = List("full", WQXEFSX_LIST_FILES, 0);
  ASSERT_NE(listed.table, nullptr);
  EXPECT_EQ(listed.count, 65535u);
  ASSERT_EQ(listed.kept, 65533u);
  ExpectFiles(listed.table, 0, 65533, "", false);

  const fs::path oneMore = fs::path(root.Path()) / "full" / "one-more";
  std::ofstream(oneMore).close();
  uint32_t count = 7, kept = 7;
  EXPECT_EQ(WQXEFSX_ListFolder("full", WQXEFSX_LIST_FILES, 0, &count, &kept), nullptr);
  EXPECT_EQ(WQXEFS_GetLastError(), static_cast<int32_t>(wqx::PHONE_ERR_TOO_LARGE));
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(kept, 7u);
}

TEST_F(FolderListingTest, FailuresWriteNothingAndGiveTheirCode) {
  MakeFolder("dir", 3);
  Start();
  const std::string tooLong(129, 'a');
  struct Case {
    const char *name;
    const char *folder;
    uint32_t list;
    int32_t error;
  };
  const Case cases[] = {
      {"missing folder", "nowhere", WQXEFSX_LIST_FILES, static_cast<int32_t>(wqx::PHONE_ERR_NOT_FOUND)},
      {"a file", "dir/f00001", WQXEFSX_LIST_UI, static_cast<int32_t>(wqx::PHONE_ERR_NOT_A_FOLDER)},
      {"null folder", nullptr, WQXEFSX_LIST_FILES, EFS_ERR_INVALID_ARG},
      {"folder over 128 characters", tooLong.c_str(), WQXEFSX_LIST_FILES, EFS_ERR_INVALID_ARG},
      {"unknown listing", "dir", 2, EFS_ERR_INVALID_ARG},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_reports = Reports{};
    uint32_t count = 7, kept = 7;
    EXPECT_EQ(WQXEFSX_ListFolder(c.folder, c.list, 0, &count, &kept), nullptr);
    EXPECT_EQ(WQXEFS_GetLastError(), c.error);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(kept, 7u);
    EXPECT_EQ(g_reports.calls[0], 0); // no go-ahead, no progress
  }
  // Null count and kept are not written; the listing works all the same.
  FileEntry *table = WQXEFSX_ListFolder("dir", WQXEFSX_LIST_FILES, 0, nullptr, nullptr);
  ASSERT_NE(table, nullptr) << WQXEFS_GetLastError();
  ExpectFiles(table, 0, 3);
}

TEST_F(FolderListingTest, UnplugDuringTheStreamIsDisconnected) {
  MakeFolder("dir", 300);
  wqx::phone::PhoneOptions options = Options();
  options.faults.unplugAtStep = "listing-records";
  options.faults.unplugAtOccurrence = 1;
  Start(options);
  uint32_t count = 7, kept = 7;
  EXPECT_EQ(WQXEFSX_ListFolder("dir", WQXEFSX_LIST_FILES, 0, &count, &kept), nullptr);
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_DISCONNECTED);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(kept, 7u);
  EXPECT_EQ(g_reports.calls[2], 0);
}

} // namespace
