// How the benchmarks are named and registered: every workload runs three
// ways, "<workload>/library", "<workload>/direct" and "<workload>/raw", in the
// same run, so bench/report.py can put each figure beside its references.
// The workloads whose library ÷ direct figure has a target also run
// "<workload>/paired": both clients side by side (bench/paired_iterations.h).
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace wqxbench {

enum class Way { Library, Direct, Raw, Paired };

using Body = std::function<void(benchmark::State &)>;

// Registers the benchmark "<workload>/<way>", timed by the wall clock in
// milliseconds, and returns it for further settings. An exception from body
// ends the benchmark with its text as the error.
benchmark::internal::Benchmark *Add(const std::string &workload, Way way, Body body);

// Ends the benchmark with an error (the phone or the library failed).
void Failed(benchmark::State &state, const std::string &why);

// The registrations, one per kind of workload.
void RegisterReads();
void RegisterWrites();
void RegisterShortRequests();
void RegisterListings();
void RegisterTurnarounds();
void RegisterWaits();

} // namespace wqxbench
