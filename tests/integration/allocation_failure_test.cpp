// A failed allocation fails the call with EFS_ERR_NOT_ENOUGH_MEMORY: no
// exception reaches the host, and the library goes on working afterwards.
// This executable replaces the global operator new so that allocations on
// the test's thread can be made to fail; the phone runs on threads of its own
// and is not touched.
#include "wqxefs.h"

#include "phone/phone.h"
#include "platform/device_discovery.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>

namespace {

// Allocations on this thread of at least this many bytes fail.
constexpr std::size_t kNeverFails = static_cast<std::size_t>(-1);
thread_local std::size_t t_failFrom = kNeverFails;
// Counts down the allocations on this thread; the one that finds it at 1
// fails (0: none is counted).
thread_local int t_failNth = 0;

void *Allocate(std::size_t size) {
  if (size >= t_failFrom) throw std::bad_alloc();
  if (t_failNth > 0 && --t_failNth == 0) throw std::bad_alloc();
  if (void *block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

// The same for the forms that report a failure as null.
void *AllocateOrNull(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

// Allocations on this thread of `from` bytes or more fail while one of these
// lives.
class FailingAllocations {
public:
  explicit FailingAllocations(std::size_t from = 0) { t_failFrom = from; }
  ~FailingAllocations() { t_failFrom = kNeverFails; }
};

// The n-th allocation on this thread (from 1) fails while one of these lives.
class FailingAllocation {
public:
  explicit FailingAllocation(int n) { t_failNth = n; }
  ~FailingAllocation() { t_failNth = 0; }
  // Whether the allocation was made (and failed).
  static bool Made() { return t_failNth == 0; }
};

} // namespace

void *operator new(std::size_t size) { return Allocate(size); }
void *operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
// The library allocates some blocks (the write's chunk) with the forms that
// give null on failure; they come from, and go back to, the same heap.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return AllocateOrNull(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return AllocateOrNull(size); }
void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }

namespace {

namespace fs = std::filesystem;

WQXBOOL WQXEFS_CALL CopyXyz(void *, uint32_t offset, uint8_t *buffer, uint32_t length) {
  std::memcpy(buffer, &"xyz"[offset], length);
  return 1;
}
using wqx::phone::Phone;
using wqx::phone::PhoneOptions;

class AllocationFailureTest : public ::testing::Test {
protected:
  void SetUp() override {
    wqx::SetDeviceFolder(devices.Path());
    PhoneOptions options;
    options.root = served.Path();
    options.deviceFolder = devices.Path();
    options.name = wqxtest::UniqueName("m");
    options.solutionVersion = 2;
    options.bufferLength = 4096;
    options.rx = 2048;
    options.tx = 1024;
    options.batteryLevel = 66;
    options.appTexts["Notes"] = "Notes 1.0";
    phone = std::make_unique<Phone>(options);
    ASSERT_TRUE(WQXEFS_Open(phone->DevicePath().c_str()));
    fs::create_directory(fs::path(served.Path()) / "docs");
    std::ofstream(fs::path(served.Path()) / "docs" / "a.txt") << "abc";
  }

  void TearDown() override {
    WQXEFS_Close();
    phone.reset();
    wqx::SetDeviceFolder("/tmp/wqxefs-devices");
  }

  static IWQXEFS *Interface() {
    IWQXEFS *client = nullptr;
    CreateUSBWQXEFS(&client);
    return client;
  }

  wqxtest::TempDir devices;
  wqxtest::TempDir served;
  std::unique_ptr<Phone> phone; // last: stopped before the rest goes
};

// Every call that needs memory fails with its failure value and the last
// error 8 (one that finds what it needs kept from an earlier call may
// succeed); with memory again the session goes on.
TEST_F(AllocationFailureTest, CallsFailWithNotEnoughMemory) {
  const std::string path = phone->DevicePath();
  UserCmd cmd{1, 2, 0, {}};
  int32_t level = 0;
  uint32_t count = 0;
  const char data[] = "xyz";
  struct Case {
    const char *name;
    std::function<bool()> call; // true when the call reported failure
  };
  const Case cases[] = {
      {"WQXEFS_Open", [&] { return WQXEFS_Open(path.c_str()) == 0; }},
      {"WQXEFS_Init", [] { return WQXEFS_Init() == 0; }},
      {"WQXEFS_SetDefaultMode", [] { return WQXEFS_SetDefaultMode() == 0; }},
      {"WQXEFS_Reset", [] { return WQXEFS_Reset() == 0; }},
      {"WQXEFS_SetCmd", [] { WQXEFS_SetCmd(7); return WQXEFS_GetLastError() != 0; }},
      {"WQXEFS_GetFileList", [&] { return WQXEFS_GetFileList("docs", &count, 0) == nullptr; }},
      {"WQXEFS_GetUIFileList", [&] { return WQXEFS_GetUIFileList("docs", &count, 0) == nullptr; }},
      {"WQXEFSX_ListFolder", [&] { return WQXEFSX_ListFolder("docs", WQXEFSX_LIST_FILES, 0, &count, nullptr) == nullptr; }},
      {"WQXEFS_ReadFile", [] { return WQXEFS_ReadFile("docs/a.txt") == 0; }},
      {"WQXEFS_WriteFile", [&] { return WQXEFS_WriteFile("docs/b.txt", data, 3) == 0; }},
      {"WQXEFSX_WriteFileFrom", [&] { return WQXEFSX_WriteFileFrom("docs/b.txt", 3, CopyXyz, nullptr) == 0; }},
      {"WQXEFS_RemoveFile", [] { return WQXEFS_RemoveFile("docs/a.txt") == 0; }},
      {"WQXEFS_GetAppInfo", [] { return WQXEFS_GetAppInfo("Notes") == nullptr; }},
      {"WQXEFS_GetFreeMemSize", [] { return WQXEFS_GetFreeMemSize(".") == 0; }},
      {"MakeDirectory", [] { return MakeDirectory("new") == 0; }},
      {"DeleteDirectory", [] { return DeleteDirectory("docs") == 0; }},
      {"ChangePacketMode", [] { return ChangePacketMode() == 0; }},
      {"SendUserCmd", [&] { return SendUserCmd(&cmd) == 0; }},
      {"GetBatteryLevel", [&] { return GetBatteryLevel(&level) == 0; }},
      {"RenameFile", [] { return Interface()->RenameFile("docs/a.txt", "docs/c.txt") == 0; }},
      {"GetWQXInfo", [] { return Interface()->GetWQXInfo() == nullptr; }},
      {"interface SendUserCmd", [&] { return Interface()->SendUserCmd(&cmd) == 0; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WQXEFS_SetCmd(0); // last error 0
    bool failed = false;
    {
      FailingAllocations failing;
      failed = c.call();
    }
    if (failed) {
      EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_NOT_ENOUGH_MEMORY);
    }
  }
  // Discovery needs memory for the path of each phone it lists (through
  // SetupDi, Wine lists none).
  if (WQXEFS_GetConnectionString(&count) != nullptr) {
    char *table = nullptr;
    {
      FailingAllocations failing;
      table = WQXEFS_GetConnectionString(&count);
    }
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_NOT_ENOUGH_MEMORY);
  }
  EXPECT_TRUE(WQXEFS_IsOpen());
  EXPECT_TRUE(GetBatteryLevel(&level));
  EXPECT_EQ(level, 66);
  EXPECT_TRUE(fs::exists(fs::path(served.Path()) / "docs" / "a.txt"));
  ASSERT_NE(WQXEFS_GetFileList("docs", &count, 0), nullptr);
  EXPECT_EQ(count, 3u);
}

std::atomic<int32_t> g_delivered{0};

// Counts the bytes of the file ("b" only) that a read delivers.
void WQXEFS_CALL CountDelivered(int32_t kind, int32_t, int32_t, const uint8_t *data, int32_t length) {
  if (kind == 1 && std::count(data, data + length, 'b') == length) g_delivered += length;
}

// With every allocation of 1000 bytes or more failing on the calling thread,
// the read's blocks of 1024 bytes still move to the callback by exchanges of
// storage while the read keeps up with the phone; a block that finds the
// next one behind it is copied, and that copy fails. So the read either
// delivers the whole file or fails with the memory code, having delivered
// only the file's bytes; either way the next session reads.
TEST_F(AllocationFailureTest, ReadWithFailingAllocationsEndsWholeOrWithTheMemoryCode) {
  std::ofstream(fs::path(served.Path()) / "big.bin") << std::string(5000, 'b');
  g_delivered = 0;
  WQXEFS_SetReadFileEvent(CountDelivered);
  bool read = false;
  {
    FailingAllocations failing(1000);
    read = WQXEFS_ReadFile("big.bin") != 0;
  }
  if (read) {
    EXPECT_EQ(g_delivered.load(), 5000);
  } else {
    EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_NOT_ENOUGH_MEMORY);
    EXPECT_LT(g_delivered.load(), 5000);
  }
  WQXEFS_Close();
  ASSERT_TRUE(WQXEFS_Open(phone->DevicePath().c_str()));
  g_delivered = 0;
  EXPECT_TRUE(WQXEFS_ReadFile("big.bin")) << WQXEFS_GetLastError();
  EXPECT_EQ(g_delivered.load(), 5000);
  WQXEFS_SetReadFileEvent(nullptr);
}

// One failed allocation, at each place a call allocates: the call either
// succeeds or fails with the memory code, and leaves nothing behind: the
// link stays open and the same call right after gives what it gives without
// the failure.
TEST_F(AllocationFailureTest, OneFailedAllocationLeavesTheNextCallAsItWas) {
  uint32_t count = 0;
  int32_t level = 0;
  struct Case {
    const char *name;
    std::function<bool()> call; // true when it succeeded
    std::function<void()> prepare = [] {};
  };
  const fs::path made = fs::path(served.Path()) / "made";
  const Case cases[] = {
      {"WQXEFS_GetFileList", [&] { return WQXEFS_GetFileList("docs", &count, 0) != nullptr; }},
      {"WQXEFS_GetAppInfo", [] { return WQXEFS_GetAppInfo("Notes") != nullptr; }},
      {"MakeDirectory", [] { return MakeDirectory("made") != 0; }, [&] { fs::remove(made); }},
      {"WQXEFS_ReadFile", [] { return WQXEFS_ReadFile("docs/a.txt") != 0; }},
      {"GetBatteryLevel", [&] { return GetBatteryLevel(&level) != 0; }},
      {"WQXEFS_GetFreeMemSize", [] { return WQXEFS_GetFreeMemSize(".") != 0; }},
  };
  for (const Case &c : cases) {
    for (int n = 1; n <= 30; ++n) {
      SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(n));
      bool succeeded = false;
      bool failed = false;
      c.prepare();
      {
        FailingAllocation failing(n);
        succeeded = c.call();
        failed = FailingAllocation::Made();
      }
      if (!succeeded) {
        EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_NOT_ENOUGH_MEMORY);
      }
      EXPECT_TRUE(WQXEFS_IsOpen());
      c.prepare();
      EXPECT_TRUE(c.call()) << "the call after it: " << WQXEFS_GetLastError();
      if (!failed) break; // the call makes fewer than n allocations
    }
  }
}

} // namespace
