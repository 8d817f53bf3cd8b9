// Through the exports of wqxefs.dll, linked through its import library as a
// host links it, against wqxefs-phone.exe serving Windows named pipes: the
// library's real Win32 code (CreateFileA with overlapped records, the receive
// thread's pending read and its cancel) under Wine.
#include "wqxefs.h"

#include "tests/support/session_script.h"
#include "tests/wine/fresh_phone_open.h"
#include "tests/wine/phone_process.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using wqxtest::OpenFreshPhone;
using wqxtest::PhoneProcess;

struct Variant {
  const char *name;
  std::vector<std::string> options;
  uint16_t solutionVersion;
};

const Variant kVariants[] = {
    {"SV1Plain", {"--solution-version", "1"}, 1},
    {"SV1Digest", {"--solution-version", "1", "--digest-key", "0x12345678"}, 1},
    {"SV2Plain", {"--solution-version", "2"}, 2},
    {"SV2Digest", {"--solution-version", "2", "--digest-key", "0x9abcdef0"}, 2},
};

void PrintTo(const Variant &variant, std::ostream *out) { *out << variant.name; }

std::vector<std::string> With(std::vector<std::string> options, const std::vector<std::string> &more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

class WineSession : public ::testing::TestWithParam<Variant> {
protected:
  void TearDown() override { WQXEFS_Close(); }
};

TEST_P(WineSession, OpenShortCommandsAndCloseChangeTheServedFolder) {
  PhoneProcess phone(With(GetParam().options, {"--battery", "64", "--free-size", "7654321", "--app", "Notes=Notes 2"}));
  ASSERT_TRUE(phone.Running());
  ASSERT_TRUE(OpenFreshPhone(phone.DevicePath())) << WQXEFS_GetLastError();
  wqxtest::RunSession({GetParam().solutionVersion, 65536, 7654321, 64, "Notes 2"}, phone.Served());
}

TEST_P(WineSession, TheNextOpenWorksAtOnceAfterClose) {
  PhoneProcess phone(GetParam().options);
  ASSERT_TRUE(OpenFreshPhone(phone.DevicePath())) << WQXEFS_GetLastError();
  EXPECT_TRUE(WQXEFS_Close());
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(WQXEFS_Open(phone.DevicePath().c_str())) << WQXEFS_GetLastError();
    EXPECT_TRUE(WQXEFS_Reset());
    EXPECT_TRUE(WQXEFS_Close());
  }
}

INSTANTIATE_TEST_SUITE_P(Phones, WineSession, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant> &info) { return std::string(info.param.name); });

TEST(WineOpen, NoPhoneAtThePathIsDriverNotFound) {
  EXPECT_FALSE(WQXEFS_Open("\\\\.\\pipe\\wqxefs\\nobody-here"));
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_DRIVER_NOT_FOUND);
  EXPECT_FALSE(WQXEFS_IsOpen());
}

// Unplugged while open: the receive thread's pending read fails with the
// system's own code for a closed pipe (109, ERROR_BROKEN_PIPE), which the
// library reads as the phone gone, as it does the stand-in driver's 31 on
// POSIX; the next request finds the link closed, and a new phone opens.
TEST(WineOpen, UnplugWhileOpenClosesTheLinkAndANewOpenWorks) {
  {
    PhoneProcess phone;
    ASSERT_TRUE(OpenFreshPhone(phone.DevicePath()));
    phone.Kill();
    for (int waited = 0; WQXEFS_IsOpen() && waited < 10000; waited += 10) Sleep(10);
    EXPECT_FALSE(WQXEFS_IsOpen());
    EXPECT_FALSE(WQXEFS_Reset());
    EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_DISCONNECTED);
  }
  PhoneProcess next;
  ASSERT_TRUE(OpenFreshPhone(next.DevicePath())) << WQXEFS_GetLastError();
  EXPECT_TRUE(WQXEFS_Close());
}

} // namespace
