// The pieces of the command-line host that decide what the user sees,
// tested without a phone.
#include "cli/byte_count_text.h"
#include "cli/cli_failure.h"
#include "cli/device_choice.h"
#include "cli/json_text.h"
#include "cli/last_error_text.h"
#include "cli/local_file.h"
#include "cli/progress_bar.h"
#include "cli/remote_path.h"
#include "tests/cli/child_process.h"
#include "tests/cli/json_reader.h"
#include "tests/support/temp_dir.h"
#include "wqxefs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace wqxcli {
namespace {

using ::testing::HasSubstr;

std::string FailureOf(const std::vector<std::string> &found) {
  try {
    ChooseDevice(found);
  } catch (const CliFailure &failure) {
    EXPECT_EQ(failure.ExitCode(), kExitFailed);
    return failure.what();
  }
  ADD_FAILURE() << "no failure";
  return "";
}

TEST(DeviceChoice, TheOnlyPhoneIsChosenAndNoneOrSeveralAreNamedInTheMessage) {
  EXPECT_EQ(ChooseDevice({"/tmp/wqxefs-devices/a"}), "/tmp/wqxefs-devices/a");
  EXPECT_THAT(FailureOf({}), HasSubstr("no phone attached"));
  std::string several = FailureOf({"/d/a", "/d/b"});
  EXPECT_THAT(several, HasSubstr("2 phones attached"));
  EXPECT_THAT(several, HasSubstr("/d/a /d/b"));
  EXPECT_THAT(several, HasSubstr("-d PATH"));
}

TEST(LastErrorText, LibraryCodesByNameAndOthersAsDeviceErrors) {
  struct Case {
    int32_t code;
    const char *expected;
  } cases[] = {
      {EFS_ERR_DISCONNECTED, "EFS_ERR_DISCONNECTED (2): the phone is not connected"},
      {EFS_ERR_DRIVER_NOT_FOUND, "EFS_ERR_DRIVER_NOT_FOUND (3): "},
      {EFS_ERR_OPEN_FAILED, "EFS_ERR_OPEN_FAILED (4): "},
      {EFS_ERR_INVALID_ARG, "EFS_ERR_INVALID_ARG (6): "},
      {EFS_ERR_LINK_LOST, "EFS_ERR_LINK_LOST (257): "},
      {EFS_ERR_STOPPED, "EFS_ERR_STOPPED (260): "},
      {EFS_ERR_TIMEOUT, "EFS_ERR_TIMEOUT (263): the phone did not answer in time"},
      {EFS_ERR_NONE, "the phone's answer was not the one expected"},
      {0x1000, "device error PHONE_ERR_NOT_FOUND (0x1000): no such file or folder"},
      {0x7777, "device error 0x7777: "},
  };
  for (const Case &c : cases) EXPECT_THAT(DescribeLastError(c.code), HasSubstr(c.expected)) << c.code;
}

TEST(JsonText, EveryNameBecomesValidJsonThatReadsBackAsItsCharacters) {
  struct Case {
    std::string bytes;
    std::string readBack;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"say \"hi\" \\ there", "say \"hi\" \\ there"},
      {"tab\there\x01", "tab\there\x01"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},        // UTF-8 passes through
      {"caf\xe9", "caf\xc3\xa9"},            // a Latin-1 byte becomes its character
      {"\xc3", "\xc3\x83"},                  // a cut sequence is taken byte by byte
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"}, // no surrogates
  };
  for (const Case &c : cases) {
    std::string json = JsonString(c.bytes);
    EXPECT_EQ(wqxtest::ParseJson(json).text, c.readBack) << json;
  }
}

TEST(ProgressLine, ShowsBytesPercentRateAndTimeLeftWithinTheColumns) {
  std::string line = ProgressLine(5 << 20, 10 << 20, 5.0, 100);
  EXPECT_THAT(line, HasSubstr("5.0 MiB / 10.0 MiB 50% ["));
  EXPECT_THAT(line, HasSubstr("] 1.0 MiB/s 0:05 left"));
  EXPECT_EQ(line.size(), 99u);
  EXPECT_THAT(ProgressLine(0, 100, 0, 100), HasSubstr("--:-- left"));
  std::string narrow = ProgressLine(1, 2, 1, 30);
  EXPECT_EQ(narrow.find('['), std::string::npos);
  EXPECT_THAT(ProgressLine(0, 0, 1, 80), HasSubstr("100%"));
}

TEST(ByteCountText, UnitsAndDurations) {
  EXPECT_EQ(BytesText(1023), "1023 B");
  EXPECT_EQ(BytesText(1536), "1.5 KiB");
  EXPECT_EQ(BytesText(10u << 20), "10.0 MiB");
  EXPECT_EQ(DurationText(65), "1:05");
  EXPECT_EQ(DurationText(3723), "1:02:03");
}

TEST(RemotePath, PathsThatDoNotFitTheRecordAreRefusedAsUsageErrors) {
  EXPECT_NO_THROW(CheckRemotePath(std::string(128, 'a')));
  for (const std::string &bad : {std::string(), std::string(129, 'a')}) {
    try {
      CheckRemotePath(bad);
      ADD_FAILURE() << "accepted " << bad.size();
    } catch (const CliFailure &failure) {
      EXPECT_EQ(failure.ExitCode(), kExitUsage);
    }
  }
  EXPECT_NO_THROW(CheckApplicationName(std::string(140, 'n')));
  EXPECT_THROW(CheckApplicationName(std::string(141, 'n')), CliFailure);
}

TEST(RemotePath, TargetsAndLastParts) {
  EXPECT_EQ(LastPart("/docs/a.txt"), "a.txt");
  EXPECT_EQ(LastPart("\\docs\\b.txt"), "b.txt");
  EXPECT_EQ(LastPart("/docs/"), "");
  EXPECT_EQ(RemoteTarget("/docs/", "/home/me/a.txt"), "/docs/a.txt");
  EXPECT_EQ(RemoteTarget("/docs/new.txt", "/home/me/a.txt"), "/docs/new.txt");
}

std::vector<std::string> FolderNames(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(PartialFile, TheTargetAppearsOnlyOnCommitAndNothingIsLeftOtherwise) {
  wqxtest::TempDir folder;
  std::string target = folder.Path() + "/file.bin";
  wqxtest::WriteText(target, "old content");
  {
    PartialFile file(target);
    ASSERT_TRUE(file.Write(reinterpret_cast<const uint8_t *>("new"), 3));
    EXPECT_EQ(file.TempPath().parent_path(), std::filesystem::path(folder.Path()));
    EXPECT_EQ(wqxtest::ReadText(target), "old content");
  }
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"file.bin"});
  EXPECT_EQ(wqxtest::ReadText(target), "old content");
  {
    PartialFile file(target);
    ASSERT_TRUE(file.Write(reinterpret_cast<const uint8_t *>("new"), 3));
    file.Commit();
  }
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"file.bin"});
  EXPECT_EQ(wqxtest::ReadText(target), "new");
}

TEST(PartialFile, AFolderThatCannotHoldTheFileIsReported) {
  EXPECT_THROW(PartialFile("/nonexistent-folder/x/file.bin"), CliFailure);
}

} // namespace
} // namespace wqxcli
