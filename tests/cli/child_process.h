// Runs a program as a child process for the end-to-end tests: standard
// input from a file, standard output and error into files, a bounded wait.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace wqxtest {

struct RunResult {
  int exitCode; // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

class ChildProcess {
public:
  // Starts argv[0] with the arguments; output goes to files in `scratch`,
  // or standard error to `terminal` (a pseudo-terminal's device) when given.
  ChildProcess(const std::vector<std::string> &argv, const std::string &scratch, const std::string &stdinPath = "/dev/null",
               const std::string &terminal = "");
  // Kills a child that is still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  void Signal(int signal);
  bool Running();
  // Waits at most `seconds` until the child has a handler of its own for
  // `signal` and sleeps (blocked in a system call); false when that does
  // not come. For a signal that must reach a waiting child, not end it.
  bool AwaitsSignal(int signal, double seconds = 10);
  // Waits at most `seconds`; a child still running then is killed and the
  // result says so (exit code 128 + SIGKILL).
  RunResult Wait(double seconds = 60);

private:
  pid_t pid_ = -1;
  int status_ = 0;
  std::string outPath_;
  std::string errPath_;
};

// Runs to the end (bounded as above).
RunResult Run(const std::vector<std::string> &argv, const std::string &scratch, const std::string &stdinPath = "/dev/null");

// Runs to the end with standard error on a pseudo-terminal; `err` is what
// the terminal received. `watch`, when given, is called with the child and
// all the terminal received so far each time more arrives (on a thread of
// its own), so a test can act on what the program shows.
using TerminalWatch = std::function<void(ChildProcess &child, const std::string &received)>;
RunResult RunOnTerminal(const std::vector<std::string> &argv, const std::string &scratch,
                        const TerminalWatch &watch = {});

std::string ReadText(const std::string &path);
void WriteText(const std::string &path, const std::string &text);

} // namespace wqxtest
