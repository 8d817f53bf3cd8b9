// Paired repetitions: every iteration runs the library's step and the
// direct client's, one right after the other (which one first alternates),
// each checked and each timed by the wall clock. This machine changes pace
// over tens of milliseconds and more (the times of neighbouring iterations
// of one way correlate at 0.7 to 0.9), so separate repetitions of the two
// ways often meet different paces, and their medians then differ by more
// than the library's own gap to the direct client; side by side, both meet
// the same one.
//
// The counters: "library_ms" and "direct_ms", what one iteration of each
// took on average, and "library_share", the direct client's time over the
// library's in this repetition (1.00: as fast; below 1: the library is
// slower).
#pragma once

#include <benchmark/benchmark.h>

#include "bench/checked_iterations.h"

namespace wqxbench {

void RunPaired(benchmark::State &state, const Step &library, const Step &direct);

} // namespace wqxbench
