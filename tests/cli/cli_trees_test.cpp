// wqxefs with folder trees, end to end against wqxefs-phone: put -r and
// get -r, copies into existing folders, mkdir -p, rm -r, and Ctrl-C in the
// middle of a tree.
#include "tests/cli/phone_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

namespace wqxtest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr char kDirectory[] = "<folder>";

// Every entry below `root` by its path relative to it: a file's content, or
// kDirectory. Two trees are the same when these are equal (diff -r).
std::map<std::string, std::string> TreeContents(const std::string &root) {
  std::map<std::string, std::string> contents;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    contents[relative] = entry.is_directory() ? kDirectory : ReadText(entry.path().string());
  }
  return contents;
}

// Three levels of folders under `root`, 200 files, names with spaces,
// Korean and emoji; a few files are empty.
void MakeTree(const std::string &root) {
  const std::string firsts[] = {"a folder", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", "emoji \xf0\x9f\x98\x80"};
  const std::string seconds[] = {"sub 1", "\xed\x8f\xb4\xeb\x8d\x94"};
  const std::string stems[] = {"plain ", "\xeb\xac\xb8\xec\x84\x9c ", "\xf0\x9f\x8e\xb5 "};
  int serial = 0;
  auto files = [&](const std::string &folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i, ++serial) {
      size_t size = serial % 17 == 0 ? 0 : static_cast<size_t>(serial * 131 % 9000);
      WriteText(folder + "/" + stems[serial % 3] + std::to_string(serial) + ".txt", PatternBytes(size, serial));
    }
  };
  files(root, 2);
  for (const std::string &first : firsts) {
    files(root + "/" + first, 6);
    for (const std::string &second : seconds) files(root + "/" + first + "/" + second, 30);
  }
  ASSERT_EQ(serial, 200);
}

using CliTreeTest = PhoneTest;

TEST_F(CliTreeTest, APutAndGetOfATreeGiveItBackWhole) {
  StartPhone();
  MakeTree(Local("/src"));
  RunResult put = CliOnTerminal({"put", "-r", Local("/src"), "/"});
  ASSERT_EQ(put.exitCode, 0) << put.err;
  EXPECT_THAT(put.err, HasSubstr("200/200 files "));
  EXPECT_EQ(TreeContents(Served("/src")), TreeContents(Local("/src")));

  RunResult get = Cli({"get", "-r", "/src", Local("/back")});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out + get.err, "");
  EXPECT_EQ(TreeContents(Local("/back")), TreeContents(Local("/src")));

  // Into an existing folder the tree keeps its name.
  fs::create_directory(Local("/into"));
  ASSERT_EQ(Cli({"get", "-r", "src/", Local("/into")}).exitCode, 0);
  EXPECT_EQ(TreeContents(Local("/into/src")), TreeContents(Local("/src")));
}

TEST_F(CliTreeTest, CopiesGoIntoFoldersThatExistOrEndWithASeparator) {
  StartPhone();
  RunResult made = Cli({"mkdir", "-p", "/a/b/c"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_TRUE(fs::is_directory(Served("/a/b/c")));
  EXPECT_EQ(Cli({"mkdir", "-p", "a/b"}).exitCode, 0);
  EXPECT_EQ(Cli({"mkdir", "a/b"}).exitCode, 1);

  WriteText(Local("/f.txt"), "f");
  ASSERT_EQ(Cli({"put", Local("/f.txt"), "a"}).exitCode, 0);
  EXPECT_EQ(ReadText(Served("/a/f.txt")), "f");
  ASSERT_EQ(Cli({"mv", "a/f.txt", "a/b"}).exitCode, 0);
  EXPECT_EQ(ReadText(Served("/a/b/f.txt")), "f");
  ASSERT_EQ(Cli({"mv", "/a/b/f.txt", "/a/b/c/"}).exitCode, 0);
  EXPECT_EQ(ReadText(Served("/a/b/c/f.txt")), "f");
  ASSERT_EQ(Cli({"mv", "a/b/c", "/"}).exitCode, 0);
  EXPECT_EQ(ReadText(Served("/c/f.txt")), "f");

  // A tree into an existing folder keeps its name; anywhere else it takes
  // the target's; into itself again it merges.
  fs::create_directories(Local("/t/u"));
  WriteText(Local("/t/u/x.txt"), "x");
  ASSERT_EQ(Cli({"put", "-r", Local("/t"), "a/"}).exitCode, 0);
  EXPECT_EQ(ReadText(Served("/a/t/u/x.txt")), "x");
  ASSERT_EQ(Cli({"put", "-r", Local("/t"), "fresh"}).exitCode, 0);
  EXPECT_EQ(ReadText(Served("/fresh/u/x.txt")), "x");
  WriteText(Local("/t/u/y.txt"), "y");
  RunResult merged = Cli({"put", "-r", Local("/t"), "a"});
  ASSERT_EQ(merged.exitCode, 0) << merged.err;
  EXPECT_EQ(ReadText(Served("/a/t/u/y.txt")), "y");

  RunResult folder = Cli({"put", Local("/t"), "a"});
  EXPECT_EQ(folder.exitCode, 1);
  EXPECT_THAT(folder.err, HasSubstr("it is a folder (put -r copies folders)"));
}

TEST_F(CliTreeTest, RmRemovesATreeButNeverTheTopFolder) {
  fs::create_directories(Served("/doomed/x/y"));
  WriteText(Served("/doomed/x/y/z.txt"), "z");
  WriteText(Served("/doomed/x/.wqxefs-partial-12345678"), "left from a write");
  WriteText(Served("/doomed/top.txt"), "t");
  WriteText(Served("/keep.txt"), "k");
  StartPhone();
  for (const char *top : {"/", ".", "//", "a/..", "/./"}) {
    RunResult refused = Cli({"rm", "-r", top});
    EXPECT_EQ(refused.exitCode, 1) << top;
    EXPECT_THAT(refused.err, HasSubstr("refusing to remove the phone's top folder")) << top;
  }
  EXPECT_TRUE(fs::exists(Served("/doomed/x/y/z.txt")));

  EXPECT_EQ(Cli({"rm", "doomed"}).exitCode, 1); // a folder needs -r
  RunResult removed = Cli({"rm", "-r", "/doomed"});
  ASSERT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_FALSE(fs::exists(Served("/doomed")));
  ASSERT_EQ(Cli({"rm", "-r", "keep.txt"}).exitCode, 0);
  EXPECT_TRUE(fs::is_empty(Served()));
}

// A path longer than the phone's records would be cut by the library and
// name another entry, so a tree that holds one is refused before anything
// is touched.
TEST_F(CliTreeTest, ATreeWithAPathTooLongForThePhoneIsLeftAlone) {
  std::string deep = "/long/" + std::string(60, 'f') + "/" + std::string(70, 'n');
  fs::create_directories(Served(deep.substr(0, 66)));
  WriteText(Served("/long/short.txt"), "s");
  WriteText(Served(deep), "deep");
  StartPhone();
  for (const std::vector<std::string> &args : {std::vector<std::string>{"rm", "-r", "long"}, {"get", "-r", "long", Local("/l")}}) {
    RunResult result = Cli(args);
    EXPECT_EQ(result.exitCode, 1) << args[0];
    EXPECT_THAT(result.err, HasSubstr("reaches the 128 bytes of the phone's records")) << args[0];
  }
  EXPECT_EQ(ReadText(Served(deep)), "deep");
  EXPECT_EQ(ReadText(Served("/long/short.txt")), "s");
  EXPECT_FALSE(fs::exists(Local("/l")));
}

// The phone sends the first block of each file and waits for the host's
// go-ahead; the second go-ahead of the session is never answered, so the
// second file's read waits until Ctrl-C stops it.
TEST_F(CliTreeTest, CtrlCStopsAGetOfATreeInTheMiddleOfAFile) {
  fs::create_directory(Served("/t"));
  for (const char *name : {"1.bin", "2.bin", "3.bin"}) WriteText(Served("/t/") + name, PatternBytes(6000, 9));
  StartPhone({"--solution-version", "2", "--tx", "4096", "--silent-on", "513:2"});
  auto get = StartCli({"get", "-r", "t", Local("/t")});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The second file's hidden copy holds its first block.
  auto hidden = [&] {
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(Local("/t"), ignored)) {
      if (entry.path().filename().string().rfind(".2.bin.part-", 0) == 0) return entry.file_size(ignored) == 4096;
    }
    return false;
  };
  while (!hidden() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(hidden()) << "the second file's first block did not arrive";
  get->Signal(SIGINT);
  RunResult result = get->Wait(10);
  EXPECT_EQ(result.exitCode, 130) << result.err;
  // The bytes count the first block of the file in progress too: 6000 + 4096.
  EXPECT_THAT(result.err, HasSubstr("stopped by the user after 1 of 3 files (9.9 KiB of 17.6 KiB)"));
  EXPECT_THAT(result.err, HasSubstr("/t/2.bin was not written"));
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(Local("/t"))) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"1.bin"});
}

// Chunks of one byte make the second file's write take far longer than the
// test needs to stop it.
TEST_F(CliTreeTest, CtrlCStopsAPutOfATreeInTheMiddleOfAFile) {
  StartPhone({"--solution-version", "2", "--rx", "1"});
  fs::create_directories(Local("/t"));
  WriteText(Local("/t/1.txt"), "small");
  WriteText(Local("/t/2.bin"), PatternBytes(1 << 20, 5));
  auto put = StartCli({"put", "-r", Local("/t"), "t"});
  auto partial = [&] {
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(Served("/t"), ignored)) {
      if (entry.path().filename().string().rfind(".wqxefs-partial-", 0) == 0) return true;
    }
    return false;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // 1.txt first: its own partial file is gone once it exists, so a partial
  // file seen after that is the second file's.
  while (!(fs::exists(Served("/t/1.txt")) && partial()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(partial()) << "the second file's write did not start";
  put->Signal(SIGINT);
  RunResult result = put->Wait(10);
  EXPECT_EQ(result.exitCode, 130) << result.err;
  EXPECT_THAT(result.err, HasSubstr("stopped by the user after 1 of 2 files"));
  EXPECT_THAT(result.err, HasSubstr("t/2.bin was not written"));
  EXPECT_EQ(ReadText(Served("/t/1.txt")), "small");
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (partial() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(partial());
  EXPECT_FALSE(fs::exists(Served("/t/2.bin")));
}

} // namespace
} // namespace wqxtest
