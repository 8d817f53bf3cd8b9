// wqxefs end to end: the executable against wqxefs-phone, each test with
// its own phone in its own device folder. The tests name the phone with -d;
// the one test of discovery compares the tool's list with the library's.
#include "cli/device_choice.h"
#include "tests/cli/json_reader.h"
#include "tests/cli/phone_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <thread>

namespace wqxtest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// One line on standard error, ending in a newline.
void ExpectOneLine(const RunResult &result) {
  // An empty text has to be ruled out first: find would give npos and size() - 1 would wrap round
  // to the same value, so the check below would pass. The assertion leaves this helper only; the
  // calling test goes on.
  ASSERT_FALSE(result.err.empty());
  // The first newline must also be the last byte: "abc\n" has size 4 and its newline at 3. A
  // second line or a missing final newline makes the two differ.
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
}

// The names directly inside `folder`, hidden ones included, so a leftover temporary file shows up
// in a comparison. Sorted, because directory_iterator gives no fixed order.
std::vector<std::string> FolderNames(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using CliTest = PhoneTest;

// The values handed to the phone at its start must come back in the tool's text. The padding after
// each label is part of what is checked.
TEST_F(CliTest, InfoDecodesTheDeviceInformation) {
  StartPhone({"--solution-version", "2", "--buffer-length", "4096", "--battery", "77"});
  RunResult result = Cli({"info"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Device:           " + DevicePath() + "\n"));
  EXPECT_THAT(result.out, HasSubstr("Solution version: 2 (SV2"));
  EXPECT_THAT(result.out, HasSubstr("Buffer length:    4096 bytes\n"));
  EXPECT_THAT(result.out, HasSubstr("Battery level:    77\n"));
  EXPECT_EQ(result.err, "");
}

// One phone serves the whole table, with its battery level and application set at the start. The
// `usercmd` rows show that numbers may be hexadecimal, 0x10 being reported as 16, and that the
// third argument is counted in bytes: "hello" gives 5, its absence 0.
TEST_F(CliTest, QueriesPrintTheAnswerAndCommandsConfirm) {
  StartPhone({"--battery", "42", "--app", "calc=Calculator 1.2", "--free-size", "123456789"});
  struct Case {
    std::vector<std::string> args;
    std::string outPattern;
  } cases[] = {
      {{"battery"}, "42\n"},
      {{"df", "."}, "\\.: [0-9]+ bytes free \\([0-9.]+ [KMGT]?i?B\\)\n"},
      {{"df"}, "/: [0-9]+ bytes free \\([0-9.]+ [KMGT]?i?B\\)\n"},
      {{"appinfo", "calc"}, "Calculator 1\\.2\n"},
      {{"reset"}, "the phone's agent was reset\n"},
      {{"usercmd", "0x10", "7", "hello"}, "the phone accepted the user command \\(arg1 16, arg2 7, 5 extension bytes\\)\n"},
      {{"usercmd", "1", "2"}, "the phone accepted the user command \\(arg1 1, arg2 2, 0 extension bytes\\)\n"},
  };
  for (const Case &c : cases) {
    // The checks in this loop are EXPECTs, so one failing command does not hide the result of the
    // others; args[0] says which row failed.
    RunResult result = Cli(c.args);
    EXPECT_EQ(result.exitCode, 0) << c.args[0] << ": " << result.err;
    // MatchesRegex compares the whole output, so each pattern has to include the final newline and
    // escape the dots and brackets it means literally.
    EXPECT_THAT(result.out, MatchesRegex(c.outPattern)) << c.args[0];
    EXPECT_EQ(result.err, "") << c.args[0];
  }
}

TEST_F(CliTest, LsListsTheFolderAsTextAndAsJson) {
  WriteText(Served("/a.txt"), "12345");
  fs::create_directory(Served("/sub"));
  WriteText(Served("/sub/b.bin"), std::string(3000, 'b'));
  StartPhone();

  // A path without a leading slash starts at the phone's top folder, so "sub" here and "/sub"
  // below list the same entries.
  RunResult names = Cli({"ls", "sub"});
  ASSERT_EQ(names.exitCode, 0) << names.err;
  EXPECT_EQ(names.out, "b.bin\n");
  // Three spellings of the top folder, and no path at all after the loop, must give the same
  // listing. A folder is marked by a slash after its name.
  for (const char *top : {"/", ".", "//"}) {
    RunResult result = Cli({"ls", top});
    EXPECT_EQ(result.out, "a.txt\nsub/\n") << top;
  }
  EXPECT_EQ(Cli({"ls"}).out, "a.txt\nsub/\n");
  // The size is right-aligned to end 11 characters after the type mark, whatever its form: "5",
  // "3000", "2.9 KiB" or the "-" of a folder. With -H the 3000 bytes become 3000 / 1024 = 2.93,
  // shown as 2.9 KiB.
  EXPECT_EQ(Cli({"ls", "-l", "/"}).out, "-          5  a.txt\nd          -  sub/\n");
  EXPECT_EQ(Cli({"ls", "-l", "/sub"}).out, "-       3000  b.bin\n");
  EXPECT_EQ(Cli({"ls", "-lH", "sub"}).out, "-    2.9 KiB  b.bin\n");
  EXPECT_EQ(Cli({"ls", "--human", "sub"}).out, "-    2.9 KiB  b.bin\n");

  RunResult json = Cli({"ls", "--json", "/"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  JsonValue entries = ParseJson(json.out);
  ASSERT_EQ(entries.kind, JsonValue::kArray);
  // Keyed by name, so the order of the JSON array does not matter. Unlike the text form, JSON
  // gives a folder the size 0 and its name without a slash, with the kind in a field of its own.
  std::map<std::string, std::pair<double, bool>> seen;
  for (const JsonValue &entry : entries.items) {
    seen[entry["name"].text] = {entry["size"].number, entry["folder"].boolean};
  }
  EXPECT_EQ(seen, (std::map<std::string, std::pair<double, bool>>{{"a.txt", {5, false}}, {"sub", {0, true}}}));

  RunResult all = Cli({"ls", "-a", "--json", "."});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  // With -a the entries "." and ".." join the JSON list as well.
  std::set<std::string> allNames;
  for (const JsonValue &entry : ParseJson(all.out).items) allNames.insert(entry["name"].text);
  EXPECT_EQ(allNames, (std::set<std::string>{".", "..", "a.txt", "sub"}));

  RunResult ui = Cli({"ls", "--ui", "sub"});
  EXPECT_EQ(ui.exitCode, 0) << ui.err;
  // For this folder --ui must print exactly what the plain listing printed.
  EXPECT_EQ(ui.out, names.out);
}

// Names are the phone's bytes: on a terminal nothing in them acts, in JSON
// they come back whole.
TEST_F(CliTest, LsEscapesNamesAndJsonKeepsTheirBytes) {
  // A newline, a terminal escape sequence, a lone byte 0xe9 that is not valid UTF-8, and valid
  // UTF-8 beyond ASCII. When changing these literals, mind that a \x escape takes in every hex
  // digit that follows it: \x1b ends here only because "[" is not one.
  const std::string odd[] = {"line\nbreak", "esc\x1b[31m", "caf\xe9", "\xed\x95\x9c\xea\xb8\x80 \xf0\x9f\x98\x80"};
  for (const std::string &name : odd) WriteText(Served("/" + name), "x");
  StartPhone();
  RunResult text = Cli({"ls", "/"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // The order is by bytes: c, e, l, then 0xed. Control bytes and the invalid byte appear as
  // visible escapes, so each entry stays on one line, while valid UTF-8 is printed as it is.
  EXPECT_EQ(text.out, "caf\\xe9\nesc\\x1b[31m\nline\\nbreak\n\xed\x95\x9c\xea\xb8\x80 \xf0\x9f\x98\x80\n");

  RunResult json = Cli({"ls", "--json", "/"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  std::set<std::string> fromHex;
  for (const JsonValue &entry : ParseJson(json.out).items) {
    std::string hex = entry["name_hex"].text, bytes;
    // Two hex digits make one byte, so "636166e9" gives "caf\xe9". A name_hex that is missing or
    // cut short yields other bytes and fails the comparison of the sets below.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    fromHex.insert(bytes);
    // A JSON string holds Unicode text, which a lone 0xe9 is not; `name` is then null and name_hex
    // alone carries the name.
    if (bytes == "caf\xe9") {
      EXPECT_EQ(entry["name"].kind, JsonValue::kNull);
    } else {
      EXPECT_EQ(entry["name"].text, bytes);
    }
  }
  EXPECT_EQ(fromHex, std::set<std::string>(std::begin(odd), std::end(odd)));
}

// A write that ended with its session leaves the emulator's hidden file;
// ls shows it only with -a.
TEST_F(CliTest, LsHidesPartialFilesOfAnEndedWrite) {
  // The file is put in place by hand before the phone starts, which stands for a write cut off in
  // an earlier session.
  WriteText(Served("/.wqxefs-partial-0badf00d"), "half");
  WriteText(Served("/kept.txt"), "x");
  StartPhone();
  EXPECT_EQ(Cli({"ls", "/"}).out, "kept.txt\n");
  EXPECT_THAT(Cli({"ls", "-a", "/"}).out, HasSubstr(".wqxefs-partial-0badf00d\n"));
}

// Each step uses what the one before it left: the folder made here takes the file, which is then
// read back and moved to the top.
TEST_F(CliTest, RootedPathsNameTheTopFolder) {
  StartPhone();
  WriteText(Local("/f.txt"), "rooted");
  ASSERT_EQ(Cli({"mkdir", "/docs"}).exitCode, 0);
  RunResult put = Cli({"put", Local("/f.txt"), "/docs/f.txt"});
  ASSERT_EQ(put.exitCode, 0) << put.err;
  EXPECT_EQ(ReadText(Served("/docs/f.txt")), "rooted");
  EXPECT_EQ(Cli({"ls", "/docs"}).out, "f.txt\n");
  ASSERT_EQ(Cli({"get", "/docs/f.txt", Local("/back.txt")}).exitCode, 0);
  EXPECT_EQ(ReadText(Local("/back.txt")), "rooted");
  ASSERT_EQ(Cli({"mv", "/docs/f.txt", "/g.txt"}).exitCode, 0);
  EXPECT_EQ(ReadText(Served("/g.txt")), "rooted");
  // At this point /g.txt exists, so a ".." that was simply dropped at the top would find it. The
  // path has to be refused as a bad one instead.
  RunResult outside = Cli({"get", "/../g.txt", Local("/x")});
  EXPECT_EQ(outside.exitCode, 1);
  EXPECT_THAT(outside.err, HasSubstr("PHONE_ERR_BAD_PATH"));
}

TEST_F(CliTest, PutThenGetGivesAnIdenticalFileWithoutProgressOffATerminal) {
  StartPhone();
  std::string content = PatternBytes(10 << 20, 1);
  WriteText(Local("/big.bin"), content);

  RunResult put = Cli({"put", Local("/big.bin"), "big.bin"});
  ASSERT_EQ(put.exitCode, 0) << put.err;
  // Joining the two streams checks both at once: off a terminal a successful copy prints nothing
  // at all.
  EXPECT_EQ(put.out + put.err, "");
  // EXPECT_TRUE on a comparison, not EXPECT_EQ, keeps a mismatch from printing 10 MiB of binary
  // data.
  EXPECT_TRUE(ReadText(Served("/big.bin")) == content);

  RunResult get = Cli({"get", "big.bin", Local("/back.bin")});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out + get.err, "");
  EXPECT_TRUE(ReadText(Local("/back.bin")) == content);
  // Besides the two files nothing may remain, such as the hidden file that a get writes beside its
  // target.
  EXPECT_EQ(FolderNames(Local()), (std::vector<std::string>{"back.bin", "big.bin"}));
}

TEST_F(CliTest, TransfersShowTheirProgressOnATerminal) {
  StartPhone();
  WriteText(Local("/one.bin"), PatternBytes(1 << 20, 4));
  // The order of the rows matters: the get fetches the file that the put has just sent.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"put", Local("/one.bin"), "one.bin"}, {"get", "one.bin", Local("/two.bin")}}) {
    RunResult result = CliOnTerminal(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.err, HasSubstr("\r1.0 MiB / 1.0 MiB 100% [###")) << args[0];
    // The text ends in \r\n because a terminal turns the tool's newline into that pair. The group
    // names \r and \n to cover the redraws of the bar, which begin with \r.
    EXPECT_THAT(result.err, MatchesRegex("(.|\r|\n)*B/s 0:00 left *\r\n")) << args[0];
  }
  EXPECT_TRUE(ReadText(Local("/two.bin")) == ReadText(Local("/one.bin")));
}

TEST_F(CliTest, TransferTargetsThatNameAFolderKeepTheFileName) {
  StartPhone();
  WriteText(Local("/note.txt"), "a note");
  fs::create_directory(Served("/docs"));
  // Here the trailing slash marks the target as a folder; the get below names an existing folder
  // without one. Both must keep the name note.txt.
  ASSERT_EQ(Cli({"put", Local("/note.txt"), "docs/"}).exitCode, 0);
  EXPECT_EQ(ReadText(Served("/docs/note.txt")), "a note");

  fs::create_directory(Local("/in"));
  RunResult get = Cli({"get", "docs/note.txt", Local("/in")});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(ReadText(Local("/in/note.txt")), "a note");
}

// The steps build on each other: rmdir takes an empty folder only, so the file moved into it has
// to be removed first.
TEST_F(CliTest, FileCommandsChangeTheServedFolder) {
  WriteText(Served("/old.txt"), "x");
  StartPhone();
  ASSERT_EQ(Cli({"mkdir", "made"}).exitCode, 0);
  EXPECT_TRUE(fs::is_directory(Served("/made")));
  ASSERT_EQ(Cli({"mv", "old.txt", "made/new.txt"}).exitCode, 0);
  EXPECT_EQ(ReadText(Served("/made/new.txt")), "x");
  EXPECT_FALSE(fs::exists(Served("/old.txt")));
  ASSERT_EQ(Cli({"rm", "made/new.txt"}).exitCode, 0);
  ASSERT_EQ(Cli({"rmdir", "made"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(Served("/made")));
}

TEST_F(CliTest, AStoppedGetLeavesNoFile) {
  WriteText(Served("/big.bin"), PatternBytes(4 << 20, 2));
  // The phone sends the first block and then waits without end, so the
  // stop is what ends the read.
  StartPhone({"--solution-version", "2", "--tx", "4096", "--silent-on", "513"});
  auto get = StartCli({"get", "big.bin", Local("/big.bin")});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The source lies in the served folder, so whatever appears in the local one was made by the
  // tool.
  auto partFiles = [&] { return FolderNames(Local()); };
  // Polling up to a deadline lets a get that never starts end in the failed assertion below, not
  // in a test that hangs.
  while (partFiles().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(partFiles().size(), 1u) << "no hidden file appeared beside the target";
  // The hidden file shows that the get has begun, not that data has come; the pause gives the
  // first block time to arrive, so that the stop falls into the wait for the next one.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  get->Signal(SIGINT);
  RunResult result = get->Wait(10);
  // 130 is the shell's convention for an end by Ctrl-C: 128 plus 2, the number of SIGINT.
  EXPECT_EQ(result.exitCode, 130) << result.err;
  EXPECT_THAT(result.err, HasSubstr("stopped by the user"));
  ExpectOneLine(result);
  // Neither the hidden file nor a big.bin cut short may be left.
  EXPECT_EQ(partFiles(), std::vector<std::string>{});
}

TEST_F(CliTest, StreamPassesStandardInputToThePhoneAndItsBytesBack) {
  StartPhone();
  // The file serves as the tool's standard input, and the emulator sends back what it receives, so
  // output and input must be equal byte for byte.
  std::string input = PatternBytes(100000, 3);
  WriteText(Local("/input.bin"), input);
  // The stream ends once the phone has been quiet this long: seconds, so that
  // a busy machine's pause in the echo does not end it early.
  RunResult result = Cli({"stream", "--quiet-ms", "2000"}, Local("/input.bin"));
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(result.out == input) << "echoed " << result.out.size() << " of " << input.size() << " bytes";
}

TEST_F(CliTest, FailuresSayWhatFailedAndWhyInOneLine) {
  fs::create_directory(Served("/full"));
  WriteText(Served("/full/x"), "x");
  StartPhone();
  // Each expected text ends just before the explanation, whose wording is left open. The put to
  // "nowhere/x" takes its source from the served folder merely because that file exists here, so
  // the failure comes from the target. "/full/x/" names an existing file, which cannot become a
  // folder. The empty application name gives an EFS_ERR code, not a device error.
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"get", "missing.txt", Local("/missing.txt")}, "cannot get missing.txt: device error PHONE_ERR_NOT_FOUND (0x1000): "},
      {{"put", Local("/missing.txt"), "x.txt"}, "cannot read " + Local("/missing.txt") + ": "},
      {{"put", Served("/full/x"), "nowhere/x"}, "cannot put nowhere/x: device error PHONE_ERR_NOT_FOUND (0x1000): "},
      {{"put", "-r", Served("/full"), "/full/x/"}, "cannot make folder /full/x: device error PHONE_ERR_EXISTS (0x1001): "},
      {{"rm", "missing.txt"}, "cannot remove missing.txt: device error PHONE_ERR_NOT_FOUND (0x1000): "},
      {{"rmdir", "full"}, "cannot remove folder full: device error PHONE_ERR_NOT_EMPTY (0x1002): "},
      {{"ls", "missing"}, "cannot list missing: device error PHONE_ERR_NOT_FOUND (0x1000): "},
      {{"mv", "missing.txt", "y.txt"}, "cannot move missing.txt to y.txt: device error PHONE_ERR_NOT_FOUND (0x1000): "},
      {{"appinfo", ""}, "cannot read the information of application \"\": EFS_ERR_INVALID_ARG (6): "},
      {{"appinfo", "nope"}, "cannot read the information of application \"nope\": device error PHONE_ERR_NO_APPLICATION "},
  };
  for (const Case &c : cases) {
    RunResult result = Cli(c.args);
    EXPECT_EQ(result.exitCode, 1) << c.args[0];
    EXPECT_THAT(result.err, HasSubstr("wqxefs: " + c.says)) << c.args[0];
    ExpectOneLine(result);
  }
  // The failed get of missing.txt must not leave an empty or hidden local file behind.
  EXPECT_EQ(FolderNames(Local()), std::vector<std::string>{});
}

TEST_F(CliTest, StandardInputAndOutputCarryAFile) {
  StartPhone();
  std::string content = PatternBytes(300000, 7);
  WriteText(Local("/in.bin"), content);
  // "-" as the source stands for standard input, which the second argument of Cli supplies from a
  // file.
  RunResult put = Cli({"put", "-", "/in.bin"}, Local("/in.bin"));
  ASSERT_EQ(put.exitCode, 0) << put.err;
  EXPECT_TRUE(ReadText(Served("/in.bin")) == content);
  RunResult get = Cli({"get", "/in.bin", "-"});
  ASSERT_EQ(get.exitCode, 0) << get.err;
  EXPECT_TRUE(get.out == content) << get.out.size() << " bytes";
  // The content goes to standard output, so nothing else may be mixed into it, and standard error
  // stays empty too.
  EXPECT_EQ(get.err, "");
  // "-" must not be taken as a file name, neither in the local folder nor in the one above it.
  EXPECT_FALSE(fs::exists(Local("/-")));
  EXPECT_FALSE(fs::exists(Local("/../-")));

  fs::create_directory(Served("/docs"));
  // Standard input has no file name that could be kept inside a folder, so this target is refused
  // as a bad argument with exit code 2.
  RunResult intoFolder = Cli({"put", "-", "docs"}, Local("/in.bin"));
  EXPECT_EQ(intoFolder.exitCode, 2);
  EXPECT_THAT(intoFolder.err, HasSubstr("docs is a folder: name the file inside it"));
}

// Ctrl-C works from the first moment: here while put waits for its input.
TEST_F(CliTest, CtrlCBeforeAnythingIsSentSaysSo) {
  StartPhone();
  std::string fifo = Local("/input");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing, so that the tool's read waits instead of ending.
  int writer = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  auto put = StartCli({"put", "-", "never.bin"}, fifo);
  // Signalling earlier could end the tool by the default action of SIGINT, without its message and
  // its exit code 130.
  ASSERT_TRUE(put->AwaitsSignal(SIGINT));
  put->Signal(SIGINT);
  RunResult result = put->Wait(10);
  // Closed only after the tool has ended: with no writer left, its read would see the end of the
  // input, and the put would go on with an empty file.
  close(writer);
  EXPECT_EQ(result.exitCode, 130);
  EXPECT_EQ(result.err, "wqxefs: put -: stopped by the user before anything was sent\n");
  EXPECT_FALSE(fs::exists(Served("/never.bin")));
}

// The size is refused before the phone is even opened: no phone runs here.
TEST_F(CliTest, AFileLargerThanThePhoneTakesIsRefusedBeforeAnythingIsSent) {
  fs::create_directory(Local("/tree"));
  std::ofstream(Local("/tree/huge.bin")).close();
  // 5ull << 30 is 5368709120 bytes, above the limit of 4294967295; a plain int would overflow in
  // this shift. Being sparse, the file takes next to no disk space.
  fs::resize_file(Local("/tree/huge.bin"), 5ull << 30); // sparse
  // The file named directly and the one found inside a tree must give the same message, with the
  // local path in it.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"put", Local("/tree/huge.bin"), "huge.bin"}, {"put", "-r", Local("/tree"), "/"}}) {
    RunResult result = Cli(args);
    EXPECT_EQ(result.exitCode, 1) << args[1];
    EXPECT_EQ(result.err, "wqxefs: cannot put " + Local("/tree/huge.bin") +
                              ": it holds 5.0 GiB, and the phone takes files of at most 4 GiB - 1 bytes\n");
  }
}

TEST_F(CliTest, WhatDoesNotFitInTheFreeSizeIsRefusedBeforeAnythingIsSent) {
  StartPhone({"--free-size", "1000"});
  WriteText(Local("/a.bin"), std::string(1500, 'a'));
  fs::create_directory(Local("/t"));
  // Each of the two files would fit in 1000 bytes, but their sum of 1200 does not, so the tree has
  // to be added up before its first file is sent.
  WriteText(Local("/t/1.bin"), std::string(600, '1'));
  WriteText(Local("/t/2.bin"), std::string(600, '2'));
  const std::vector<std::string> cases[] = {{"put", Local("/a.bin"), "a.bin"}, {"put", "-r", Local("/t"), "t"}};
  for (const auto &args : cases) {
    RunResult result = Cli(args);
    EXPECT_EQ(result.exitCode, 1) << args[1];
    EXPECT_THAT(result.err, HasSubstr("do not fit in the 1000 B free on the phone")) << args[1];
  }
  // Not even the folder "t" may have been made.
  EXPECT_TRUE(fs::is_empty(Served()));
}

// Whether the phone goes during a read or a write, the user reads the same.
TEST_F(CliTest, APhoneLostDuringATransferReadsTheSameWhicheverItWas) {
  WriteText(Served("/big.bin"), PatternBytes(1 << 20, 3));
  WriteText(Local("/up.bin"), PatternBytes(1 << 20, 4));
  // Both messages are compared whole against this one ending, so a wording that differs between
  // reading and writing fails the test.
  const std::string lost = ": the phone was lost during the transfer (unplugged, or its agent stopped)\n";
  StartPhone({"--unplug-at", "read-data:3"});
  RunResult get = Cli({"get", "big.bin", Local("/big.bin")});
  EXPECT_EQ(get.exitCode, 1);
  EXPECT_EQ(get.err, "wqxefs: cannot get big.bin" + lost);
  // The point at which the phone goes is set when it starts, so the second half needs a new phone
  // in place of the first.
  StopPhone();
  StartPhone({"--unplug-at", "write-chunk:3"});
  RunResult put = Cli({"put", Local("/up.bin"), "up.bin"});
  EXPECT_EQ(put.exitCode, 1);
  EXPECT_EQ(put.err, "wqxefs: cannot put up.bin" + lost);
}

TEST_F(CliTest, APhoneNamedWithDThatIsNotAttachedIsReported) {
  // CliBare passes the arguments as they stand, which leaves -d to the test. No phone is started
  // here.
  RunResult result = CliBare({"-d", "no-such-phone-here", "info"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("wqxefs: no phone named \"no-such-phone-here\" is attached"));
  ExpectOneLine(result);
}

// Discovery looks at the library's own folder, where other phones may come
// and go: every line has the form of a change, and Ctrl-C ends the watch.
TEST_F(CliTest, DevicesWatchPrintsChangesUntilCtrlC) {
  ChildProcess watch({WQXEFS_CLI_PATH, "devices", "--watch", "--interval-ms", "20"}, Local());
  // The signal may go out only once the tool handles it; otherwise SIGINT would kill it and the
  // exit code 0 below would not come.
  ASSERT_TRUE(watch.AwaitsSignal(SIGINT));
  watch.Signal(SIGINT);
  RunResult result = watch.Wait(10);
  // Ctrl-C is the normal end of a watch, hence 0 and not the 130 of an interrupted transfer.
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The star at the end lets an empty output pass, which is what comes when no phone is there.
  EXPECT_THAT(result.out, MatchesRegex("([0-9: -]+ (present|attached|detached) [^\n]+\n)*"));
  EXPECT_EQ(result.err, "");
}

TEST_F(CliTest, AMissingPhoneIsReported) {
  // Without StartPhone nothing answers at the device path. A phone given by path is reported with
  // the library's error, unlike the unknown name above.
  RunResult result = Cli({"info"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.err, HasSubstr("wqxefs: cannot open the phone at " + DevicePath() + ": EFS_ERR_DRIVER_NOT_FOUND (3)"));
  ExpectOneLine(result);
}

TEST_F(CliTest, BadArgumentsExitWithTwo) {
  // These are refused with 2, apart from the 1 of a command that failed. Among them are an
  // argument that is not a number, an extension of 33 bytes, a path of 129 characters, and get
  // sources ending in "/" or "..", which offer no file name for the local copy.
  const std::vector<std::string> cases[] = {
      {},
      {"nonsense"},
      {"get"},
      {"put", "only-one"},
      {"ls", "/", "extra"},
      {"usercmd", "one", "2"},
      {"usercmd", "1", "2", std::string(33, 'e')},
      {"rm", std::string(129, 'a')},
      {"get", "notes/"},
      {"get", "notes/.."},
      {"info", "--no-such-option"},
  };
  for (const auto &args : cases) {
    RunResult result = CliBare(args);
    // The first row has no arguments, so args[0] may not be read there.
    EXPECT_EQ(result.exitCode, 2) << (args.empty() ? "(none)" : args[0]);
    ExpectOneLine(result);
  }
}

TEST_F(CliTest, VersionAndEverySubcommandsHelpShowTheGlobalOptions) {
  RunResult version = CliBare({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_THAT(version.out, MatchesRegex("wqxefs [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  // The list is written out by hand: a new subcommand is covered only once its name is added here.
  for (const char *sub : {"devices", "info", "ls", "get", "put", "rm", "mv", "mkdir", "rmdir", "df", "battery", "appinfo",
                          "reset", "usercmd", "stream"}) {
    RunResult help = CliBare({sub, "--help"});
    EXPECT_EQ(help.exitCode, 0) << sub;
    EXPECT_THAT(help.out, HasSubstr("-d,--device NAME|PATH")) << sub;
  }
}

// Discovery looks at the library's own device folder, which tests leave
// alone; so the tool's list is compared with what the library finds there.
TEST_F(CliTest, DevicesListsWhatDiscoveryFinds) {
  // Taken just before the tool runs; a phone that comes or goes between the two looks makes the
  // lists differ.
  std::vector<std::string> found = wqxcli::AttachedPhones();
  RunResult result = CliBare({"devices"});
  ASSERT_EQ(result.exitCode, 0);
  std::string expected;
  for (const std::string &path : found) expected += path + "\n";
  EXPECT_EQ(result.out, expected);
  // The notice goes to standard error, so standard output stays an empty list for a script, and
  // finding no phone still exits with 0.
  EXPECT_EQ(result.err, found.empty() ? "no phone attached\n" : "");
}

} // namespace
} // namespace wqxtest
