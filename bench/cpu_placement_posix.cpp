#include "bench/cpu_placement_posix.h"

#include <pthread.h>
#include <sched.h>

#include <vector>

namespace wqxbench {
namespace {

// The processors the run may use, as the system allowed them at the start.
const std::vector<int> &Allowed() {
  static const std::vector<int> cpus = [] {
    std::vector<int> found;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) found.push_back(cpu);
    return found;
  }();
  return cpus;
}

bool Place(std::initializer_list<int> cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
}

} // namespace

// The last three allowed processors: the first ones take most of the
// system's own work.
bool PlaceOnHost() {
  const std::vector<int> &cpus = Allowed();
  if (cpus.size() < 3) return false;
  return Place({cpus[cpus.size() - 3], cpus[cpus.size() - 2]});
}

void PlaceOnPhone() {
  const std::vector<int> &cpus = Allowed();
  if (cpus.size() >= 3) Place({cpus.back()});
}

bool OnPhoneProcessor(pid_t tid) {
  const std::vector<int> &cpus = Allowed();
  cpu_set_t set;
  CPU_ZERO(&set);
  if (cpus.size() < 3 || sched_getaffinity(tid, sizeof(set), &set) != 0) return false;
  return CPU_COUNT(&set) == 1 && CPU_ISSET(cpus.back(), &set);
}

} // namespace wqxbench
