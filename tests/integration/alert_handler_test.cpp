// WQXEFSX_SetAlertHandler through the exports against the emulated phone:
// the library's alerts (here the refusal of a request made while another
// runs) reach the host's handler with its context, on the thread that made
// the refused call, in place of the box or the line on standard error; null
// routes them back there.
#include "wqxefs.h"

#include "phone/phone.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kDuplicate[] = "WQXFileManager DLL Error! Duplicate SendPacket called";

// What one handler received. Alerts come on the test's thread only.
struct Received {
  std::vector<std::string> texts;
  std::vector<std::thread::id> threads;
};

void WQXEFS_CALL Collect(void *context, const char *text) {
  auto *received = static_cast<Received *>(context);
  received->texts.push_back(text);
  received->threads.push_back(std::this_thread::get_id());
}

// Inside the listing's progress a second request is refused: one alert per
// listing, and the refused call fails.
int g_refusedCalls = 0;
void WQXEFS_CALL ResetDuringTheListing(int32_t kind, int32_t, int32_t) {
  if (kind == 0 && !WQXEFS_Reset()) ++g_refusedCalls;
}

class AlertHandlerTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directory(fs::path(root.Path()) / "dir");
    std::ofstream(fs::path(root.Path()) / "dir" / "a.txt") << "a";
    wqx::phone::PhoneOptions options;
    options.root = root.Path();
    options.deviceFolder = devices.Path();
    options.name = wqxtest::UniqueName("a"); // pipe names are global on Windows
    phone = std::make_unique<wqx::phone::Phone>(options);
    ASSERT_TRUE(WQXEFS_Open(phone->DevicePath().c_str())) << WQXEFS_GetLastError();
    g_refusedCalls = 0;
    WQXEFS_SetGetFileListEvent(ResetDuringTheListing);
  }
  void TearDown() override {
    WQXEFS_SetGetFileListEvent(nullptr);
    WQXEFSX_SetAlertHandler(nullptr, nullptr);
    WQXEFS_Close();
    phone.reset();
  }

  // A listing whose progress call is refused a request; the listing itself
  // succeeds.
  void ListWithARefusal() {
    uint32_t count = 0;
    EXPECT_NE(WQXEFSX_ListFolder("dir", WQXEFSX_LIST_FILES, 0, &count, nullptr), nullptr) << WQXEFS_GetLastError();
    EXPECT_EQ(count, 3u);
  }

  wqxtest::TempDir root, devices;
  std::unique_ptr<wqx::phone::Phone> phone;
};

TEST_F(AlertHandlerTest, TheHandlerReceivesTheRefusalWithItsContextOnTheCallingThread) {
  Received first, second;
  WQXEFSX_SetAlertHandler(Collect, &first);
  ListWithARefusal();
  ASSERT_EQ(first.texts, std::vector<std::string>{kDuplicate});
  EXPECT_EQ(first.threads[0], std::this_thread::get_id());
  EXPECT_EQ(g_refusedCalls, 1);

  // Another handler, or the same with another context, takes the place of
  // the first.
  WQXEFSX_SetAlertHandler(Collect, &second);
  ListWithARefusal();
  EXPECT_EQ(first.texts.size(), 1u);
  EXPECT_EQ(second.texts, std::vector<std::string>{kDuplicate});
  EXPECT_EQ(g_refusedCalls, 2);
}

// Null routes the alerts back to the box; on POSIX systems that is a line on
// standard error. (Under Wine, with no display, the box returns at once.)
TEST_F(AlertHandlerTest, NullRoutesTheAlertsBack) {
  Received received;
  WQXEFSX_SetAlertHandler(Collect, &received);
  WQXEFSX_SetAlertHandler(nullptr, &received);
#ifndef _WIN32
  ::testing::internal::CaptureStderr();
#endif
  ListWithARefusal();
#ifndef _WIN32
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(kDuplicate) + "\n");
#endif
  EXPECT_TRUE(received.texts.empty());
  EXPECT_EQ(g_refusedCalls, 1);
}

} // namespace
