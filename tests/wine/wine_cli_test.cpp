// wqxefs.exe against wqxefs-phone.exe over named pipes: a folder tree with
// Korean and emoji names put and got back (the mapped file and the wide
// names of the Windows build), a listing from "/", and standard output.
#include "tests/support/temp_dir.h"
#include "tests/wine/phone_process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace wqxtest {
namespace {

namespace fs = std::filesystem;

// Each command runs as its own process, with its output captured in a file and its exit code kept.
// The test compares folder trees as maps from relative path to contents. Its steps build on each
// other: the put fills the served folder that the listing and both gets then read.
constexpr DWORD kRunBoundMs = 120000;

struct Ran {
  // Starts at 1 so that a program that could not be started does not pass for a success.
  DWORD exitCode = 1;
  std::string out;
};

std::string ReadAll(const fs::path &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs wqxefs.exe with the arguments (ASCII), standard output to a file.
Ran RunCli(const std::string &arguments, const fs::path &scratch) {
  fs::path outPath = scratch / "out.txt";
  // TRUE makes the handle inheritable; without it the child could not write to the file.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string command = "\"" + BuiltProgram(WQXEFS_CLI_EXE) + "\" " + arguments;
  // CreateProcessA takes a non-const command line, so it gets a writable copy with its own
  // terminator.
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  PROCESS_INFORMATION process{};
  Ran ran;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    // A run longer than 120 s is ended with code 99, which fails a check for 0.
    if (WaitForSingleObject(process.hProcess, kRunBoundMs) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
    GetExitCodeProcess(process.hProcess, &ran.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "cannot start " << command;
  }
  CloseHandle(out);
  ran.out = ReadAll(outPath);
  return ran;
}

std::map<std::string, std::string> TreeContents(const fs::path &root) {
  std::map<std::string, std::string> contents;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    // Keys are relative, so trees under different roots can compare equal; the marker makes empty
    // folders count too.
    contents[fs::relative(entry.path(), root).u8string()] = entry.is_directory() ? "<folder>" : ReadAll(entry.path());
  }
  return contents;
}

TEST(WineCli, ATreeWithKoreanAndEmojiNamesGoesToThePhoneAndBack) {
  PhoneProcess phone;
  TempDir local;
  fs::path top = fs::path(local.Path()) / "src";
  fs::path deep = top / fs::u8path("\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4") / fs::u8path("emoji \xf0\x9f\x98\x80");
  fs::create_directories(deep);
  std::string big(3 << 20, '\0');
  // The bytes repeat every 256 within a 4096-byte block, and i / 4096 shifts each block by one:
  // byte 0 is 0, byte 4096 is 1. Swapped neighbouring blocks therefore show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  std::ofstream(top / "big.bin", std::ios::binary) << big;
  std::ofstream(deep / fs::u8path("\xeb\xac\xb8\xec\x84\x9c 1.txt"), std::ios::binary) << "first";
  std::ofstream(deep / "empty.txt", std::ios::binary).close();
  std::string device = " -d \"" + phone.DevicePath() + "\" ";

  Ran put = RunCli(device + "put -r \"" + top.string() + "\" /", local.Path());
  ASSERT_EQ(put.exitCode, 0u);
  EXPECT_EQ(TreeContents(fs::path(phone.Served()) / "src"), TreeContents(top));

  Ran ls = RunCli(device + "ls /", local.Path());
  EXPECT_EQ(ls.exitCode, 0u);
  EXPECT_EQ(ls.out, "src/\r\n"); // text, in the console's line ends

  fs::path back = fs::path(local.Path()) / "back";
  // The contents of src land directly in back, not in back/src.
  Ran get = RunCli(device + "get -r /src \"" + back.string() + "\"", local.Path());
  ASSERT_EQ(get.exitCode, 0u);
  EXPECT_EQ(TreeContents(back), TreeContents(top));

  Ran out = RunCli(device + "get /src/big.bin -", local.Path());
  EXPECT_EQ(out.exitCode, 0u);
  // A plain bool keeps a failure from printing 3 MiB.
  EXPECT_TRUE(out.out == big) << out.out.size() << " bytes";
}

} // namespace
} // namespace wqxtest
