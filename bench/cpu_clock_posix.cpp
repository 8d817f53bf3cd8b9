#include "bench/cpu_clock_posix.h"

#include <dirent.h>
#include <sys/types.h>

#include <cstdlib>
#include <ctime>

#include "bench/cpu_placement_posix.h"

namespace wqxbench {
namespace {

double Seconds(clockid_t clock) {
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return 0; // a thread that has just ended
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The processor clock of any thread of the process by its id, as Linux
// makes it (what pthread_getcpuclockid gives for a thread of our own): the
// id's complement above the per-thread bit and the scheduler's clock.
clockid_t ClockOfThread(pid_t tid) { return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u); }

} // namespace

double ThreadCpuSeconds() { return Seconds(CLOCK_THREAD_CPUTIME_ID); }

double HostCpuSeconds() {
  DIR *tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return Seconds(CLOCK_PROCESS_CPUTIME_ID);
  double total = 0;
  while (dirent *task = readdir(tasks)) {
    pid_t tid = static_cast<pid_t>(std::atoi(task->d_name));
    if (tid > 0 && !OnPhoneProcessor(tid)) total += Seconds(ClockOfThread(tid));
  }
  closedir(tasks);
  return total;
}

} // namespace wqxbench
