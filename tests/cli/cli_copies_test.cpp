// wqxefs's copies end to end: local targets as cp treats them, several
// sources into a folder, copies that go on with --skip-existing after
// Ctrl-C, and a bar that shows a phone that stopped answering.
#include "tests/cli/phone_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace wqxtest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr char kContent[] = "from the phone\n";

std::vector<std::string> Names(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file below `root` by its path relative to it, with its content;
// the emulator's hidden partial files are left out.
std::map<std::string, std::string> Files(const std::string &root) {
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename().string().rfind(".wqxefs-partial-", 0) == 0) continue;
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadText(entry.path().string());
  }
  return files;
}

mode_t ModeOf(const std::string &path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

// Three folders of 100 files each, of about 20 KiB.
void MakeTreeOf300(const std::string &root) {
  for (int folder = 0; folder < 3; ++folder) {
    std::string path = root + "/folder " + std::to_string(folder);
    fs::create_directories(path);
    for (int i = 0; i < 100; ++i) {
      int serial = folder * 100 + i;
      WriteText(path + "/file " + std::to_string(i) + ".bin", PatternBytes(20000 + serial * 7, serial));
    }
  }
}

// The number in "N files sent" of a summary.
int CountBefore(const std::string &text, const std::string &words) {
  size_t at = text.find(words);
  if (at == std::string::npos) return -1;
  size_t start = text.rfind(' ', at - 1);
  return std::stoi(text.substr(start == std::string::npos ? 0 : start + 1, at - start - 1));
}

using CliCopyTest = PhoneTest;

TEST_F(CliCopyTest, GetWritesThroughDevicesFifosAndLinksAndKeepsAFilesMode) {
  WriteText(Served("/f.txt"), kContent);
  StartPhone();
  fs::create_directory(Local("/l"));

  // A character device like /dev/null stays one (mknod needs the
  // administrator; elsewhere the FIFO below is the case in place).
  if (geteuid() == 0) {
    ASSERT_EQ(mknod(Local("/l/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    RunResult result = Cli({"get", "f.txt", Local("/l/null")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(S_ISCHR(ModeOf(Local("/l/null"))));
    fs::remove(Local("/l/null"));
  }

  ASSERT_EQ(mkfifo(Local("/l/pipe").c_str(), 0600), 0);
  std::string fromFifo;
  std::thread reader([&] { fromFifo = ReadText(Local("/l/pipe")); });
  RunResult result = Cli({"get", "f.txt", Local("/l/pipe")});
  reader.join();
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(fromFifo, kContent);
  EXPECT_TRUE(S_ISFIFO(ModeOf(Local("/l/pipe"))));

  WriteText(Local("/l/real.txt"), "old");
  fs::create_symlink("real.txt", Local("/l/link.txt"));
  result = Cli({"get", "f.txt", Local("/l/link.txt")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::is_symlink(Local("/l/link.txt")));
  EXPECT_EQ(ReadText(Local("/l/real.txt")), kContent);

  WriteText(Local("/l/private.txt"), "old");
  fs::permissions(Local("/l/private.txt"), fs::perms::owner_read | fs::perms::owner_write);
  result = Cli({"get", "f.txt", Local("/l/private.txt")});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadText(Local("/l/private.txt")), kContent);
  EXPECT_EQ(ModeOf(Local("/l/private.txt")) & 07777, 0600u);
  EXPECT_EQ(Names(Local("/l")), (std::vector<std::string>{"link.txt", "pipe", "private.txt", "real.txt"}));
}

TEST_F(CliCopyTest, SeveralSourcesGoIntoAFolder) {
  StartPhone();
  WriteText(Local("/a.txt"), "a");
  WriteText(Local("/b.txt"), "bb");
  fs::create_directories(Local("/tree/sub"));
  WriteText(Local("/tree/sub/c.txt"), "ccc");
  fs::create_directory(Served("/in"));
  RunResult put = Cli({"put", "-r", Local("/a.txt"), Local("/b.txt"), Local("/tree"), "/in"});
  ASSERT_EQ(put.exitCode, 0) << put.err;
  EXPECT_EQ(Files(Served("/in")), (std::map<std::string, std::string>{
                                       {"a.txt", "a"}, {"b.txt", "bb"}, {"tree/sub/c.txt", "ccc"}}));

  fs::create_directory(Local("/back"));
  RunResult get = Cli({"get", "-r", "/in/a.txt", "in/tree", "/in/b.txt", Local("/back")});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(Files(Local("/back")), (std::map<std::string, std::string>{
                                       {"a.txt", "a"}, {"b.txt", "bb"}, {"tree/sub/c.txt", "ccc"}}));

  // Several sources need a folder to go into.
  RunResult refused = Cli({"put", Local("/a.txt"), Local("/b.txt"), "/in/a.txt"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_THAT(refused.err, HasSubstr("several sources go into a folder"));
  refused = Cli({"get", "/in/a.txt", "/in/b.txt", Local("/a.txt")});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_THAT(refused.err, HasSubstr("several sources go into a folder"));
}

// Ctrl-C once a part of the tree has arrived, then the same command with
// --skip-existing: the copy is whole, and the second run moved only what
// the first did not. Small chunks make the tree take far longer than the
// interruption.
class CliResumeTest : public PhoneTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CliResumeTest, ACopyStoppedWithCtrlCGoesOnWithSkipExisting) {
  bool put = GetParam();
  StartPhone({"--solution-version", "2", "--rx", "256", "--tx", "256"});
  std::string source = put ? Local("/tree") : Served("/tree");
  std::string copy = put ? Served("/tree") : Local("/tree");
  MakeTreeOf300(source);
  std::vector<std::string> args = put ? std::vector<std::string>{"put", "-r", Local("/tree"), "/"}
                                      : std::vector<std::string>{"get", "-r", "/tree", Local()};
  auto first = StartCli(args);
  auto arrived = [&] {
    std::error_code ignored;
    return fs::exists(copy + "/folder 1/file 10.bin", ignored);
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!arrived() && first->Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(arrived()) << "the copy did not get far";
  first->Signal(SIGINT);
  RunResult stopped = first->Wait(30);
  ASSERT_EQ(stopped.exitCode, 130) << stopped.err;
  EXPECT_THAT(stopped.err, HasSubstr("stopped by the user after "));
  size_t copiedBefore = Files(copy).size();
  ASSERT_GT(copiedBefore, 100u);
  ASSERT_LT(copiedBefore, 300u);

  args.insert(args.begin() + 1, "--skip-existing");
  RunResult resumed = Cli(args);
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_EQ(Files(copy), Files(source));
  std::string verb = put ? " files sent" : " files received";
  EXPECT_EQ(CountBefore(resumed.err, verb), static_cast<int>(300 - copiedBefore)) << resumed.err;
  EXPECT_EQ(CountBefore(resumed.err, " skipped"), static_cast<int>(copiedBefore)) << resumed.err;
  std::printf("%s: %zu files before Ctrl-C; the rerun: %s", put ? "put -r" : "get -r", copiedBefore, resumed.err.c_str());
}

INSTANTIATE_TEST_SUITE_P(PutAndGet, CliResumeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Put" : "Get"; });

// The phone is frozen in the middle of the transfer: after two seconds
// without progress the bar says that it waits for the phone; woken again,
// the phone finishes the transfer.
class CliWaitTest : public PhoneTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CliWaitTest, TheBarShowsAWaitForAFrozenPhone) {
  bool put = GetParam();
  StartPhone({"--solution-version", "2", "--rx", "1024", "--tx", "1024"});
  std::string data = PatternBytes(16 << 20, 4);
  WriteText(put ? Local("/big.bin") : Served("/big.bin"), data);
  std::atomic<int> stage{0}; // 1: frozen, 2: woken
  TerminalWatch watch = [&](ChildProcess &, const std::string &shown) {
    if (stage == 0 && shown.find("% [") != std::string::npos) {
      SignalPhone(SIGSTOP);
      stage = 1;
    } else if (stage == 1 && shown.find("waiting for the phone for 0:0") != std::string::npos) {
      SignalPhone(SIGCONT);
      stage = 2;
    }
  };
  RunResult result = put ? CliOnTerminal({"put", Local("/big.bin"), "/big.bin"}, watch)
                         : CliOnTerminal({"get", "/big.bin", Local("/big.bin")}, watch);
  if (stage == 1) SignalPhone(SIGCONT);
  EXPECT_EQ(stage.load(), 2) << result.err;
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(ReadText(put ? Served("/big.bin") : Local("/big.bin")) == data);
}

INSTANTIATE_TEST_SUITE_P(PutAndGet, CliWaitTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Put" : "Get"; });

} // namespace
} // namespace wqxtest
