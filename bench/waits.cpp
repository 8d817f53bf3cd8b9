// The caller's processor time while a request waits 1 s for a silent phone:
// GET_FREE_MEM_SIZE to a phone that never answers it, with the request's
// time limit of 5000 ms shortened to 1000 ms. Reported as processor seconds
// per second waited, for the calling thread and for all the host's threads.
#include <stdexcept>

#include "base/time_limits.h"
#include "bench/bench_phone.h"
#include "bench/checked_iterations.h"
#include "bench/cpu_clock_posix.h"
#include "bench/direct_client.h"
#include "bench/library_session.h"
#include "bench/raw_transport.h"
#include "bench/workload.h"

namespace wqxbench {
namespace {

constexpr int kWaitMs = 1000;
const char kPath[] = ""; // the served folder itself

// Runs the waits, one per iteration, and reports the processor time they
// used per second waited: the calling thread's, and the host's threads'
// (the library's receive thread included).
template <class Wait> void Waits(benchmark::State &state, Wait wait) {
  double thread = 0;
  auto timed = [&] {
    double before = ThreadCpuSeconds();
    wait();
    thread += ThreadCpuSeconds() - before;
  };
  Took took = RunChecked(state, 1, {{}, timed, {}});
  state.counters["cpu_s_per_s"] = took.cpu / took.wall;
  state.counters["thread_cpu_s_per_s"] = thread / took.wall;
  state.counters["waited_s"] = took.wall;
}

// The library's time limits divided so that the request waits 1 s.
class ShortLimits {
public:
  ShortLimits() { wqx::SetTimeLimitDivisor(kNominalMs / kWaitMs); }
  ~ShortLimits() { wqx::SetTimeLimitDivisor(1); }
  ShortLimits(const ShortLimits &) = delete;
  ShortLimits &operator=(const ShortLimits &) = delete;

private:
  static constexpr int kNominalMs = 5000; // GET_FREE_MEM_SIZE
};

void LibraryWait(benchmark::State &state) {
  LibrarySession session(BenchPhone::Of(MutePhone()).DevicePath());
  ShortLimits limits;
  Waits(state, [] {
    WQXEFS_GetFreeMemSize(kPath);
    if (WQXEFS_GetLastError() != EFS_ERR_TIMEOUT) throw std::runtime_error("the request did not time out");
  });
}

void DirectWait(benchmark::State &state) {
  DirectClient client(BenchPhone::Of(MutePhone()).DevicePath());
  Waits(state, [&client] {
    if (client.GetFreeMemSize(kPath, kWaitMs)) throw std::runtime_error("the silent phone answered");
  });
}

void RawWait(benchmark::State &state) {
  RawLink link(DeviceFolder());
  Waits(state, [&link] {
    if (link.hostIn.WaitReadable(kWaitMs)) throw std::runtime_error("the silent link spoke");
  });
}

} // namespace

void RegisterWaits() {
  const char workload[] = "Wait_SilentPhone_1s";
  Add(workload, Way::Library, LibraryWait)->Iterations(1);
  Add(workload, Way::Direct, DirectWait)->Iterations(1);
  Add(workload, Way::Raw, RawWait)->Iterations(1);
}

} // namespace wqxbench
