/*
 * Runs the emulated phone and the command-line program as child processes that meet at a device
 * path in a temporary folder. StartPhone launches the emulator and waits until its two sockets
 * exist, so commands that need the phone come after it. The command helpers differ in whether they
 * add -d, use a terminal or return while the program still runs. StopPhone ends the emulator, and
 * TearDown calls it even after a failed assertion.
 */
#include "tests/cli/phone_fixture.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

namespace wqxtest {
namespace {

constexpr const char *kPhoneName = "p";
constexpr double kStartSeconds = 10;

// A path that is not there yet gives false instead of an exception, which the polling in
// StartPhone relies on.
bool IsSocket(const std::string &path) {
  std::error_code ignored;
  return std::filesystem::is_socket(path, ignored);
}

} // namespace

void PhoneTest::TearDown() { StopPhone(); }

void PhoneTest::StartPhone(const std::vector<std::string> &options) {
  std::vector<std::string> argv = {WQXEFS_PHONE_PATH, "--root", root_.Path(), "--name", kPhoneName,
                                   "--device-folder", devices_.Path()};
  argv.insert(argv.end(), options.begin(), options.end());
  phone_ = std::make_unique<ChildProcess>(argv, scratch_.Path());
  // The backslash is an ordinary character here: the sockets are files named p\10 and p\11 in the
  // device folder.
  std::string stem = DevicePath() + "\\";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartSeconds);
  while (!(IsSocket(stem + "10") && IsSocket(stem + "11"))) {
    ASSERT_TRUE(phone_->Running()) << "wqxefs-phone ended: " << phone_->Wait().err;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "wqxefs-phone did not publish the phone";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void PhoneTest::StopPhone() {
  // Makes a second call harmless, as when a test stops the phone itself before TearDown.
  if (!phone_) return;
  phone_->Signal(SIGTERM);
  phone_->Wait(10);
  phone_.reset();
}

void PhoneTest::SignalPhone(int signal) { phone_->Signal(signal); }

std::string PhoneTest::DevicePath() const { return devices_.Path() + "/" + kPhoneName; }

RunResult PhoneTest::Cli(const std::vector<std::string> &args, const std::string &stdinPath) {
  std::vector<std::string> all = {"-d", DevicePath()};
  all.insert(all.end(), args.begin(), args.end());
  return CliBare(all, stdinPath);
}

RunResult PhoneTest::CliBare(const std::vector<std::string> &args, const std::string &stdinPath) {
  std::vector<std::string> argv = {WQXEFS_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return wqxtest::Run(argv, scratch_.Path(), stdinPath);
}

RunResult PhoneTest::CliOnTerminal(const std::vector<std::string> &args, const TerminalWatch &watch) {
  std::vector<std::string> argv = {WQXEFS_CLI_PATH, "-d", DevicePath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunOnTerminal(argv, scratch_.Path(), watch);
}

std::unique_ptr<ChildProcess> PhoneTest::StartCli(const std::vector<std::string> &args, const std::string &stdinPath) {
  std::vector<std::string> argv = {WQXEFS_CLI_PATH, "-d", DevicePath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<ChildProcess>(argv, scratch_.Path(), stdinPath);
}

std::string PatternBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  // The standard fixes the output of mt19937, so a seed gives the same bytes on every run; each
  // byte is the low 8 bits of one number.
  for (char &byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

} // namespace wqxtest
