/*
 * Forks, runs the mount in the child and carries its outcome back over a pipe as one tagged
 * report: R with the ready line, or F with the failure text. The parent reads to end of file, so
 * it resumes when the child closes its end, by reporting ready or by exiting.
 */
#include "mount/detached_start.h"

#include "cli/cli_failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wqxmount {
namespace {

void WriteAll(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char piece[512];
  for (;;) {
    ssize_t got = ::read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(piece, static_cast<size_t>(got));
  }
}

// The standard streams of a daemon lead nowhere.
void LeaveTerminal() {
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
  ::close(null);
}

[[noreturn]] void RunChild(int report, const std::function<int(const ReadyNote &)> &mount) {
  ::setsid();
  // Relative paths stop resolving against the starting folder here. A failure exits without a
  // report, which the parent takes as an early end.
  if (::chdir("/") != 0) _exit(1);
  bool ready = false;
  int code = 1;
  ReadyNote note = [&](const std::string &line) {
    WriteAll(report, "R" + line + "\n");
    ::close(report);
    // The descriptor is closed by now, so later failures skip the report and show only in the exit
    // code.
    ready = true;
    LeaveTerminal();
  };
  try {
    code = mount(note);
  } catch (const wqxcli::CliFailure &failure) {
    if (!ready) WriteAll(report, "F" + std::string(failure.what()) + "\n");
    code = failure.ExitCode();
  } catch (const std::exception &failure) {
    if (!ready) WriteAll(report, "F" + std::string(failure.what()) + "\n");
  }
  // _exit flushes no stdio buffers.
  std::fflush(stdout);
  _exit(code);
}

} // namespace

void StartDetached(const std::function<int(const ReadyNote &ready)> &mount) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw wqxcli::CliFailure(std::string("cannot detach: ") + std::strerror(errno));
  // Text still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) throw wqxcli::CliFailure(std::string("cannot detach: ") + std::strerror(errno));
  if (child == 0) {
    ::close(pipe[0]);
    RunChild(pipe[1], mount);
  }
  ::close(pipe[1]);
  std::string report = ReadAll(pipe[0]);
  ::close(pipe[0]);
  // "Rready\n" becomes "Rready" and prints as "ready"; "Fno device\n" throws "no device".
  if (!report.empty() && report.back() == '\n') report.pop_back();
  if (report.empty()) throw wqxcli::CliFailure("the mount ended before it was ready");
  if (report[0] != 'R') throw wqxcli::CliFailure(report.substr(1));
  std::printf("%s\n", report.c_str() + 1);
}

} // namespace wqxmount
