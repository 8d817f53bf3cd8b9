// One operation at a time: a second one, from another thread or from a
// callback of the first, is refused as a duplicate request and touches
// nothing; only the stop calls run beside a transfer.
#include "wqxefs.h"

#include "phone/phone.h"
#include "platform/alert.h"
#include "platform/device_discovery.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_name.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using wqx::phone::Phone;
using wqx::phone::PhoneOptions;

const char kDuplicate[] = "WQXFileManager DLL Error! Duplicate SendPacket called";

class ConcurrentCallsTest : public ::testing::Test {
protected:
  void SetUp() override {
    wqx::SetDeviceFolder(devices.Path());
    wqx::SetAlertHook([this](const std::string &text) {
      std::lock_guard<std::mutex> hold(alertLock);
      alerts.push_back(text);
    });
    PhoneOptions options;
    options.root = served.Path();
    options.deviceFolder = devices.Path();
    options.name = wqxtest::UniqueName("c");
    options.solutionVersion = 2;
    options.bufferLength = 4096;
    options.rx = 2048;
    options.tx = 1024;
    options.freeSize = 123456;
    phone = std::make_unique<Phone>(options);
    ASSERT_TRUE(WQXEFS_Open(phone->DevicePath().c_str()));
  }

  void TearDown() override {
    WQXEFS_SetReadFileEvent(nullptr);
    WQXEFS_Close();
    phone.reset();
    wqx::SetAlertHook(nullptr);
    wqx::SetDeviceFolder("/tmp/wqxefs-devices");
  }

  std::vector<std::string> Alerts() {
    std::lock_guard<std::mutex> hold(alertLock);
    return alerts;
  }

  wqxtest::TempDir devices;
  wqxtest::TempDir served;
  std::mutex alertLock;
  std::vector<std::string> alerts; // guarded by alertLock
  std::unique_ptr<Phone> phone;    // last: stopped before the rest goes
};

// Two threads sending user commands as fast as they can: each call either
// succeeds or is refused with the duplicate-request alert, and nothing else.
TEST_F(ConcurrentCallsTest, TwoThreadsSendingUserCommands) {
  constexpr int kCalls = 500;
  std::atomic<int> succeeded{0};
  std::atomic<int> failed{0};
  auto hammer = [&](uint32_t arg) {
    UserCmd cmd{arg, 0, 2, {'h', 'i'}};
    for (int i = 0; i < kCalls; ++i) {
      if (SendUserCmd(&cmd)) ++succeeded;
      else ++failed;
    }
  };
  std::thread first(hammer, 1);
  std::thread second(hammer, 2);
  first.join();
  second.join();
  EXPECT_EQ(succeeded + failed, 2 * kCalls);
  EXPECT_GT(succeeded, 0);
  const std::vector<std::string> shown = Alerts();
  EXPECT_EQ(static_cast<int>(shown.size()), failed.load());
  for (const std::string &text : shown) EXPECT_EQ(text, kDuplicate);
  UserCmd cmd{3, 0, 0, {}};
  EXPECT_TRUE(SendUserCmd(&cmd));
  EXPECT_EQ(WQXEFS_GetLastError(), 0);
}

// Threads listing the attached phones at once: each fill of the one table
// runs alone, and every call lists what a call alone lists (where discovery
// finds the published phone, that phone).
TEST_F(ConcurrentCallsTest, ThreadsListingPhonesAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 200;
  uint32_t alone = 0;
  char *const table = WQXEFS_GetConnectionString(&alone);
  const std::string first = table != nullptr ? table : "";
  std::atomic<int> wrong{0};
  auto list = [&] {
    for (int i = 0; i < kCalls; ++i) {
      uint32_t count = 0;
      if (WQXEFS_GetConnectionString(&count) != table || count != alone) ++wrong;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(list);
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // Read once no fill runs: the contents change at every call.
  if (table != nullptr) {
    EXPECT_EQ(std::string(table), first);
  }
}

// What the read callback tried while the read ran.
struct DuringRead {
  int calls = 0;
  uint32_t freeSize = 1;         // GetFreeMemSize from the callback
  WQXBOOL userCmd = 1;           // SendUserCmd from the callback
  WQXBOOL openElsewhere = 1;     // WQXEFS_Open from another thread
  WQXBOOL listElsewhere = 1;     // a listing from another thread
  int32_t errorAfterRefusals = -1;
  std::string devicePath;
  Bytes data;
} g_during;

void WQXEFS_CALL TryCallsDuringRead(int32_t kind, int32_t, int32_t, const uint8_t *data, int32_t length) {
  if (kind != 1) return;
  g_during.data.insert(g_during.data.end(), data, data + length);
  if (++g_during.calls != 1) return;
  g_during.freeSize = WQXEFS_GetFreeMemSize(".");
  UserCmd cmd{1, 2, 0, {}};
  g_during.userCmd = SendUserCmd(&cmd);
  std::thread other([] {
    g_during.openElsewhere = WQXEFS_Open(g_during.devicePath.c_str());
    uint32_t count = 0;
    g_during.listElsewhere = WQXEFS_GetFileList("/", &count, 0) != nullptr;
  });
  other.join();
  g_during.errorAfterRefusals = WQXEFS_GetLastError();
}

// Calls made while a read runs, from its callback and from another thread,
// are refused at once; the read goes on to the whole file.
TEST_F(ConcurrentCallsTest, CallsDuringAReadAreRefusedAndTheReadGoesOn) {
  Bytes content(5 * 1024 + 17);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7);
  std::ofstream(fs::path(served.Path()) / "f.bin", std::ios::binary)
      .write(reinterpret_cast<const char *>(content.data()), static_cast<std::streamsize>(content.size()));
  g_during = DuringRead{};
  g_during.devicePath = phone->DevicePath();
  WQXEFS_SetReadFileEvent(TryCallsDuringRead);
  EXPECT_TRUE(WQXEFS_ReadFile("f.bin")) << WQXEFS_GetLastError();
  EXPECT_EQ(WQXEFS_GetLastError(), 0);
  EXPECT_EQ(g_during.data, content);
  EXPECT_EQ(g_during.freeSize, 0u);
  EXPECT_EQ(g_during.userCmd, 0);
  EXPECT_EQ(g_during.openElsewhere, 0);
  EXPECT_EQ(g_during.listElsewhere, 0);
  EXPECT_EQ(g_during.errorAfterRefusals, 0); // the refused calls left it alone
  EXPECT_EQ(Alerts(), std::vector<std::string>(4, kDuplicate));
  EXPECT_TRUE(WQXEFS_IsOpen());
  EXPECT_EQ(WQXEFS_GetFreeMemSize("."), 123456u);
}

// GetLastError and GetWQXConfig take no guard: a host thread reads them in a
// loop while another thread opens, lists and reads. The last error is one
// whole value, and the device record stays where it is and keeps what the
// phone sent (ThreadSanitizer checks that nothing is written under the
// reader).
TEST_F(ConcurrentCallsTest, LastErrorAndDeviceRecordAreReadBesideOperations) {
  std::ofstream(fs::path(served.Path()) / "f.bin", std::ios::binary) << std::string(3000, 'r');
  const WQXConfig *record = WQXEFS_GetWQXConfig();
  ASSERT_NE(record, nullptr);
  const WQXConfig first = *record;
  std::atomic<bool> done{false};
  std::atomic<int> looks{0};
  std::thread reader([&] {
    while (!done.load()) {
      int32_t error = WQXEFS_GetLastError();
      const WQXConfig *now = WQXEFS_GetWQXConfig();
      if (now != nullptr) {
        EXPECT_EQ(now, record) << "the device record moved";
        // Packed fields: compared as values, never bound to a reference.
        EXPECT_EQ(static_cast<int>(now->SolutionVersion), static_cast<int>(first.SolutionVersion));
        EXPECT_EQ(static_cast<uint32_t>(now->BufferLength), static_cast<uint32_t>(first.BufferLength));
      }
      EXPECT_GE(error, 0);
      ++looks;
    }
  });
  uint32_t count = 0;
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(WQXEFS_Open(phone->DevicePath().c_str())) << WQXEFS_GetLastError();
    EXPECT_NE(WQXEFS_GetFileList("/", &count, 1), nullptr) << WQXEFS_GetLastError();
    EXPECT_TRUE(WQXEFS_ReadFile("f.bin")) << WQXEFS_GetLastError();
    EXPECT_FALSE(WQXEFS_ReadFile("missing.bin"));
  }
  done = true;
  reader.join();
  EXPECT_GT(looks.load(), 0);
}

} // namespace
