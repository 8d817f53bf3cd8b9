// ReadFile: 64 MiB from an SV2 phone (Tx 64 KiB) and an SV1 phone (buffer
// length 64 KiB); 1, 16 and 256 MiB from the SV2 phone, and 1 to 64 MiB from
// an SV1 phone that sends 4 KiB messages, for the growth with size. Every
// read's bytes are checked against the served file. The unit of the
// processor time is the phone's message: an SV2 block, an SV1 transfer.
// The two 64 MiB reads also run paired (bench/paired_iterations.h).
#include <stdexcept>

#include "bench/bench_phone.h"
#include "bench/checked_iterations.h"
#include "bench/direct_client.h"
#include "bench/flows.h"
#include "bench/library_session.h"
#include "bench/paired_iterations.h"
#include "bench/raw_transport.h"
#include "bench/read_check.h"
#include "bench/workload.h"

namespace wqxbench {
namespace {

constexpr uint64_t kMiB = 1 << 20;

// A paired repetition of a 64 MiB read: more iterations than the separate
// ways run, because the library's read moves with where the scheduler puts
// its two threads (bench/findings.md), which changes from read to read and
// which pairing cannot even out; the mean of ten is steadier.
constexpr int kPairedReadIterations = 10;

// The phone's messages of a read of size bytes.
double MessagesOf(const PhoneSetup &setup, uint64_t size) {
  uint32_t message = setup.solutionVersion >= 2 ? setup.tx : setup.bufferLength;
  return static_cast<double>((size + message - 1) / message);
}

// The library's read of the served file of that size, as a checked step;
// the library is open on a phone meanwhile.
class LibraryReading {
public:
  explicit LibraryReading(uint64_t size) : path_(FileOf(size)), check_(path_), events_(check_) {}
  Step AsStep() {
    return {[this] { check_.Begin(); }, [this] { Check(WQXEFS_ReadFile(path_.c_str()), "WQXEFS_ReadFile"); },
            [this] { check_.Verify(); }};
  }

private:
  std::string path_;
  ReadCheck check_;
  ReadEventsTo events_;
};

// The direct client's read of the same file from a phone of its own.
class DirectReading {
public:
  DirectReading(const std::string &devicePath, uint64_t size)
      : path_(FileOf(size)), check_(path_), client_(devicePath),
        sink_([this](const uint8_t *data, uint32_t length) { check_.See(data, length); }) {}
  Step AsStep() {
    return {[this] { check_.Begin(); }, [this] { client_.ReadFile(path_, sink_); }, [this] { check_.Verify(); }};
  }

private:
  std::string path_;
  ReadCheck check_;
  DirectClient client_;
  DirectClient::Sink sink_;
};

void LibraryRead(benchmark::State &state, const PhoneSetup &setup, uint64_t size) {
  LibrarySession session(BenchPhone::Of(setup).DevicePath());
  LibraryReading reading(size);
  RunChecked(state, MessagesOf(setup, size), reading.AsStep());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void DirectRead(benchmark::State &state, const PhoneSetup &setup, uint64_t size) {
  DirectReading reading(BenchPhone::Of(setup).DevicePath(), size);
  RunChecked(state, MessagesOf(setup, size), reading.AsStep());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void PairedRead(benchmark::State &state, const PhoneSetup &setup, uint64_t size) {
  LibrarySession session(BenchPhone::Of(setup).DevicePath());
  LibraryReading library(size);
  DirectReading direct(BenchPhone::TwinOf(setup).DevicePath(), size);
  RunPaired(state, library.AsStep(), direct.AsStep());
}

void RawRead(benchmark::State &state, const PhoneSetup &setup, uint64_t size) {
  std::vector<uint32_t> messages =
      setup.solutionVersion >= 2 ? Sv2ReadMessages(size, setup.tx) : Sv1ReadMessages(size, setup.bufferLength);
  RawStreamToHost stream(DeviceFolder(), messages);
  RunChecked(state, MessagesOf(setup, size), {{}, [&stream] { stream.Run(); }, {}});
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Paired too when paired is set: the reads whose figure has a target.
void AddRead(const std::string &workload, const PhoneSetup &setup, uint64_t size, int iterations, bool paired = false) {
  Add(workload, Way::Library, [&setup, size](benchmark::State &s) { LibraryRead(s, setup, size); })->Iterations(iterations);
  Add(workload, Way::Direct, [&setup, size](benchmark::State &s) { DirectRead(s, setup, size); })->Iterations(iterations);
  Add(workload, Way::Raw, [&setup, size](benchmark::State &s) { RawRead(s, setup, size); })->Iterations(iterations);
  if (paired)
    Add(workload, Way::Paired, [&setup, size](benchmark::State &s) { PairedRead(s, setup, size); })
        ->Iterations(kPairedReadIterations);
}

} // namespace

void RegisterReads() {
  AddRead("ReadFile_64MiB_SV2_Tx64KiB", Sv2Phone(), 64 * kMiB, 3, true);
  AddRead("ReadFile_64MiB_SV1_Buffer64KiB", Sv1Phone(), 64 * kMiB, 3, true);
  AddRead("ReadFile_1MiB_SV2", Sv2Phone(), 1 * kMiB, 100);
  AddRead("ReadFile_16MiB_SV2", Sv2Phone(), 16 * kMiB, 10);
  AddRead("ReadFile_256MiB_SV2", Sv2Phone(), 256 * kMiB, 1);
  AddRead("ReadFile_1MiB_SV1_Buffer4KiB", Sv1SmallPhone(), 1 * kMiB, 20);
  AddRead("ReadFile_4MiB_SV1_Buffer4KiB", Sv1SmallPhone(), 4 * kMiB, 5);
  AddRead("ReadFile_16MiB_SV1_Buffer4KiB", Sv1SmallPhone(), 16 * kMiB, 2);
  AddRead("ReadFile_64MiB_SV1_Buffer4KiB", Sv1SmallPhone(), 64 * kMiB, 1);
}

} // namespace wqxbench
