// The short commands without a phone: refused arguments and the closed link.
#include "efs/usb_wqxefs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace wqx {
namespace {

// The client is never opened. A call with acceptable arguments therefore ends with the
// disconnected code, and the last error shows whether the arguments or the link stopped it.
class ShortCommandsClosedTest : public ::testing::Test {
protected:
  std::unique_ptr<TUSBWQXEFS> client = std::make_unique<TUSBWQXEFS>();
};

// One row of the table. The commands return numbers or pointers, so each row's lambda reduces its
// result to a plain success flag.
struct ClosedCase {
  const char *name;
  std::function<bool(TUSBWQXEFS &)> call; // true when the call reported success
  int32_t lastError;
};

TEST_F(ShortCommandsClosedTest, Table) {
  // Paths may have 128 characters and app names 140, so longPath and longName are each one too
  // long. Being static, the strings can be used by lambdas that capture nothing.
  static const std::string longPath(129, 'x');
  static const std::string longestPath(128, 'x');
  static const std::string longName(141, 'n');
  UserCmd cmd{};
  int32_t level = -1;
  // Arguments are checked before the link: a null or over-long text gives the invalid argument
  // code although no phone is connected. A null level pointer is not an argument error for
  // GetBatteryLevel, so that row expects the disconnected code. An empty app name is refused like
  // a null one.
  const ClosedCase cases[] = {
      {"remove, no phone", [](TUSBWQXEFS &c) { return c.RemoveFile("a") != 0; }, EFS_ERR_DISCONNECTED},
      {"rename, no phone", [](TUSBWQXEFS &c) { return c.RenameFile("a", "b") != 0; }, EFS_ERR_DISCONNECTED},
      {"mkdir, no phone", [](TUSBWQXEFS &c) { return c.MakeDirectory("d") != 0; }, EFS_ERR_DISCONNECTED},
      {"rmdir, no phone", [](TUSBWQXEFS &c) { return c.DeleteDirectory("d") != 0; }, EFS_ERR_DISCONNECTED},
      {"free size, no phone", [](TUSBWQXEFS &c) { return c.GetFreeMemSize("/") != 0; }, EFS_ERR_DISCONNECTED},
      {"app info, no phone", [](TUSBWQXEFS &c) { return c.GetAppInfo("Notes") != nullptr; }, EFS_ERR_DISCONNECTED},
      {"battery, no phone", [&](TUSBWQXEFS &c) { return c.GetBatteryLevel(&level) != 0; }, EFS_ERR_DISCONNECTED},
      {"battery, no phone, no level", [](TUSBWQXEFS &c) { return c.GetBatteryLevel(nullptr) != 0; },
       EFS_ERR_DISCONNECTED},
      {"user command, no phone", [&](TUSBWQXEFS &c) { return c.SendUserCmd(&cmd) != 0; }, EFS_ERR_DISCONNECTED},
      {"remove, 128 characters fit", [](TUSBWQXEFS &c) { return c.RemoveFile(longestPath.c_str()) != 0; },
       EFS_ERR_DISCONNECTED},
      {"remove, 129 characters", [](TUSBWQXEFS &c) { return c.RemoveFile(longPath.c_str()) != 0; },
       EFS_ERR_INVALID_ARG},
      {"rename, long present path", [](TUSBWQXEFS &c) { return c.RenameFile(longPath.c_str(), "b") != 0; },
       EFS_ERR_INVALID_ARG},
      {"rename, long new path", [](TUSBWQXEFS &c) { return c.RenameFile("a", longPath.c_str()) != 0; },
       EFS_ERR_INVALID_ARG},
      {"mkdir, 129 characters", [](TUSBWQXEFS &c) { return c.MakeDirectory(longPath.c_str()) != 0; },
       EFS_ERR_INVALID_ARG},
      {"rmdir, 129 characters", [](TUSBWQXEFS &c) { return c.DeleteDirectory(longPath.c_str()) != 0; },
       EFS_ERR_INVALID_ARG},
      {"free size, 129 characters", [](TUSBWQXEFS &c) { return c.GetFreeMemSize(longPath.c_str()) != 0; },
       EFS_ERR_INVALID_ARG},
      {"app info, 141 characters", [](TUSBWQXEFS &c) { return c.GetAppInfo(longName.c_str()) != nullptr; },
       EFS_ERR_INVALID_ARG},
      {"app info, empty", [](TUSBWQXEFS &c) { return c.GetAppInfo("") != nullptr; }, EFS_ERR_INVALID_ARG},
      {"remove, null", [](TUSBWQXEFS &c) { return c.RemoveFile(nullptr) != 0; }, EFS_ERR_INVALID_ARG},
      {"rename, null present", [](TUSBWQXEFS &c) { return c.RenameFile(nullptr, "b") != 0; }, EFS_ERR_INVALID_ARG},
      {"rename, null new", [](TUSBWQXEFS &c) { return c.RenameFile("a", nullptr) != 0; }, EFS_ERR_INVALID_ARG},
      {"mkdir, null", [](TUSBWQXEFS &c) { return c.MakeDirectory(nullptr) != 0; }, EFS_ERR_INVALID_ARG},
      {"rmdir, null", [](TUSBWQXEFS &c) { return c.DeleteDirectory(nullptr) != 0; }, EFS_ERR_INVALID_ARG},
      {"free size, null", [](TUSBWQXEFS &c) { return c.GetFreeMemSize(nullptr) != 0; }, EFS_ERR_INVALID_ARG},
      {"app info, null", [](TUSBWQXEFS &c) { return c.GetAppInfo(nullptr) != nullptr; }, EFS_ERR_INVALID_ARG},
      {"user command, null", [](TUSBWQXEFS &c) { return c.SendUserCmd(nullptr) != 0; }, EFS_ERR_INVALID_ARG},
  };
  for (const ClosedCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A leftover value that each call must replace. All rows share one client, so without it a
    // call that sets no error could pass on the code of the row before.
    client->LastError = 99;
    EXPECT_FALSE(c.call(*client));
    EXPECT_EQ(client->LastError, c.lastError);
  }
}

// The output is written even when the call fails: it receives the level the client last stored,
// which is 0 at first and 80 once that has been set. Callers must go by the return value, not by a
// changed level.
TEST_F(ShortCommandsClosedTest, BatteryLevelWritesTheLastLevelOnFailure) {
  int32_t level = -1;
  EXPECT_FALSE(client->GetBatteryLevel(&level));
  EXPECT_EQ(level, 0);
  client->BatteryLevel = 80;
  EXPECT_FALSE(client->GetBatteryLevel(&level));
  EXPECT_EQ(level, 80);
}

// The client owns the text and frees it at the start of the next call, before the name is checked.
// A pointer from an earlier GetAppInfo is therefore dead even after a refused call.
TEST_F(ShortCommandsClosedTest, AppInfoReleasesTheEarlierTextEvenWhenRefused) {
  client->AppInfo.reset(new char[4]{'o', 'l', 'd', 0});
  EXPECT_EQ(client->GetAppInfo(""), nullptr);
  EXPECT_EQ(client->AppInfo, nullptr);
  client->AppInfo.reset(new char[4]{'o', 'l', 'd', 0});
  // The same holds when the name is fine and the closed link is what fails the call.
  EXPECT_EQ(client->GetAppInfo("Notes"), nullptr);
  EXPECT_EQ(client->AppInfo, nullptr);
}

} // namespace
} // namespace wqx
