/*
 * Registers each benchmark under its workload and way, wrapped so that a std::exception from the
 * body becomes that benchmark's error instead of ending the whole run.
 */
#include "bench/workload.h"

#include <exception>

namespace wqxbench {
namespace {

const char *NameOf(Way way) {
  switch (way) {
  case Way::Library:
    return "library";
  case Way::Direct:
    return "direct";
  case Way::Raw:
    return "raw";
  case Way::Paired:
    return "paired";
  }
  return "?";
}

} // namespace

benchmark::internal::Benchmark *Add(const std::string &workload, Way way, Body body) {
  std::string name = workload + "/" + NameOf(way);
  // Takes body by value, because the benchmark library calls this wrapper after Add has returned.
  auto guarded = [body](benchmark::State &state) {
    try {
      body(state);
    } catch (const std::exception &failure) {
      Failed(state, failure.what());
    }
  };
  return benchmark::RegisterBenchmark(name.c_str(), guarded)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

void Failed(benchmark::State &state, const std::string &why) { state.SkipWithError(why.c_str()); }

} // namespace wqxbench
