/*
 * Checks the exports from two sides: what each call returns, and what the served folder then holds
 * on disk or what SessionPhone says the phone answers. RunSession runs the steps in a fixed order
 * on one open session, and closing comes last because the other steps need the phone open.
 */
#include "tests/support/session_script.h"

#include "wqxefs.h"

#include <gtest/gtest.h>

#include <fstream>

namespace wqxtest {
namespace {

namespace fs = std::filesystem;

IWQXEFS *Interface() {
  IWQXEFS *client = nullptr;
  CreateUSBWQXEFS(&client);
  return client;
}

void ExpectDeviceInformation(const SessionPhone &phone) {
  EXPECT_TRUE(WQXEFS_IsOpen());
  EXPECT_EQ(WQXEFS_GetLastError(), 0);
  WQXConfig *config = WQXEFS_GetWQXConfig();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(uint16_t{config->SolutionVersion}, phone.solutionVersion);
  EXPECT_EQ(uint32_t{config->BufferLength}, phone.bufferLength);
  EXPECT_NE(Interface()->GetWQXInfo(), nullptr);
}

void ChangeTheServedFolder(const fs::path &served) {
  const fs::path docs = served / "docs";
  ASSERT_TRUE(MakeDirectory("docs"));
  EXPECT_TRUE(fs::is_directory(docs));
  // Written straight to disk, so the rename below has a file that did not come through the
  // library.
  std::ofstream(docs / "a.txt") << "hello";
  ASSERT_TRUE(Interface()->RenameFile("docs/a.txt", "docs/b.txt"));
  EXPECT_FALSE(fs::exists(docs / "a.txt"));
  EXPECT_TRUE(fs::exists(docs / "b.txt"));
  EXPECT_FALSE(DeleteDirectory("docs")); // not empty: the phone's own code
  EXPECT_NE(WQXEFS_GetLastError(), 0);
  ASSERT_TRUE(WQXEFS_RemoveFile("docs/b.txt"));
  EXPECT_FALSE(fs::exists(docs / "b.txt"));
  ASSERT_TRUE(DeleteDirectory("docs"));
  EXPECT_FALSE(fs::exists(docs));
}

void RunShortCommands(const SessionPhone &phone) {
  EXPECT_EQ(WQXEFS_GetFreeMemSize("."), phone.freeSize);
  int32_t level = -1;
  EXPECT_TRUE(GetBatteryLevel(&level));
  EXPECT_EQ(level, phone.batteryLevel);
  const char *info = WQXEFS_GetAppInfo("Notes");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(info), phone.notesInfo);
  UserCmd cmd{7, 8, 2, {'o', 'k'}};
  EXPECT_TRUE(SendUserCmd(&cmd));
  EXPECT_TRUE(WQXEFS_Reset());
  EXPECT_TRUE(WQXEFS_SetDefaultMode());
  // The refused DeleteDirectory left an error code behind; by now it must read 0 again.
  EXPECT_EQ(WQXEFS_GetLastError(), 0);
}

} // namespace

void RunSession(const SessionPhone &phone, const fs::path &served) {
  ExpectDeviceInformation(phone);
  // A failed ASSERT returns only from the helper it stands in, so each step needs this check to
  // stop the session.
  if (::testing::Test::HasFatalFailure()) return;
  ChangeTheServedFolder(served);
  if (::testing::Test::HasFatalFailure()) return;
  RunShortCommands(phone);
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_TRUE(WQXEFS_Close());
  EXPECT_FALSE(WQXEFS_IsOpen());
  // Closing a phone that is already closed must succeed as well.
  EXPECT_TRUE(WQXEFS_Close());
}

} // namespace wqxtest
