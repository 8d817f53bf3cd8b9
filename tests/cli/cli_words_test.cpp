// What wqxefs says, end to end: hints for a folder given where a file
// belongs, a folder moved into itself, a mistyped command, ls of a file, a
// free space beyond what the phone's answer holds, and the hidden helper of
// the shell's completion.
#include "tests/cli/phone_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace wqxtest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using CliWordsTest = PhoneTest;

TEST_F(CliWordsTest, FailuresSayWhatToDoInstead) {
  fs::create_directories(Served("/a/inner"));
  WriteText(Served("/a/x.txt"), "x");
  StartPhone();
  // Exit code 1 is for a command that failed, 2 for one that was not understood. /a/inner exists,
  // so the first move's target becomes /a/inner/a and the message names that. In the second,
  // deeper does not exist, and the source a must still be recognised as /a.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string says;
  } cases[] = {
      {{"get", "/a", Local("/a")}, 1, "cannot get /a: it is a folder (get -r copies a folder with everything below it)"},
      {{"rm", "/a"}, 1, "cannot remove /a: it is a folder (rm -r removes a folder with everything below it"},
      {{"mv", "/a", "/a/inner"}, 1, "cannot move /a to /a/inner/a: a folder cannot go into itself"},
      {{"mv", "a", "/a/inner/deeper"}, 1, "a folder cannot go into itself"},
      {{"lss"}, 2, "unknown command \"lss\" (did you mean \"ls\"?)"},
      {{"gte", "/a"}, 2, "unknown command \"gte\" (did you mean \"get\"?)"},
  };
  for (const Case &c : cases) {
    RunResult result = Cli(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0] << ": " << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.says)) << c.args[0];
    // The first line break is the last character, so each failure is a single line. Empty output
    // would pass here too, as npos equals 0 - 1, but the check above catches it.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
  EXPECT_TRUE(fs::is_directory(Served("/a/inner")));
  EXPECT_FALSE(fs::exists(Local("/a")));
}

TEST_F(CliWordsTest, LsOfAFileShowsTheFile) {
  fs::create_directory(Served("/notes"));
  WriteText(Served("/notes/todo.txt"), "milk");
  StartPhone();
  RunResult plain = Cli({"ls", "/notes/todo.txt"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out, "/notes/todo.txt\n");
  RunResult longForm = Cli({"ls", "-l", "notes/todo.txt"});
  // The path comes back as it was typed, here without the leading slash; 4 is the size of "milk".
  EXPECT_EQ(longForm.out, "-          4  notes/todo.txt\n");
  RunResult missing = Cli({"ls", "/notes/none"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("cannot list /notes/none: "));
}

TEST_F(CliWordsTest, AFreeSpaceTheAnswerCannotHoldReadsAsAtLeast) {
  // The largest 32-bit value may also stand for more than itself, hence "at least"; 4294967295 /
  // 2^30 rounds to 4.0 GiB.
  StartPhone({"--free-size", "0xFFFFFFFF"});
  RunResult result = Cli({"df"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "/: at least 4294967295 bytes free (4.0 GiB; the phone tells no more)\n");
}

TEST_F(CliWordsTest, TheCompletionHelperListsQuietly) {
  fs::create_directories(Served("/album/sub"));
  WriteText(Served("/album/a b.txt"), "x");
  WriteText(Served("/apple"), "x");
  StartPhone();
  RunResult top = Cli({"complete-remote", "--", "a"});
  ASSERT_EQ(top.exitCode, 0) << top.err;
  // Each candidate repeats the folder text as typed, so "a" gives no leading slash and "/album/"
  // does; folders end with a slash.
  EXPECT_EQ(top.out, "album/\napple\n");
  RunResult inner = Cli({"complete-remote", "--", "/album/"});
  EXPECT_EQ(inner.out, "/album/a b.txt\n/album/sub/\n");
  RunResult help = Cli({"--help"});
  EXPECT_THAT(help.out, ::testing::Not(HasSubstr("complete-remote")));
  StopPhone();
  // With the phone gone the helper prints nothing on either stream, since an error would land in
  // the line being typed.
  RunResult gone = Cli({"complete-remote", "--", "a"});
  EXPECT_EQ(gone.out + gone.err, "");
}

} // namespace
} // namespace wqxtest
