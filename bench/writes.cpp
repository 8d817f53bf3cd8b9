// WriteFile of 64 MiB with Rx = 64 KiB, and with Rx = 4 KiB, where the
// stop-and-wait makes the write latency-bound. After every write the served
// file is compared with the bytes written. The unit of the processor time is
// the write's chunk.
#include <stdexcept>

#include "bench/bench_phone.h"
#include "bench/checked_iterations.h"
#include "bench/direct_client.h"
#include "bench/flows.h"
#include "bench/library_session.h"
#include "bench/raw_transport.h"
#include "bench/workload.h"
#include "bench/write_check.h"
#include "bench/written_data.h"

namespace wqxbench {
namespace {

double ChunksOf(const PhoneSetup &setup, uint32_t size) { return static_cast<double>((size + setup.rx - 1) / setup.rx); }

void LibraryWrite(benchmark::State &state, const PhoneSetup &setup, uint32_t size) {
  const std::vector<uint8_t> &data = WrittenData(size);
  std::string path = WrittenFile();
  WriteCheck check(path, data);
  LibrarySession session(BenchPhone::Of(setup).DevicePath());
  RunChecked(state, ChunksOf(setup, size),
             {[&check] { check.Begin(); },
              [&] { Check(WQXEFS_WriteFile(path.c_str(), data.data(), size), "WQXEFS_WriteFile"); },
              [&check] { check.Verify(); }});
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void DirectWrite(benchmark::State &state, const PhoneSetup &setup, uint32_t size) {
  const std::vector<uint8_t> &data = WrittenData(size);
  std::string path = WrittenFile();
  WriteCheck check(path, data);
  DirectClient client(BenchPhone::Of(setup).DevicePath());
  RunChecked(state, ChunksOf(setup, size),
             {[&check] { check.Begin(); }, [&] { client.WriteFile(path, data.data(), size); },
              [&check] { check.Verify(); }});
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void RawWrite(benchmark::State &state, const PhoneSetup &setup, uint32_t size) {
  RawStreamToPhone stream(DeviceFolder(), WriteMessages(size, setup.rx));
  RunChecked(state, ChunksOf(setup, size), {{}, [&stream] { stream.Run(); }, {}});
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void AddWrite(const std::string &workload, const PhoneSetup &setup, uint32_t size, int iterations) {
  Add(workload, Way::Library, [&setup, size](benchmark::State &s) { LibraryWrite(s, setup, size); })->Iterations(iterations);
  Add(workload, Way::Direct, [&setup, size](benchmark::State &s) { DirectWrite(s, setup, size); })->Iterations(iterations);
  Add(workload, Way::Raw, [&setup, size](benchmark::State &s) { RawWrite(s, setup, size); })->Iterations(iterations);
}

} // namespace

void RegisterWrites() {
  AddWrite("WriteFile_64MiB_Rx64KiB", Sv2Phone(), 64u << 20, 3);
  AddWrite("WriteFile_64MiB_Rx4KiB", Rx4kPhone(), 64u << 20, 1);
}

} // namespace wqxbench
