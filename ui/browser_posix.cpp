#include "ui/browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char **environ;

namespace wqxui {

bool OpenBrowser(const std::string &url) {
  std::string program = "xdg-open";
  char *argv[] = {&program[0], const_cast<char *>(url.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // xdg-open ends once it has handed the address on; reap it then.
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  return true;
}

} // namespace wqxui
