#include "tests/cli/child_process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Declared at global scope because it is the C library's variable; inside the namespace it would
// name another one. The child gets this environment unchanged.
extern char **environ;

namespace wqxtest {
namespace {

// Follows the shell's convention: exit status 3 gives 3, an end by SIGKILL (9) gives 137. A
// program that itself exits with 137 looks the same.
int Decode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const std::string &scratch,
                           const std::string &stdinPath, const std::string &terminal) {
  // Numbers the children of this process, so that several of them can share a scratch folder
  // without overwriting each other's output: child1.out, child2.out and so on.
  static int serial = 0;
  std::string stem = scratch + "/child" + std::to_string(++serial);
  outPath_ = stem + ".out";
  errPath_ = stem + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (terminal.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    // O_NOCTTY keeps the terminal from becoming the child's controlling terminal. No .err file is
    // made in this case, so Wait() reads an empty text for it.
    posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
  }
  std::vector<char *> args;
  // The array holds pointers into argv's strings, which stay alive until the spawn below has
  // returned; the closing null ends the list.
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  // The program is taken as a path, without a search through PATH. Failure comes back as the
  // return value, not through errno.
  int failed = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::~ChildProcess() {
  if (Running()) {
    kill(pid_, SIGKILL);
    // A killed child stays a zombie until it is waited for.
    waitpid(pid_, &status_, 0);
  }
}

void ChildProcess::Signal(int signal) { kill(pid_, signal); }

bool ChildProcess::Running() {
  if (pid_ < 0) return false;
  // Zero means that the child has not ended. Any other answer ends the tracking: status_ keeps how
  // it ended, and pid_ becomes -1 so that a later call cannot wait for it again.
  if (waitpid(pid_, &status_, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

// /proc/PID/status lists the caught signals as a hex mask ("SigCgt:"); the
// state in /proc/PID/stat follows the name in parentheses.
bool ChildProcess::AwaitsSignal(int signal, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::string proc = "/proc/" + std::to_string(pid_);
  while (Running() && std::chrono::steady_clock::now() < deadline) {
    std::string status = ReadText(proc + "/status");
    size_t caught = status.find("SigCgt:");
    std::string stat = ReadText(proc + "/stat");
    // The last parenthesis is searched because the program's name may contain one itself. The
    // state letter stands two characters after it, past a space.
    size_t close = stat.rfind(')');
    if (caught != std::string::npos && close != std::string::npos && close + 2 < stat.size()) {
      unsigned long long mask = std::stoull(status.substr(caught + 7), nullptr, 16);
      // Signal n is bit n - 1: SIGINT (2) is bit 1, so a mask of 0x2 has it. 'S' is an
      // interruptible sleep.
      if ((mask >> (signal - 1) & 1) != 0 && stat[close + 2] == 'S') return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

RunResult ChildProcess::Wait(double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    // Marks the child as collected, so the destructor leaves it alone.
    pid_ = -1;
  }
  return {Decode(status_), ReadText(outPath_), ReadText(errPath_)};
}

RunResult Run(const std::vector<std::string> &argv, const std::string &scratch, const std::string &stdinPath) {
  return ChildProcess(argv, scratch, stdinPath).Wait();
}

// The reader drains the terminal while the child runs, so that the child
// never blocks on a full terminal; reading ends with EIO once the child has
// closed its side.
RunResult RunOnTerminal(const std::vector<std::string> &argv, const std::string &scratch, const TerminalWatch &watch) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no pseudo-terminal");
  std::string received;
  RunResult result;
  {
    ChildProcess child(argv, scratch, "/dev/null", ptsname(master));
    std::thread reader([&] {
      char buffer[4096];
      ssize_t got;
      while ((got = read(master, buffer, sizeof buffer)) > 0) {
        received.append(buffer, static_cast<size_t>(got));
        if (watch) watch(child, received);
      }
    });
    result = child.Wait();
    reader.join();
  }
  close(master);
  result.err = received;
  return result;
}

std::string ReadText(const std::string &path) {
  // A file that cannot be opened gives an empty text, not an error. The polling of /proc above
  // relies on this when the process has just gone.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteText(const std::string &path, const std::string &text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

} // namespace wqxtest
