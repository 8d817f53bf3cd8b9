// WriteFile of 64 MiB with Rx = 64 KiB, and with Rx = 4 KiB, where the
// stop-and-wait makes the write latency-bound. After every write the served
// file is compared with the bytes written. The unit of the processor time is
// the write's chunk. Both also run paired (bench/paired_iterations.h).
#include <stdexcept>

#include "bench/bench_phone.h"
#include "bench/checked_iterations.h"
#include "bench/direct_client.h"
#include "bench/flows.h"
#include "bench/library_session.h"
#include "bench/paired_iterations.h"
#include "bench/raw_transport.h"
#include "bench/workload.h"
#include "bench/write_check.h"
#include "bench/written_data.h"

namespace wqxbench {
namespace {

double ChunksOf(const PhoneSetup &setup, uint32_t size) { return static_cast<double>((size + setup.rx - 1) / setup.rx); }

// The library's write of size bytes, as a checked step; the library is
// open on a phone meanwhile.
class LibraryWriting {
public:
  explicit LibraryWriting(uint32_t size) : data_(WrittenData(size)), path_(WrittenFile()), check_(path_, data_) {}
  Step AsStep() {
    return {[this] { check_.Begin(); },
            [this] {
              Check(WQXEFS_WriteFile(path_.c_str(), data_.data(), static_cast<uint32_t>(data_.size())),
                    "WQXEFS_WriteFile");
            },
            [this] { check_.Verify(); }};
  }

private:
  const std::vector<uint8_t> &data_;
  std::string path_;
  WriteCheck check_;
};

// The direct client's write of the same bytes to a phone of its own.
class DirectWriting {
public:
  DirectWriting(const std::string &devicePath, uint32_t size)
      : data_(WrittenData(size)), path_(WrittenFile()), check_(path_, data_), client_(devicePath) {}
  Step AsStep() {
    return {[this] { check_.Begin(); },
            [this] { client_.WriteFile(path_, data_.data(), static_cast<uint32_t>(data_.size())); },
            [this] { check_.Verify(); }};
  }

private:
  const std::vector<uint8_t> &data_;
  std::string path_;
  WriteCheck check_;
  DirectClient client_;
};

void LibraryWrite(benchmark::State &state, const PhoneSetup &setup, uint32_t size) {
  LibrarySession session(BenchPhone::Of(setup).DevicePath());
  LibraryWriting writing(size);
  RunChecked(state, ChunksOf(setup, size), writing.AsStep());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void DirectWrite(benchmark::State &state, const PhoneSetup &setup, uint32_t size) {
  DirectWriting writing(BenchPhone::Of(setup).DevicePath(), size);
  RunChecked(state, ChunksOf(setup, size), writing.AsStep());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Both write the same file, one after the other, each checked before the
// other begins.
void PairedWrite(benchmark::State &state, const PhoneSetup &setup, uint32_t size) {
  LibrarySession session(BenchPhone::Of(setup).DevicePath());
  LibraryWriting library(size);
  DirectWriting direct(BenchPhone::TwinOf(setup).DevicePath(), size);
  RunPaired(state, library.AsStep(), direct.AsStep());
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
  Add(workload, Way::Paired, [&setup, size](benchmark::State &s) { PairedWrite(s, setup, size); })
      ->Iterations(iterations);
}

} // namespace

void RegisterWrites() {
  AddWrite("WriteFile_64MiB_Rx64KiB", Sv2Phone(), 64u << 20, 3);
  AddWrite("WriteFile_64MiB_Rx4KiB", Rx4kPhone(), 64u << 20, 1);
}

} // namespace wqxbench
