// wqxefs-phone as a user runs it: it publishes a phone that the library's
// exports list, serves it, and removes its sockets on SIGTERM; and its
// command line.
#include "phone/command_line.h"
#include "phone/phone_options.h"
#include "platform/device_discovery.h"
#include "protocol/wire.h"
#include "tests/phone/raw_host.h"
#include "tests/support/temp_dir.h"
#include "wqxefs.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

// Starts the phone executable as a child process and looks at it from outside: through the
// library's exports, a raw host connection, its socket files and its exit code. The child runs at
// its own pace, so the tests poll with a deadline before they rely on it. The library's device
// folder is state of the whole test process, so tests that list phones point it at their temporary
// folder first and away from it at the end. The command line tests need no child; they call
// ParseCommandLine directly and inspect the options it fills.
extern char **environ;

namespace wqxtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The executable, started with arguments; killed when still running at the end.
class PhoneProcess {
public:
  // The executable's path becomes argv[0], and posix_spawn takes it as a path without searching
  // PATH. The argv pointers lead into the strings of args, so args must not change between filling
  // argv and the spawn. A failed spawn leaves pid_ at -1, which Running reports.
  explicit PhoneProcess(std::vector<std::string> args) {
    args.insert(args.begin(), WQXEFS_PHONE_EXE);
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  // SIGKILL gives the phone no chance to clean up, which the killed-phone test relies on. The
  // waitpid reaps the child so that no zombie stays behind. Both are skipped once Wait has
  // collected the exit, because the number may by then belong to another process.
  ~PhoneProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // True from a successful spawn until Wait collects the exit; a child that ended by itself still
  // counts as running until then.
  bool Running() const { return pid_ > 0; }
  // Call it only while Running: with pid_ at -1, kill would address every process the user may
  // signal.
  void Signal(int number) const { kill(pid_, number); }
  // The exit code, or -1 when the process does not end within timeout.
  int Wait(std::chrono::milliseconds timeout) {
    for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
      int status = 0;
      // With WNOHANG, waitpid returns 0 at once while the child still runs, so the deadline is
      // kept.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // A death by signal is reported as shells do it, 128 plus the number: SIGTERM, 15, gives
        // 143 and cannot be mistaken for a clean exit with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(5ms);
    }
    // pid_ is kept after a timeout, so the destructor still kills and reaps the child.
    return -1;
  }

private:
  pid_t pid_ = -1;
};

// Polls every 5 ms on the steady clock, so a change of the system time does not stretch or cut the
// wait.
bool WaitForFile(const std::string &path, std::chrono::milliseconds timeout) {
  for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Discovery lists a phone once it holds its lock, which it takes after its
// sockets are in place.
bool WaitListed(uint32_t &count, std::chrono::milliseconds timeout) {
  // Asks for exactly one listed phone, so the device folder must hold no other live one. The last
  // count seen is left in the caller's variable.
  for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
    if (WQXEFS_GetConnectionString(&count) != nullptr && count == 1) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(PhoneExecutable, PublishesAPhoneThatTheExportsListAndRemovesItOnSigterm) {
  TempDir root, devices;
  PhoneProcess phone({"--root", root.Path(), "--device-folder", devices.Path(), "--name", "exe"});
  ASSERT_TRUE(phone.Running());
  std::string device = devices.Path() + "/exe";
  wqx::SetDeviceFolder(devices.Path());
  // A value no listing here would give, so a count that was never written is noticed.
  uint32_t count = 99;
  ASSERT_TRUE(WaitListed(count, 10s));
  char *table = WQXEFS_GetConnectionString(&count);
  ASSERT_EQ(count, 1u);
  ASSERT_NE(table, nullptr);
  // Reads the table up to its first zero byte, which is the whole first entry.
  EXPECT_EQ(std::string(table), device);

  RawHost host;
  ASSERT_TRUE(host.Connect(device));
  ASSERT_TRUE(host.SendRequest(wqx::WQX_CMD_REQ_WQX_RESET));
  EXPECT_EQ(host.Receive().value_or(Bytes{}), Answer(wqx::WQX_CMD_RSP_WQX_RESET));

  phone.Signal(SIGTERM);
  // Zero means the phone handled the signal and left in order; an unhandled SIGTERM would give
  // 143.
  EXPECT_EQ(phone.Wait(10s), 0);
  EXPECT_TRUE(host.WaitEnded());
  // The backslash is an ordinary character in a Unix file name: the two sockets lie beside each
  // other as "exe\10" and "exe\11".
  EXPECT_FALSE(fs::exists(device + "\\10"));
  EXPECT_FALSE(fs::exists(device + "\\11"));
  EXPECT_EQ(WQXEFS_GetConnectionString(&count), nullptr);
  EXPECT_EQ(count, 0u);
  // The setting outlives this test, so it is moved off the temporary folder for the tests that
  // follow.
  wqx::SetDeviceFolder("/tmp/wqxefs-devices");
}

// A phone whose emulator was killed leaves its sockets behind; discovery
// skips it, and a new emulator of its name takes its place.
TEST(PhoneExecutable, AKilledPhoneIsNotListedAndANewOneOfItsNameStarts) {
  TempDir root, devices;
  std::string device = devices.Path() + "/exe";
  wqx::SetDeviceFolder(devices.Path());
  {
    PhoneProcess killed({"--root", root.Path(), "--device-folder", devices.Path(), "--name", "exe"});
    // The socket file is enough to wait for. Whether or not the phone has taken its lock by the
    // time it is killed, it must not be listed afterwards.
    ASSERT_TRUE(WaitForFile(device + "\\10", 10s));
  } // SIGKILL
  // Confirms that the socket was left behind; without it the checks below would only show that an
  // empty folder lists nothing.
  EXPECT_TRUE(fs::exists(device + "\\10"));
  uint32_t count = 99;
  EXPECT_EQ(WQXEFS_GetConnectionString(&count), nullptr);
  EXPECT_EQ(count, 0u);

  PhoneProcess again({"--root", root.Path(), "--device-folder", devices.Path(), "--name", "exe"});
  EXPECT_TRUE(WaitListed(count, 10s));
  RawHost host;
  ASSERT_TRUE(host.Connect(device));
  ASSERT_TRUE(host.SendRequest(wqx::WQX_CMD_REQ_WQX_RESET));
  EXPECT_EQ(host.Receive().value_or(Bytes{}), Answer(wqx::WQX_CMD_RSP_WQX_RESET));
  // A third one of the name is refused while this one lives.
  EXPECT_EQ(PhoneProcess({"--root", root.Path(), "--device-folder", devices.Path(), "--name", "exe"}).Wait(10s), 1);
  wqx::SetDeviceFolder("/tmp/wqxefs-devices");
}

TEST(PhoneExecutable, ExitCodes) {
  TempDir root, devices;
  // Code 2 stands for a refused command line, 1 for a phone that could not be started. The name
  // "a/b" gets past the parser and fails only when the phone is set up.
  EXPECT_EQ(PhoneProcess({"--device-folder", devices.Path()}).Wait(10s), 2);                          // no --root
  EXPECT_EQ(PhoneProcess({"--root", root.Path() + "/missing"}).Wait(10s), 2);                         // no such folder
  EXPECT_EQ(PhoneProcess({"--root", root.Path(), "--error-on", "x"}).Wait(10s), 2);                  // bad fault
  EXPECT_EQ(PhoneProcess({"--root", root.Path(), "--device-folder", devices.Path(), "--name", "a/b"}).Wait(10s), 1);
}

TEST(PhoneCommandLine, EveryOptionReachesThePhone) {
  TempDir root;
  std::vector<std::string> args = {"wqxefs-phone", "--root", root.Path(), "--name", "n1", "--device-folder", "/tmp/d",
                                   "--solution-version", "1", "--buffer-length", "4096", "--rx", "512", "--tx",
                                   "1024", "--digest-key", "0xCAFE", "--battery", "55", "--free-size", "1000",
                                   "--app", "calc=Calc 1.0=x", "--app", "note=", "--listing-piece", "300",
                                   "--unplug-after-bytes", "5000", "--unplug-at", "read-data:3", "--replug-after",
                                   "50", "--silent-on", "7", "--silent-on", "513:2", "--error-on", "5",
                                   "--error-on", "32:0x1234:2", "--split", "4", "--split-only", "8", "--stray",
                                   "de ad", "--stray-only", "0", "--pairing-limit", "300", "--stall-limit", "700", "-v"};
  // The pointers lead into args, which therefore has to stay unchanged until parsing is done.
  std::vector<const char *> argv;
  for (const std::string &arg : args) argv.push_back(arg.c_str());
  wqx::phone::CommandLine line;
  // -1 means go on and run the phone; any other result is the exit code to leave with, such as 2
  // for a bad value.
  ASSERT_EQ(wqx::phone::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &line), -1);
  const wqx::phone::PhoneOptions &o = line.options;
  EXPECT_EQ(o.root, root.Path());
  EXPECT_EQ(o.name, "n1");
  EXPECT_EQ(o.deviceFolder, "/tmp/d");
  EXPECT_EQ(o.solutionVersion, 1);
  EXPECT_EQ(o.bufferLength, 4096u);
  EXPECT_EQ(o.rx, 512u);
  EXPECT_EQ(o.tx, 1024u);
  EXPECT_EQ(o.digestKey, 0xCAFEu);
  EXPECT_EQ(o.batteryLevel, 55);
  EXPECT_EQ(o.freeSize, 1000u);
  // Only the first "=" separates name and text: "calc=Calc 1.0=x" gives "calc" and "Calc 1.0=x".
  // Nothing after it is an empty text, not an error.
  EXPECT_EQ(o.appTexts, (std::map<std::string, std::string>{{"calc", "Calc 1.0=x"}, {"note", ""}}));
  EXPECT_EQ(o.listingPiece, 300u);
  EXPECT_EQ(o.faults.unplugAfterBytes, 5000u);
  EXPECT_EQ(o.faults.unplugAtStep, "read-data");
  EXPECT_EQ(o.faults.unplugAtOccurrence, 3u);
  EXPECT_EQ(o.faults.replugAfterMs, 50);
  ASSERT_EQ(o.faults.silentOn.size(), 2u);
  EXPECT_EQ(o.faults.silentOn[1].cmd, 513);
  EXPECT_EQ(o.faults.silentOn[1].occurrence, 2u);
  ASSERT_EQ(o.faults.errorOn.size(), 2u);
  // Without a code the value stays 0, which the phone answers with PHONE_ERR_INJECTED.
  EXPECT_EQ(o.faults.errorOn[0].code, 0u);
  // The text form is command, code, occurrence, so "32:0x1234:2" reads as command 32, code 0x1234,
  // second time.
  EXPECT_EQ(o.faults.errorOn[1].cmd, 32);
  EXPECT_EQ(o.faults.errorOn[1].code, 0x1234u);
  EXPECT_EQ(o.faults.errorOn[1].occurrence, 2u);
  EXPECT_EQ(o.faults.splitPiece, 4u);
  EXPECT_EQ(o.faults.splitOnly, std::vector<uint16_t>{8});
  // Stray bytes are pairs of hex digits, and spaces between them are allowed.
  EXPECT_EQ(o.faults.strayBytes, (std::vector<uint8_t>{0xDE, 0xAD}));
  EXPECT_EQ(o.faults.strayOnly, std::vector<uint16_t>{0});
  EXPECT_EQ(o.pairingLimitMs, 300);
  EXPECT_EQ(o.stallLimitMs, 700);
  EXPECT_TRUE(line.verbose);
}

TEST(PhoneCommandLine, RefusesBadValues) {
  TempDir root;
  // Each pair is refused for its value alone. For example, 0x1FFFFFFFF needs 33 bits, 70000 is
  // above the 16-bit limit of 65535 for codes, "abc" has an odd number of hex digits, "=text" has
  // no name, and "32:0" asks for occurrence zero.
  const std::vector<std::vector<std::string>> bad = {
      {"--tx", "0"},          {"--rx", "16777217"},     {"--digest-key", "0x1FFFFFFFF"}, {"--app", "=text"},
      {"--unplug-at", "nap"}, {"--unplug-at", "32:0"}, {"--silent-on", "70000"},        {"--stray", "abc"},
      {"--error-on", "1:2:3:4"}, {"--solution-version", "-1"}, {"--free-size", "ten"},
      {"--pairing-limit", "0"}, {"--stall-limit", "-5"},
  };
  for (const std::vector<std::string> &extra : bad) {
    // The valid root comes first, so only the added option can cause the refusal.
    std::vector<std::string> args = {"wqxefs-phone", "--root", root.Path()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<const char *> argv;
    for (const std::string &arg : args) argv.push_back(arg.c_str());
    wqx::phone::CommandLine line;
    // Keeps the parser's messages out of the test output. Both captures end before the EXPECT,
    // since a failure reported during a capture would be swallowed.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int code = wqx::phone::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &line);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2) << extra[0] << " " << extra[1];
  }
}

} // namespace
} // namespace wqxtest
