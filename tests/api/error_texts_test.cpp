// WQXEFSX_ErrorName and WQXEFSX_ErrorText: every code a host meets as a last
// error (the library's, the emulated phone's device codes) and every system
// code the library passes on in its alerts has a name and a one-line text.
// Only the exports: the test also runs linked against the DLL.
#include "wqxefs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

struct Known {
  int32_t code;
  const char *name;
};

constexpr Known kLibraryCodes[] = {
    {EFS_ERR_NONE, "EFS_ERR_NONE"},
    {EFS_ERR_DISCONNECTED, "EFS_ERR_DISCONNECTED"},
    {EFS_ERR_DRIVER_NOT_FOUND, "EFS_ERR_DRIVER_NOT_FOUND"},
    {EFS_ERR_OPEN_FAILED, "EFS_ERR_OPEN_FAILED"},
    {EFS_ERR_INVALID_ARG, "EFS_ERR_INVALID_ARG"},
    {EFS_ERR_NOT_ENOUGH_MEMORY, "EFS_ERR_NOT_ENOUGH_MEMORY"},
    {EFS_ERR_LINK_LOST, "EFS_ERR_LINK_LOST"},
    {EFS_ERR_STOPPED, "EFS_ERR_STOPPED"},
    {EFS_ERR_TIMEOUT, "EFS_ERR_TIMEOUT"},
    {EFS_ERR_SOURCE_FAILED, "EFS_ERR_SOURCE_FAILED"},
    {EFS_ERR_CALLBACK_FAILED, "EFS_ERR_CALLBACK_FAILED"},
};

// The system codes of a failed pipe transfer: the driver's "gone" (31), the
// named pipes' (109, 232, 233), cancel and time-outs.
constexpr Known kSystemCodes[] = {
    {31, "ERROR_GEN_FAILURE"},          {109, "ERROR_BROKEN_PIPE"},     {232, "ERROR_NO_DATA"},
    {233, "ERROR_PIPE_NOT_CONNECTED"},  {258, "WAIT_TIMEOUT"},          {995, "ERROR_OPERATION_ABORTED"},
    {1167, "ERROR_DEVICE_NOT_CONNECTED"}, {1359, "ERROR_INTERNAL_ERROR"}, {1460, "ERROR_TIMEOUT"},
    {1617, "ERROR_DEVICE_REMOVED"},
};

// The emulated phone's device codes run from 0x1000 to 0x1011.
constexpr int32_t kFirstDeviceCode = 0x1000;
constexpr int32_t kLastDeviceCode = 0x1011;

void ExpectOneLineText(int32_t code) {
  const char *text = WQXEFSX_ErrorText(code);
  ASSERT_NE(text, nullptr) << code;
  EXPECT_GT(std::strlen(text), 5u) << code;
  EXPECT_EQ(std::strchr(text, '\n'), nullptr) << code;
}

TEST(ErrorTexts, EveryLibraryAndSystemCodeHasItsNameAndAText) {
  for (const Known *table : {kLibraryCodes, kSystemCodes}) {
    const size_t n = table == kLibraryCodes ? std::size(kLibraryCodes) : std::size(kSystemCodes);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_STREQ(WQXEFSX_ErrorName(table[i].code), table[i].name);
      ExpectOneLineText(table[i].code);
    }
  }
}

TEST(ErrorTexts, EveryDeviceCodeOfThePhoneHasItsOwnName) {
  std::set<std::string> names;
  for (int32_t code = kFirstDeviceCode; code <= kLastDeviceCode; ++code) {
    const std::string name = WQXEFSX_ErrorName(code);
    EXPECT_EQ(name.rfind("PHONE_ERR_", 0), 0u) << code << ": " << name;
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
    ExpectOneLineText(code);
  }
  EXPECT_STREQ(WQXEFSX_ErrorName(0x1000), "PHONE_ERR_NOT_FOUND");
  EXPECT_STREQ(WQXEFSX_ErrorText(0x1000), "no such file or folder");
}

TEST(ErrorTexts, UnknownCodesHaveNoNameAndATextThatSaysSo) {
  for (int32_t code : {1, 5, 7, 256, 266, kFirstDeviceCode - 1, kLastDeviceCode + 1, 0x7777, -1}) {
    EXPECT_STREQ(WQXEFSX_ErrorName(code), "") << code;
    ExpectOneLineText(code);
    EXPECT_NE(std::string(WQXEFSX_ErrorText(code)).find("does not know"), std::string::npos) << code;
  }
}

// The calls read a static table: the last error stays as it was.
TEST(ErrorTexts, LeaveTheLastErrorAlone) {
  EXPECT_FALSE(WQXEFS_RemoveFile(nullptr));
  ASSERT_EQ(WQXEFS_GetLastError(), EFS_ERR_INVALID_ARG);
  WQXEFSX_ErrorName(EFS_ERR_TIMEOUT);
  WQXEFSX_ErrorText(0x7777);
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_INVALID_ARG);
}

} // namespace
