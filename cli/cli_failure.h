// The one way a command reports that it failed: a line of text for the user
// and the exit code of the program.
#pragma once

#include <stdexcept>
#include <string>

namespace wqxcli {

enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,
  kExitUsage = 2,
  kExitInterrupted = 130,
};

class CliFailure : public std::runtime_error {
public:
  explicit CliFailure(const std::string &line, int exitCode = kExitFailed)
      : std::runtime_error(line), exitCode_(exitCode) {}
  int ExitCode() const { return exitCode_; }

private:
  int exitCode_;
};

} // namespace wqxcli
