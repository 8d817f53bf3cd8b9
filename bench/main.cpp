// The benchmark program: every workload, the library beside its references.
#include "bench/cpu_placement_posix.h"
#include "bench/workload.h"

// Settles the thread placement and notes it in the report's context, registers the workload
// groups, then lets the benchmark library read its flags and run the selected ones. An argument
// the library does not recognise returns 1 before a benchmark runs.
int main(int argc, char **argv) {
  benchmark::AddCustomContext("thread_placement", wqxbench::PlaceOnHost()
                                                      ? "host threads on two processors, each phone thread on a third"
                                                      : "as the scheduler chose (fewer than three processors)");
  wqxbench::RegisterReads();
  wqxbench::RegisterWrites();
  wqxbench::RegisterShortRequests();
  wqxbench::RegisterListings();
  wqxbench::RegisterTurnarounds();
  wqxbench::RegisterWaits();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
