// The turnaround of the stop-and-wait flows, as the phone sees it: from its
// block (SV2 read) or its RESUME (write) to the next RESUME or chunk arriving.
// It is the latency the host adds to every chunk of a real phone. Reads and
// writes are checked as in their own workloads.
#include <stdexcept>

#include "bench/bench_phone.h"
#include "bench/checked_iterations.h"
#include "bench/direct_client.h"
#include "bench/library_session.h"
#include "bench/raw_transport.h"
#include "bench/read_check.h"
#include "bench/spread.h"
#include "bench/workload.h"
#include "bench/write_check.h"
#include "bench/written_data.h"

namespace wqxbench {
namespace {

constexpr uint32_t kReadSize = 16u << 20;   // 256 blocks of 64 KiB
constexpr uint32_t kWriteSize4k = 4u << 20; // 1024 chunks of 4 KiB
constexpr uint32_t kWriteSize64k = 16u << 20;

// Puts the spread of one run's turnarounds into the counters. An empty set throws, because its
// zeros would otherwise read as a perfect latency; the wrapper made by Add turns the exception
// into the benchmark's error.
void Report(benchmark::State &state, std::vector<double> turnarounds) {
  Spread spread = SpreadOf(std::move(turnarounds));
  if (spread.count == 0) throw std::runtime_error("no turnaround was timed");
  state.counters["turnaround_median_us"] = spread.median;
  state.counters["turnaround_p99_us"] = spread.p99;
  state.counters["turnarounds"] = static_cast<double>(spread.count);
}

// The order of the locals matters: they are destroyed in reverse, so events goes before the
// session and the check that it was given.
void LibraryRead(benchmark::State &state) {
  BenchPhone &phone = BenchPhone::Of(Sv2Phone());
  std::string path = FileOf(kReadSize);
  ReadCheck check(path);
  LibrarySession session(phone.DevicePath());
  ReadEventsTo events(check);
  // The result is dropped on purpose: the call is there to discard turnarounds from before this
  // run, so that Report sees only those of the iterations below.
  phone.TakeTurnarounds();
  // The unit count is the number of blocks in one read: 16 MiB in blocks of 64 KiB makes 256.
  RunChecked(state, kReadSize / Sv2Phone().tx,
             {[&check] { check.Begin(); }, [&path] { Check(WQXEFS_ReadFile(path.c_str()), "WQXEFS_ReadFile"); },
              [&check] { check.Verify(); }});
  Report(state, phone.TakeTurnarounds());
}

void DirectRead(benchmark::State &state) {
  BenchPhone &phone = BenchPhone::Of(Sv2Phone());
  std::string path = FileOf(kReadSize);
  ReadCheck check(path);
  DirectClient client(phone.DevicePath());
  // The sink holds check by reference, so check has to outlive each ReadFile that uses it. Every
  // piece of data goes to See, and Verify judges the whole after the read.
  DirectClient::Sink sink = [&check](const uint8_t *data, uint32_t length) { check.See(data, length); };
  phone.TakeTurnarounds();
  RunChecked(state, kReadSize / Sv2Phone().tx,
             {[&check] { check.Begin(); }, [&] { client.ReadFile(path, sink); }, [&check] { check.Verify(); }});
  Report(state, phone.TakeTurnarounds());
}

// Times the library's write on the phone that setup describes. The size should be a multiple of
// setup.rx, since the division below drops a remainder: 4 MiB at 4 KiB gives exactly 1024 chunks.
void LibraryWrite(benchmark::State &state, const PhoneSetup &setup, uint32_t size) {
  BenchPhone &phone = BenchPhone::Of(setup);
  // A reference, not a copy: WrittenData keeps the buffer for the whole run, and both the check
  // and the write use it.
  const std::vector<uint8_t> &data = WrittenData(size);
  std::string path = WrittenFile();
  WriteCheck check(path, data);
  LibrarySession session(phone.DevicePath());
  phone.TakeTurnarounds();
  RunChecked(state, size / setup.rx,
             {[&check] { check.Begin(); },
              [&] { Check(WQXEFS_WriteFile(path.c_str(), data.data(), size), "WQXEFS_WriteFile"); },
              [&check] { check.Verify(); }});
  Report(state, phone.TakeTurnarounds());
}

// The same steps as LibraryWrite, with the direct client in place of the session, so that the two
// figures differ by the client alone.
void DirectWrite(benchmark::State &state, const PhoneSetup &setup, uint32_t size) {
  BenchPhone &phone = BenchPhone::Of(setup);
  const std::vector<uint8_t> &data = WrittenData(size);
  std::string path = WrittenFile();
  WriteCheck check(path, data);
  DirectClient client(phone.DevicePath());
  phone.TakeTurnarounds();
  RunChecked(state, size / setup.rx,
             {[&check] { check.Begin(); }, [&] { client.WriteFile(path, data.data(), size); },
              [&check] { check.Verify(); }});
  Report(state, phone.TakeTurnarounds());
}

// The raw exchange of the same messages: rounds of phoneMessage from the
// phone answered by hostMessages.
void RawExchange(benchmark::State &state, uint32_t phoneMessage, std::vector<uint32_t> hostMessages, uint32_t rounds) {
  RawLockstep lockstep(DeviceFolder(), phoneMessage, std::move(hostMessages), rounds);
  // The begin and verify steps are empty, as this exchange leaves no file to compare.
  RunChecked(state, rounds, {{}, [&lockstep] { lockstep.Run(); }, {}});
  Report(state, lockstep.TakeTurnarounds());
}

// The lambdas run long after this function has returned and hold setup by reference, so the caller
// must pass one that lives until the benchmarks have run; a temporary would dangle. The size,
// chunk and rounds are copied.
void AddWrite(const std::string &workload, const PhoneSetup &setup, uint32_t size) {
  Add(workload, Way::Library, [&setup, size](benchmark::State &s) { LibraryWrite(s, setup, size); })->Iterations(2);
  Add(workload, Way::Direct, [&setup, size](benchmark::State &s) { DirectWrite(s, setup, size); })->Iterations(2);
  // Each round is a 6-byte message from the phone answered by a message of rx + 1 bytes, one more
  // than the data it stands for. For 16 MiB at 64 KiB that makes 256 rounds.
  std::vector<uint32_t> chunk = AsHostWrites({setup.rx + 1});
  uint32_t rounds = size / setup.rx;
  Add(workload, Way::Raw, [chunk, rounds](benchmark::State &s) { RawExchange(s, 6, chunk, rounds); })->Iterations(2);
}

} // namespace

void RegisterTurnarounds() {
  const char read[] = "Turnaround_ReadFile_SV2_Tx64KiB";
  Add(read, Way::Library, LibraryRead)->Iterations(2);
  Add(read, Way::Direct, DirectRead)->Iterations(2);
  uint32_t blocks = kReadSize / Sv2Phone().tx;
  // The mirror image of the write: here the phone sends the large message of tx + 1 bytes and the
  // host answers with 6.
  Add(read, Way::Raw, [blocks](benchmark::State &s) { RawExchange(s, Sv2Phone().tx + 1, {6}, blocks); })->Iterations(2);
  AddWrite("Turnaround_WriteFile_Rx4KiB", Rx4kPhone(), kWriteSize4k);
  AddWrite("Turnaround_WriteFile_Rx64KiB", Sv2Phone(), kWriteSize64k);
}

} // namespace wqxbench
