// 10,000 short requests (GetFreeMemSize) back to back: the cost of one
// request and its answer, each answer checked against the phone's fixed
// free size. The raw reference is a ping-pong of a 6-byte message and a
// 10-byte answer. The unit of the processor time is the request.
#include <chrono>
#include <stdexcept>
#include <vector>

#include "bench/bench_phone.h"
#include "bench/checked_iterations.h"
#include "bench/direct_client.h"
#include "bench/library_session.h"
#include "bench/raw_transport.h"
#include "bench/spread.h"
#include "bench/workload.h"

namespace wqxbench {
namespace {

constexpr int kRequests = 10000;
const char kPath[] = ""; // the served folder itself

void Expect(uint32_t free) {
  if (free != kPhoneFreeSize) throw std::runtime_error("a free size of " + std::to_string(free));
}

// Runs the requests of each iteration, timing each one.
template <class Request> void Requests(benchmark::State &state, Request request) {
  std::vector<double> took;
  took.reserve(kRequests * static_cast<size_t>(state.max_iterations));
  auto requests = [&] {
    for (int i = 0; i < kRequests; ++i) {
      auto start = std::chrono::steady_clock::now();
      request();
      took.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  };
  RunChecked(state, kRequests, {{}, requests, {}});
  Spread spread = SpreadOf(std::move(took));
  state.counters["request_median_us"] = spread.median;
  state.counters["request_p99_us"] = spread.p99;
  state.SetItemsProcessed(state.iterations() * kRequests);
}

void LibraryRequests(benchmark::State &state) {
  LibrarySession session(BenchPhone::Of(Sv2Phone()).DevicePath());
  Requests(state, [] {
    uint32_t free = WQXEFS_GetFreeMemSize(kPath);
    Check(WQXEFS_GetLastError() == 0, "WQXEFS_GetFreeMemSize");
    Expect(free);
  });
}

void DirectRequests(benchmark::State &state) {
  DirectClient client(BenchPhone::Of(Sv2Phone()).DevicePath());
  Requests(state, [&client] { Expect(client.GetFreeMemSize(kPath)); });
}

void RawRequests(benchmark::State &state) {
  RawPingPong pingPong(DeviceFolder());
  Requests(state, [&pingPong] { pingPong.Run(); });
}

} // namespace

void RegisterShortRequests() {
  const char workload[] = "GetFreeMemSize_x10000";
  Add(workload, Way::Library, LibraryRequests)->Iterations(1);
  Add(workload, Way::Direct, DirectRequests)->Iterations(1);
  Add(workload, Way::Raw, RawRequests)->Iterations(1);
}

} // namespace wqxbench
