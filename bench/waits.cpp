// The caller's processor time while a request waits 1 s for a silent phone:
// GET_FREE_MEM_SIZE to a phone that never answers it, with the request's
// time limit of 5000 ms shortened to 1000 ms. Reported as processor seconds
// per second waited, for the calling thread and for the whole process.
#include <chrono>
#include <stdexcept>

#include "bench/bench_phone.h"
#include "bench/cpu_clock_posix.h"
#include "bench/direct_client.h"
#include "bench/library_session.h"
#include "bench/raw_transport.h"
#include "bench/workload.h"
#include "protocol/time_limits.h"

namespace wqxbench {
namespace {

constexpr int kWaitMs = 1000;
const char kPath[] = ""; // the served folder itself

// Times each wait and sums the processor time it used.
class WaitCost {
public:
  template <class Wait> void Measure(Wait wait) {
    double thread = ThreadCpuSeconds(), process = ProcessCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    wait();
    wall_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    thread_ += ThreadCpuSeconds() - thread;
    process_ += ProcessCpuSeconds() - process;
  }
  void Report(benchmark::State &state) const {
    state.counters["cpu_s_per_s"] = thread_ / wall_;
    state.counters["process_cpu_s_per_s"] = process_ / wall_;
    state.counters["waited_s"] = wall_;
  }

private:
  double wall_ = 0, thread_ = 0, process_ = 0;
};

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
  WaitCost cost;
  for (auto _ : state)
    cost.Measure([] {
      WQXEFS_GetFreeMemSize(kPath);
      if (WQXEFS_GetLastError() != EFS_ERR_TIMEOUT) throw std::runtime_error("the request did not time out");
    });
  cost.Report(state);
}

void DirectWait(benchmark::State &state) {
  DirectClient client(BenchPhone::Of(MutePhone()).DevicePath());
  WaitCost cost;
  for (auto _ : state)
    cost.Measure([&client] {
      if (client.GetFreeMemSize(kPath, kWaitMs)) throw std::runtime_error("the silent phone answered");
    });
  cost.Report(state);
}

void RawWait(benchmark::State &state) {
  RawLink link(DeviceFolder());
  WaitCost cost;
  for (auto _ : state)
    cost.Measure([&link] {
      if (link.hostIn.WaitReadable(kWaitMs)) throw std::runtime_error("the silent link spoke");
    });
  cost.Report(state);
}

} // namespace

void RegisterWaits() {
  const char workload[] = "Wait_SilentPhone_1s";
  Add(workload, Way::Library, LibraryWait)->Iterations(1);
  Add(workload, Way::Direct, DirectWait)->Iterations(1);
  Add(workload, Way::Raw, RawWait)->Iterations(1);
}

} // namespace wqxbench
