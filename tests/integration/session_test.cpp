// Open, close, reset, device information and the short commands through the
// exports, against the emulated phone serving a temporary folder.
#include "wqxefs.h"

#include "base/time_limits.h"
#include "protocol/device_errors.h"
#include "phone/phone.h"
#include "platform/device_discovery.h"
#include "tests/support/session_script.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using wqx::phone::Phone;
using wqx::phone::PhoneOptions;

struct Variant {
  uint16_t solutionVersion;
  std::optional<uint32_t> digestKey;
};

std::string VariantName(const ::testing::TestParamInfo<Variant> &info) {
  return "SV" + std::to_string(info.param.solutionVersion) + (info.param.digestKey ? "Digest" : "Plain");
}

class SessionTest : public ::testing::Test {
protected:
  void SetUp() override { wqx::SetDeviceFolder(devices.Path()); }
  void TearDown() override {
    WQXEFS_Close();
    phone.reset();
    wqx::RestoreTimeLimits();
    wqx::SetDeviceFolder("/tmp/wqxefs-devices");
  }

  PhoneOptions Options(uint16_t sv = 2, std::optional<uint32_t> key = std::nullopt) {
    PhoneOptions options;
    options.root = served.Path();
    options.deviceFolder = devices.Path();
    options.name = wqxtest::UniqueName("p"); // pipe names are global on Windows
    options.solutionVersion = sv;
    options.bufferLength = 4096;
    options.rx = 2048;
    options.tx = 1024;
    options.digestKey = key;
    options.batteryLevel = 77;
    options.freeSize = 123456;
    options.appTexts["Notes"] = "Notes 1.0";
    return options;
  }

  void Start(const PhoneOptions &options) { phone = std::make_unique<Phone>(options); }
  bool Open() { return WQXEFS_Open(phone->DevicePath().c_str()) != 0; }
  fs::path Served(const std::string &relative) const { return fs::path(served.Path()) / relative; }

  static IWQXEFS *Interface() {
    IWQXEFS *client = nullptr;
    CreateUSBWQXEFS(&client);
    return client;
  }

  wqxtest::TempDir devices;
  wqxtest::TempDir served;
  std::unique_ptr<Phone> phone; // last: stopped before the rest goes
};

class SessionVariantTest : public SessionTest, public ::testing::WithParamInterface<Variant> {};

// Everything a session does, on each kind of phone: the folder served
// changes as the operations say.
TEST_P(SessionVariantTest, OperationsChangeTheServedFolder) {
  Start(Options(GetParam().solutionVersion, GetParam().digestKey));
  ASSERT_TRUE(Open());
  wqxtest::RunSession({GetParam().solutionVersion, 4096, 123456, 77, "Notes 1.0"}, served.Path());
}

INSTANTIATE_TEST_SUITE_P(Phones, SessionVariantTest,
                         ::testing::Values(Variant{1, std::nullopt}, Variant{2, std::nullopt},
                                           Variant{1, 0x5EED0001u}, Variant{2, 0x5EED0002u}),
                         VariantName);

// The phone's own codes come back unchanged as the last error.
TEST_F(SessionTest, DeviceErrorsBecomeTheLastError) {
  Start(Options());
  ASSERT_TRUE(Open());
  fs::create_directory(Served("full"));
  std::ofstream(Served("full/x")) << "x";
  EXPECT_FALSE(WQXEFS_RemoveFile("missing.txt"));
  EXPECT_EQ(WQXEFS_GetLastError(), wqx::PHONE_ERR_NOT_FOUND);
  EXPECT_FALSE(MakeDirectory("full"));
  EXPECT_EQ(WQXEFS_GetLastError(), wqx::PHONE_ERR_EXISTS);
  EXPECT_FALSE(DeleteDirectory("full"));
  EXPECT_EQ(WQXEFS_GetLastError(), wqx::PHONE_ERR_NOT_EMPTY);
  EXPECT_FALSE(WQXEFS_RemoveFile("../outside"));
  EXPECT_EQ(WQXEFS_GetLastError(), wqx::PHONE_ERR_BAD_PATH);
  EXPECT_EQ(WQXEFS_GetAppInfo("Unknown"), nullptr);
  EXPECT_EQ(WQXEFS_GetLastError(), wqx::PHONE_ERR_NO_APPLICATION);
  EXPECT_TRUE(fs::exists(Served("full/x")));
  EXPECT_TRUE(WQXEFS_IsOpen());
}

// Over-long and missing arguments are refused before anything is sent.
TEST_F(SessionTest, RefusedArgumentsLeaveThePhoneAlone) {
  Start(Options());
  ASSERT_TRUE(Open());
  const std::string longName(129, 'x');
  std::ofstream(Served(longName.substr(0, 128))) << "x";
  EXPECT_FALSE(WQXEFS_RemoveFile(longName.c_str()));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_INVALID_ARG);
  EXPECT_TRUE(fs::exists(Served(longName.substr(0, 128))));
  EXPECT_FALSE(MakeDirectory(nullptr));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_INVALID_ARG);
  EXPECT_EQ(WQXEFS_GetAppInfo(""), nullptr);
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_INVALID_ARG);
  EXPECT_TRUE(WQXEFS_RemoveFile(longName.substr(0, 128).c_str()));
}

// A null pointer for a value handed back is not written; the call does all
// else it does.
TEST_F(SessionTest, NullOutPointersAreNotWritten) {
  Start(Options());
  ASSERT_TRUE(Open());
  fs::create_directory(Served("docs"));
  std::ofstream(Served("docs/a.txt")) << "a";
  uint32_t listedCount = 0;
  char *const listed = WQXEFS_GetConnectionString(&listedCount);
  struct Case {
    const char *name;
    std::function<bool()> call; // true when the call did what it does
  };
  const Case cases[] = {
      {"CreateUSBWQXEFS", [] { return CreateUSBWQXEFS(nullptr) == nullptr; }},
      // The same table as with a count (none where discovery lists no phone).
      {"WQXEFS_GetConnectionString", [&] { return WQXEFS_GetConnectionString(nullptr) == listed; }},
      {"GetConnectionString", [&] { return Interface()->GetConnectionString(nullptr) == listed; }},
      {"WQXEFS_GetFileList", [] { return WQXEFS_GetFileList("docs", nullptr, 0) != nullptr; }},
      {"WQXEFS_GetUIFileList", [] { return WQXEFS_GetUIFileList("docs", nullptr, 1) != nullptr; }},
      {"GetFileList", [] { return Interface()->GetFileList("docs", nullptr, 0) != nullptr; }},
      {"GetBatteryLevel", [] { return GetBatteryLevel(nullptr) != 0; }},
      {"interface GetBatteryLevel", [] { return Interface()->GetBatteryLevel(nullptr) != 0; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.call());
    EXPECT_EQ(WQXEFS_GetLastError(), 0);
  }
  uint32_t count = 0;
  ASSERT_NE(WQXEFS_GetFileList("docs", &count, 0), nullptr);
  EXPECT_EQ(count, 3u); // ".", ".." and a.txt
}

TEST_F(SessionTest, OpenWithoutAPhoneIsDriverNotFound) {
  EXPECT_FALSE(WQXEFS_Open((devices.Path() + "/nobody").c_str()));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_DRIVER_NOT_FOUND);
  EXPECT_FALSE(WQXEFS_IsOpen());
}

// Open fails with EFS_ERR_OPEN_FAILED, not the phone's code, and closes.
TEST_F(SessionTest, OpenFailsWhenTheResetIsRefused) {
  PhoneOptions options = Options();
  options.faults.errorOn.push_back({5, 0, 0x1234});
  Start(options);
  EXPECT_FALSE(Open());
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_OPEN_FAILED);
  EXPECT_FALSE(WQXEFS_IsOpen());
}

TEST_F(SessionTest, OpenFailsWhenUnpluggedDuringOpen) {
  PhoneOptions options = Options();
  options.faults.unplugAtStep = "7"; // the device information request
  Start(options);
  EXPECT_FALSE(Open());
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_OPEN_FAILED);
  EXPECT_FALSE(WQXEFS_IsOpen());
}

TEST_F(SessionTest, UnplugMakesEveryShortCommandDisconnected) {
  Start(Options());
  ASSERT_TRUE(Open());
  int32_t level = -1;
  ASSERT_TRUE(GetBatteryLevel(&level));
  phone->Unplug();
  // The receive thread notices and closes the link (a request written
  // before that fails on its write, with last error 0).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (WQXEFS_IsOpen() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(WQXEFS_IsOpen());
  level = -1;
  EXPECT_FALSE(GetBatteryLevel(&level));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_DISCONNECTED);
  EXPECT_EQ(level, 77); // the last level reported
  EXPECT_FALSE(WQXEFS_RemoveFile("a"));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_DISCONNECTED);
}

TEST_F(SessionTest, ReopenAfterCloseInDigestMode) {
  Start(Options(2, 0xABCD0123u));
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WQXEFS_Close());
  // The key request now goes out signed with the earlier key; the phone
  // checks every block.
  ASSERT_TRUE(Open());
  ASSERT_TRUE(MakeDirectory("again"));
  EXPECT_TRUE(fs::is_directory(Served("again")));
}

TEST_F(SessionTest, SilentPhoneTimesOut) {
  PhoneOptions options = Options();
  options.faults.silentOn.push_back({51, 0, 0});
  Start(options);
  ASSERT_TRUE(Open());
  ASSERT_TRUE(wqx::SetTimeLimit(wqx::limits::kBatteryLevel.name, 100));
  int32_t level = -1;
  EXPECT_FALSE(GetBatteryLevel(&level));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_TIMEOUT);
  EXPECT_TRUE(WQXEFS_IsOpen());
}

TEST_F(SessionTest, InitWithAndWithoutAPhone) {
  EXPECT_TRUE(WQXEFS_Init());
  Start(Options());
  ASSERT_TRUE(Open());
  EXPECT_TRUE(WQXEFS_Init());
  EXPECT_EQ(WQXEFS_GetFreeMemSize("."), 123456u);
}

} // namespace
