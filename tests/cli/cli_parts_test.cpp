// The pieces of the command-line host that decide what the user sees,
// tested without a phone.
#include "cli/byte_count_text.h"
#include "cli/cli_failure.h"
#include "cli/device_choice.h"
#include "cli/device_watch.h"
#include "cli/json_text.h"
#include "cli/last_error_text.h"
#include "cli/library_alerts.h"
#include "cli/local_file.h"
#include "cli/name_text.h"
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

// ChooseDevice must throw here; the exit code is checked and the message goes back to the caller.
// When nothing is thrown, the test is marked failed and the empty string makes the caller's
// substring checks fail too.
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

TEST(DeviceChoice, APhoneIsFoundByItsNameOrTakenByItsPath) {
  std::vector<std::string> found = {"/tmp/wqxefs-devices/alpha", "/tmp/wqxefs-devices/beta"};
  EXPECT_EQ(FindPhoneNamed("beta", found), "/tmp/wqxefs-devices/beta");
  // gamma is not among the phones found, yet its path counts as one, since only the text goes in
  // and not the list. A bare name such as beta is no path.
  EXPECT_TRUE(IsDevicePath("/tmp/wqxefs-devices/gamma"));
  EXPECT_TRUE(IsDevicePath("\\\\.\\pipe\\wqxefs\\x"));
  EXPECT_FALSE(IsDevicePath("beta"));
  try {
    FindPhoneNamed("gamma", found);
    ADD_FAILURE() << "found gamma";
  } catch (const CliFailure &failure) {
    EXPECT_STREQ(failure.what(), "no phone named \"gamma\" is attached (attached: alpha beta)");
  }
  EXPECT_THROW(FindPhoneNamed("alpha", {}), CliFailure);
}

TEST(DeviceWatch, ChangesAndTheirLines) {
  // /d/a is only in the old list, /d/b in both, /d/c and /d/e only in the new one: one detached
  // and two attached make 3, the detached first and the unchanged /d/b left out.
  std::vector<DeviceChange> changes = DeviceChanges({"/d/a", "/d/b"}, {"/d/b", "/d/c", "/d/e"});
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].kind, DeviceChange::kDetached);
  EXPECT_EQ(changes[0].path, "/d/a");
  EXPECT_EQ(changes[1].kind, DeviceChange::kAttached);
  EXPECT_EQ(changes[1].path, "/d/c");
  EXPECT_EQ(changes[2].path, "/d/e");
  EXPECT_TRUE(DeviceChanges({"/d/a"}, {"/d/a"}).empty());
  // The stamp is matched by its shape alone, so the test holds in whatever time zone the time 0 is
  // written.
  EXPECT_THAT(ChangeLine(changes[1], 0), ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} attached /d/c"));
  EXPECT_THAT(ChangeLine(changes[0], 0), ::testing::EndsWith(" detached /d/a"));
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
  // Library codes are shown in decimal, the phone's own in hex. An expected text that ends in a
  // colon and a space pins only what stands before it and leaves the explanation free to change.
  struct Case {
    int32_t code;
    const char *expected;
  } cases[] = {
      {EFS_ERR_DISCONNECTED, "EFS_ERR_DISCONNECTED (2): the phone is not connected"},
      {EFS_ERR_DRIVER_NOT_FOUND, "EFS_ERR_DRIVER_NOT_FOUND (3): "},
      {EFS_ERR_OPEN_FAILED, "EFS_ERR_OPEN_FAILED (4): the phone did not answer the opening handshake (is another host using it?)"},
      {EFS_ERR_INVALID_ARG, "EFS_ERR_INVALID_ARG (6): "},
      {EFS_ERR_LINK_LOST, "EFS_ERR_LINK_LOST (257): "},
      {EFS_ERR_STOPPED, "EFS_ERR_STOPPED (260): "},
      {EFS_ERR_TIMEOUT, "EFS_ERR_TIMEOUT (263): the phone did not answer in time"},
      {EFS_ERR_NONE, "EFS_ERR_NONE (0): no error code (after a failure: the phone's answer was not the one expected)"},
      {EFS_ERR_NOT_ENOUGH_MEMORY, "EFS_ERR_NOT_ENOUGH_MEMORY (8): "},
      {EFS_ERR_SOURCE_FAILED, "EFS_ERR_SOURCE_FAILED (264): "},
      {0x1000, "device error PHONE_ERR_NOT_FOUND (0x1000): no such file or folder"},
      {0x7777, "device error 0x7777: "},
  };
  for (const Case &c : cases) EXPECT_THAT(DescribeLastError(c.code), HasSubstr(c.expected)) << c.code;
}

// The library's alerts reach the user in English, with the system's code
// named by the library.
TEST(LibraryAlerts, AnAlertIsToldInTheCommandsOwnWords) {
  EXPECT_EQ(AlertMeaning("Error! BulkOut \xec\x9c\xbc\xeb\xa1\x9c\xec\x9d\x98 \xec\x93\xb0\xea\xb8\xb0 \xec\x8b\xa4\xed\x8c\xa8 : 31"),
            std::string("the driver refused a write to the phone (system error 31, ERROR_GEN_FAILURE: ") +
                WQXEFSX_ErrorText(31) + ")");
  EXPECT_EQ(AlertMeaning("WQXFileManager DLL Error! Duplicate SendPacket called"),
            "the library refused a request while another one was running");
  EXPECT_EQ(TakeAlertNote(), "");
}

// Valid UTF-8 reads back as itself; anything else is null, never other
// characters; the hex form always gives the bytes back.
TEST(JsonText, NamesAreTextOnlyWhereValidUtf8AndHexAlways) {
  struct Case {
    // A std::string built with its length, not a char pointer, so that the case with a zero byte
    // keeps all 6 bytes instead of ending after 3.
    std::string bytes;
    bool text;
  } cases[] = {
      {"plain.txt", true},
      {"say \"hi\" \\ there", true},
      {"tab\there\x01\n\x7f", true},
      {"caf\xc3\xa9 \xed\x95\x9c \xf0\x9f\x98\x80", true},
      {"caf\xe9", false},      // a Latin-1 byte
      {"\xc3", false},         // a cut sequence
      {"\xed\xa0\x80", false}, // a surrogate
      {"\xc0\xaf", false},     // overlong
      {std::string("nul\0in", 6), true},
  };
  for (const Case &c : cases) {
    wqxtest::JsonValue text = wqxtest::ParseJson(JsonStringOrNull(c.bytes));
    if (c.text) {
      EXPECT_EQ(text.text, c.bytes) << JsonStringOrNull(c.bytes);
    } else {
      EXPECT_EQ(text.kind, wqxtest::JsonValue::kNull) << JsonStringOrNull(c.bytes);
    }
    std::string hex = wqxtest::ParseJson(JsonHexString(c.bytes)).text;
    // Two digits for each byte, with the leading zero kept: \x01 must give 01. The loop below
    // reads pairs, so a wrong length has to stop the test first.
    ASSERT_EQ(hex.size(), 2 * c.bytes.size());
    std::string back;
    for (size_t i = 0; i < hex.size(); i += 2) back += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(back, c.bytes);
  }
}

TEST(NameText, ControlBytesAndBrokenUtf8AreEscaped) {
  struct Case {
    // A backslash in the name is doubled, so a shown \n can only stand for a line break. \xc2\x9b
    // is valid UTF-8 but encodes a C1 control character, which a terminal may obey, so both its
    // bytes are escaped, while Korean and emoji pass unchanged.
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"line\nbreak", "line\\nbreak"},
      {"cr\rtab\t", "cr\\rtab\\t"},
      {"esc\x1b[2J", "esc\\x1b[2J"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"\xed\x95\x9c\xea\xb8\x80 \xf0\x9f\x98\x80", "\xed\x95\x9c\xea\xb8\x80 \xf0\x9f\x98\x80"}, // Korean, emoji
      {"caf\xe9", "caf\\xe9"},
      {"c1\xc2\x9b", "c1\\xc2\\x9b"},
  };
  for (const Case &c : cases) EXPECT_EQ(EscapedName(c.bytes), c.shown) << c.shown;
}

TEST(ProgressLine, ShowsBytesPercentRateAndTimeLeftWithinTheColumns) {
  // 5 MiB in 5 seconds is 1.0 MiB/s, and at that rate the 5 MiB that remain take 0:05.
  std::string line = ProgressLine({5 << 20}, {10 << 20}, 5.0, 100);
  EXPECT_THAT(line, HasSubstr("5.0 MiB / 10.0 MiB 50% ["));
  EXPECT_THAT(line, HasSubstr("] 1.0 MiB/s 0:05 left"));
  // One less than the 100 columns: a line that fills the last column could make the terminal wrap.
  EXPECT_EQ(line.size(), 99u);
  EXPECT_THAT(ProgressLine({}, {100}, 0, 100), HasSubstr("--:-- left"));
  std::string narrow = ProgressLine({1}, {2}, 1, 30);
  EXPECT_EQ(narrow.find('['), std::string::npos);
  // A total of zero bytes counts as finished instead of dividing zero by zero.
  EXPECT_THAT(ProgressLine({}, {}, 1, 80), HasSubstr("100%"));
  std::string tree = ProgressLine({3 << 20, 12}, {6 << 20, 200}, 3.0, 100);
  EXPECT_EQ(tree.rfind("12/200 files 3.0 MiB / 6.0 MiB 50% [", 0), 0u) << tree;
  EXPECT_EQ(tree.size(), 99u);
}

TEST(ByteCountText, UnitsAndDurations) {
  EXPECT_EQ(BytesText(1023), "1023 B");
  EXPECT_EQ(BytesText(1536), "1.5 KiB");
  EXPECT_EQ(BytesText(10u << 20), "10.0 MiB");
  EXPECT_EQ(DurationText(65), "1:05");
  // 3723 = 1 * 3600 + 2 * 60 + 3; behind the first part, each number is padded to two digits.
  EXPECT_EQ(DurationText(3723), "1:02:03");
}

TEST(RemotePath, PathsThatDoNotFitTheRecordAreRefusedAsUsageErrors) {
  // 128 bytes still fit; the empty path and 129 bytes are refused below.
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
  EXPECT_EQ(TrimSeparators("/docs//"), "/docs");
  // One separator stays, or the top folder would turn into an empty path.
  EXPECT_EQ(TrimSeparators("//"), "/");
}

TEST(RemotePath, FoldersPartsAndTheTop) {
  struct Parent {
    // Trailing separators are dropped before the cut, and a run of them counts as one: /a/b/ gives
    // /a and a//b gives a. A path without a folder gives the dot, which JoinRemote drops again.
    const char *path, *parent;
  } parents[] = {{"a/b.txt", "a"}, {"/b.txt", "/"}, {"b.txt", "."}, {"/a/b/", "/a"}, {"a\\b", "a"}, {"a//b", "a"}};
  for (const Parent &c : parents) EXPECT_EQ(ParentFolder(c.path), c.parent) << c.path;

  EXPECT_EQ(JoinRemote("/", "a"), "/a");
  EXPECT_EQ(JoinRemote(".", "a"), "a");
  EXPECT_EQ(JoinRemote("notes", "a b"), "notes/a b");
  EXPECT_EQ(JoinRemote("notes/", "a"), "notes/a");

  // The parts are resolved as text: a/.. climbs back to the top, and /.. cannot climb above it. By
  // contrast ..a is an ordinary name, and a/../b ends at b.
  for (const char *top : {"/", ".", "", "//", "./", "a/..", "/a/../", "/..", "\\"}) EXPECT_TRUE(IsTopFolder(top)) << top;
  for (const char *below : {"/a", "a", "a/../b", "..a", "/./x"}) EXPECT_FALSE(IsTopFolder(below)) << below;

  // Shortest first, so that creating the folders in this order finds each parent in place.
  // Separators inside a prefix stay as written, and the top folder itself yields no prefix.
  EXPECT_EQ(PathPrefixes("/a/b/"), (std::vector<std::string>{"/a", "/a/b"}));
  EXPECT_EQ(PathPrefixes("a\\b//c"), (std::vector<std::string>{"a", "a\\b", "a\\b//c"}));
  EXPECT_EQ(PathPrefixes("/"), std::vector<std::string>{});
}

TEST(LocalFile, TheNameOfTheCopy) {
  EXPECT_EQ(LocalName("/home/me/a.txt"), "a.txt");
  EXPECT_EQ(LocalName("dir/"), "dir");
  EXPECT_EQ(LocalName("a/b/.."), "a");
  for (const char *none : {"/", ".", "..", "./"}) EXPECT_EQ(LocalName(none), "") << none;
}

// Hidden names are listed too, so a temporary file left behind shows up. The order is unspecified;
// comparing with a list works here because a single name is expected.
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
    // Destroyed at the end of the block without Commit: the temporary file must go and the target
    // keep its old content.
    PartialFile file(target);
    ASSERT_TRUE(file.Write(reinterpret_cast<const uint8_t *>("new"), 3));
    // In the target's own folder, a rename can put the file in place without crossing file
    // systems.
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
