// A test with its own emulated phone: wqxefs-phone serving a temporary
// folder, published in a temporary device folder of its own, and a way to
// run wqxefs against it with -d.
#pragma once

#include "tests/cli/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace wqxtest {

class PhoneTest : public ::testing::Test {
protected:
  void TearDown() override;

  // Starts the phone with extra emulator options and waits until it is
  // published.
  void StartPhone(const std::vector<std::string> &options = {});
  void StopPhone();
  // Sends the emulator a signal (SIGSTOP freezes the phone, SIGCONT wakes it).
  void SignalPhone(int signal);

  std::string DevicePath() const;
  // The served folder, and a path inside it.
  std::string Served(const std::string &relative = "") const { return root_.Path() + relative; }
  // A folder of this computer for local files.
  std::string Local(const std::string &relative = "") const { return local_.Path() + relative; }

  // wqxefs with -d for this phone, then the arguments.
  RunResult Cli(const std::vector<std::string> &args, const std::string &stdinPath = "/dev/null");
  // wqxefs with exactly these arguments.
  RunResult CliBare(const std::vector<std::string> &args, const std::string &stdinPath = "/dev/null");
  // wqxefs with -d and standard error on a terminal (see RunOnTerminal).
  RunResult CliOnTerminal(const std::vector<std::string> &args, const TerminalWatch &watch = {});
  // Starts wqxefs with -d in the background.
  std::unique_ptr<ChildProcess> StartCli(const std::vector<std::string> &args, const std::string &stdinPath = "/dev/null");

private:
  TempDir devices_;
  TempDir root_;
  TempDir local_;
  TempDir scratch_;
  std::unique_ptr<ChildProcess> phone_;
};

// A file of `size` bytes of a fixed pseudo-random pattern.
std::string PatternBytes(size_t size, unsigned seed);

} // namespace wqxtest
