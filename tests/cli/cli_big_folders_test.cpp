// wqxefs with folders beyond what one table of the original listing holds,
// and a put whose file is cut shorter by another program while it is sent.
#include "tests/cli/json_reader.h"
#include "tests/cli/phone_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace wqxtest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string FileName(int i) { return "IMG_" + std::to_string(10000 + i) + ".jpg"; }

// `count` small files in `folder`, each holding its own name.
void MakeFolderOf(const std::string &folder, int count) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) WriteText(folder + "/" + FileName(i), FileName(i));
}

size_t Lines(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

using CliBigFolderTest = PhoneTest;

TEST_F(CliBigFolderTest, EveryEntryOfAFolderOf3000IsListedCopiedAndRemoved) {
  MakeFolderOf(Served("/DCIM"), 3000);
  StartPhone();
  RunResult names = Cli({"ls", "/DCIM"});
  ASSERT_EQ(names.exitCode, 0) << names.err;
  EXPECT_EQ(Lines(names.out), 3000u);
  EXPECT_NE(names.out.find(FileName(2999) + "\n"), std::string::npos);
  EXPECT_EQ(names.err, "");
  RunResult all = Cli({"ls", "-a", "/DCIM"});
  EXPECT_EQ(Lines(all.out), 3002u);
  EXPECT_EQ(all.out.rfind("./\n../\n", 0), 0u);
  EXPECT_EQ(Lines(Cli({"ls", "-l", "/DCIM"}).out), 3000u);
  JsonValue json = ParseJson(Cli({"ls", "--json", "/DCIM"}).out);
  EXPECT_EQ(json.items.size(), 3000u);

  // Into an existing folder the tree keeps its name.
  RunResult get = Cli({"get", "-r", "/DCIM", Local()});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  size_t copied = 0;
  for (const auto &entry : fs::directory_iterator(Local("/DCIM"))) {
    ++copied;
    EXPECT_EQ(ReadText(entry.path().string()), entry.path().filename().string());
  }
  EXPECT_EQ(copied, 3000u);

  // put -r into an existing folder sees what is there already.
  RunResult put = Cli({"put", "-r", "--skip-existing", Local("/DCIM"), "/"});
  ASSERT_EQ(put.exitCode, 0) << put.err;
  EXPECT_THAT(put.err, HasSubstr("0 files sent (0 B), 3000 skipped"));

  RunResult removed = Cli({"rm", "-r", "/DCIM"});
  ASSERT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_FALSE(fs::exists(Served("/DCIM")));
}

TEST_F(CliBigFolderTest, TheLargestFolderAPhoneListsIsListedWhole) {
  MakeFolderOf(Served("/full"), 65533);
  StartPhone();
  RunResult names = Cli({"ls", "/full"});
  ASSERT_EQ(names.exitCode, 0) << names.err;
  EXPECT_EQ(Lines(names.out), 65533u) << names.err;
  EXPECT_EQ(names.err, "");
  // One more is more than the phone lists: its refusal, as for any folder.
  WriteText(Served("/full/one more"), "x");
  RunResult refused = Cli({"ls", "/full"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_THAT(refused.err, HasSubstr("cannot list /full: device error PHONE_ERR_TOO_LARGE"));
}

// Chunks of 1 KiB make the write of 64 MiB take far longer than the test
// needs to cut the file.
TEST_F(CliBigFolderTest, AFileCutShorterDuringAPutFailsAndThePhoneKeepsNothing) {
  StartPhone({"--solution-version", "2", "--rx", "1024"});
  WriteText(Local("/big.bin"), PatternBytes(64 << 20, 8));
  auto put = StartCli({"put", Local("/big.bin"), "/big.bin"});
  auto partial = [&] {
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(Served(), ignored)) {
      if (entry.path().filename().string().rfind(".wqxefs-partial-", 0) == 0) return true;
    }
    return false;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!partial() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(partial()) << "the write did not start";
  fs::resize_file(Local("/big.bin"), 1 << 20);
  RunResult result = put->Wait(60);
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_THAT(result.err, HasSubstr("wqxefs: cannot put /big.bin: cannot read " + Local("/big.bin") +
                                    ": it became shorter while it was sent"));
  EXPECT_THAT(result.err, HasSubstr("the phone keeps nothing of it\n"));
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (partial() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(partial());
  EXPECT_FALSE(fs::exists(Served("/big.bin")));
}

} // namespace
} // namespace wqxtest
