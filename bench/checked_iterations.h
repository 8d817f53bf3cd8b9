// The iterations of one benchmark, each in three steps: a preparation and a
// check outside the time, and the work between them, timed by the wall clock
// and by the host's processor time. A check that fails throws, and the
// benchmark fails with its text.
//
// The counters say what one unit of the work cost (a block, a chunk, a
// request, a record): "wall_us_per_unit" and "cpu_us_per_unit" (the host's
// threads), with "units" per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

namespace wqxbench {

struct Step {
  std::function<void()> prepare; // may be empty
  std::function<void()> work;
  std::function<void()> check; // may be empty
};

// What the work of all iterations took, in seconds.
struct Took {
  double wall = 0;
  double cpu = 0;
};

Took RunChecked(benchmark::State &state, double unitsPerIteration, const Step &step);

} // namespace wqxbench
