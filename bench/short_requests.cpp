// 10,000 short requests (GetFreeMemSize) back to back: the cost of one
// request and its answer. The raw reference is a ping-pong of a 6-byte
// message and a 10-byte answer.
#include <stdexcept>

#include "bench/bench_phone.h"
#include "bench/direct_client.h"
#include "bench/session_retry.h"
#include "bench/library_session.h"
#include "bench/raw_transport.h"
#include "bench/workload.h"

namespace wqxbench {
namespace {

constexpr int kRequests = 10000;
const char kPath[] = ""; // the served folder itself

void LibraryRequests(benchmark::State &state) {
  LibrarySession session(BenchPhone::Of(Sv2Phone()).DevicePath());
  for (auto _ : state)
    for (int i = 0; i < kRequests; ++i) {
      WQXEFS_GetFreeMemSize(kPath);
      Check(WQXEFS_GetLastError() == 0, "WQXEFS_GetFreeMemSize");
    }
  state.SetItemsProcessed(state.iterations() * kRequests);
}

void DirectRequests(benchmark::State &state) {
  DirectClient client = Retrying([&] { return DirectClient(BenchPhone::Of(Sv2Phone()).DevicePath()); });
  for (auto _ : state)
    for (int i = 0; i < kRequests; ++i) benchmark::DoNotOptimize(client.GetFreeMemSize(kPath));
  state.SetItemsProcessed(state.iterations() * kRequests);
}

void RawRequests(benchmark::State &state) {
  RawPingPong pingPong(DeviceFolder());
  for (auto _ : state)
    for (int i = 0; i < kRequests; ++i) pingPong.Run();
  state.SetItemsProcessed(state.iterations() * kRequests);
}

} // namespace

void RegisterShortRequests() {
  const char workload[] = "GetFreeMemSize_x10000";
  Add(workload, Way::Library, LibraryRequests)->Iterations(1);
  Add(workload, Way::Direct, DirectRequests)->Iterations(1);
  Add(workload, Way::Raw, RawRequests)->Iterations(1);
}

} // namespace wqxbench
