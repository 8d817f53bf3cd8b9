/*
 * Times two steps side by side within each benchmark iteration, summing their wall times apart,
 * and reports the means and their ratio as counters once the loop ends.
 */
#include "bench/paired_iterations.h"

#include <chrono>

namespace wqxbench {
namespace {

// The seconds the step's work took; its preparation and check are not timed.
double Timed(const Step &step) {
  if (step.prepare) step.prepare();
  auto start = std::chrono::steady_clock::now();
  step.work();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (step.check) step.check();
  return took;
}

} // namespace

void RunPaired(benchmark::State &state, const Step &library, const Step &direct) {
  double libraryTook = 0;
  double directTook = 0;
  bool libraryFirst = true;
  for (auto _ : state) {
    // Library then direct, next time direct then library: the flip at the end of the loop body
    // shares out the first place.
    if (libraryFirst) libraryTook += Timed(library);
    directTook += Timed(direct);
    if (!libraryFirst) libraryTook += Timed(library);
    libraryFirst = !libraryFirst;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["library_ms"] = 1e3 * libraryTook / iterations;
  state.counters["direct_ms"] = 1e3 * directTook / iterations;
  // The iteration count cancels out: 12 ms for the library against 9 ms for the direct client
  // gives 0.75.
  state.counters["library_share"] = directTook / libraryTook;
}

} // namespace wqxbench
