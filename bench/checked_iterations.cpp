/*
 * Runs a benchmark's iterations and sums the wall and processor time of the work step alone, then
 * turns both sums into costs per unit.
 */
#include "bench/checked_iterations.h"

#include <chrono>

#include "bench/cpu_clock_posix.h"

namespace wqxbench {

Took RunChecked(benchmark::State &state, double unitsPerIteration, const Step &step) {
  Took took;
  for (auto _ : state) {
    state.PauseTiming();
    if (step.prepare) step.prepare();
    // Read outside the wall clock's span at both ends, because reading it walks the list of the
    // process's threads.
    double cpu = HostCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    step.work();
    state.PauseTiming();
    took.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    took.cpu += HostCpuSeconds() - cpu;
    if (step.check) step.check();
    state.ResumeTiming();
  }
  double units = unitsPerIteration * static_cast<double>(state.iterations());
  state.counters["units"] = unitsPerIteration;
  state.counters["wall_us_per_unit"] = 1e6 * took.wall / units;
  state.counters["cpu_us_per_unit"] = 1e6 * took.cpu / units;
  return took;
}

} // namespace wqxbench
