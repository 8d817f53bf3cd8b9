// Takes the place of the system's listen() in the test executable and calls
// it after the delay that the test asked for.
#include "tests/phone/slow_listen.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

namespace wqxtest {
namespace {

std::atomic<long long> g_delayMs{0};

} // namespace

void SetListenDelay(std::chrono::milliseconds delay) { g_delayMs = delay.count(); }

} // namespace wqxtest

extern "C" int listen(int fd, int backlog) noexcept {
  using Listen = int (*)(int, int);
  static Listen real = reinterpret_cast<Listen>(dlsym(RTLD_NEXT, "listen"));
  if (long long ms = wqxtest::g_delayMs.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return real(fd, backlog);
}
