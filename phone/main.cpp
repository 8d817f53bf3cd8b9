// wqxefs-phone: publishes an emulated phone that serves a folder until
// SIGINT or SIGTERM, then removes its sockets.
#include "phone/command_line.h"
#include "phone/phone.h"
#include "phone/platform/termination_signal.h"

#include <cstdio>
#include <exception>

// Runs one phone from its construction to a termination signal. It returns 0 after a normal stop,
// 1 when an exception ends the run, or the parser's own exit code.
int main(int argc, char **argv) {
  wqx::HoldTerminationSignals();
  wqx::phone::CommandLine line;
  int exitCode = wqx::phone::ParseCommandLine(argc, argv, &line);
  if (exitCode >= 0) return exitCode;
  if (line.verbose)
    line.options.onLog = [](const std::string &text) { std::fprintf(stderr, "wqxefs-phone: %s\n", text.c_str()); };
  try {
    wqx::phone::Phone phone(line.options);
    std::printf("wqxefs-phone: serving %s as %s\n", line.options.root.c_str(), phone.DevicePath().c_str());
    // Output to a pipe or file is usually buffered in full, so without the flush a reader could
    // miss this line during the wait.
    std::fflush(stdout);
    wqx::WaitForTerminationSignal();
    phone.Stop();
    std::printf("wqxefs-phone: stopped\n");
    return 0;
  } catch (const std::exception &error) {
    std::fprintf(stderr, "wqxefs-phone: %s\n", error.what());
    return 1;
  }
}
