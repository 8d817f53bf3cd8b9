// ReadFile: 64 MiB from an SV2 phone (Tx 64 KiB) and an SV1 phone (buffer
// length 64 KiB), and 1, 16 and 256 MiB from the SV2 phone for the growth
// with size.
#include <stdexcept>

#include "bench/bench_phone.h"
#include "bench/direct_client.h"
#include "bench/flows.h"
#include "bench/library_session.h"
#include "bench/raw_transport.h"
#include "bench/workload.h"

namespace wqxbench {
namespace {

constexpr uint64_t kMiB = 1 << 20;

// What the read handed on; the callback runs on the calling thread.
uint64_t g_received = 0;

void WQXEFS_CALL CountRead(int32_t kind, int32_t, int32_t, const uint8_t *, int32_t length) {
  if (kind == 1) g_received += static_cast<uint32_t>(length);
}

void Expect(uint64_t got, uint64_t size) {
  if (got != size) throw std::runtime_error("read " + std::to_string(got) + " of " + std::to_string(size) + " bytes");
}

void LibraryRead(benchmark::State &state, const PhoneSetup &setup, uint64_t size) {
  BenchPhone &phone = BenchPhone::Of(setup);
  std::string path = FileOf(size);
  LibrarySession session(phone.DevicePath());
  WQXEFS_SetReadFileEvent(CountRead);
  for (auto _ : state) {
    g_received = 0;
    Check(WQXEFS_ReadFile(path.c_str()), "WQXEFS_ReadFile");
    Expect(g_received, size);
  }
  WQXEFS_SetReadFileEvent(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void DirectRead(benchmark::State &state, const PhoneSetup &setup, uint64_t size) {
  BenchPhone &phone = BenchPhone::Of(setup);
  std::string path = FileOf(size);
  DirectClient client(phone.DevicePath());
  uint64_t received = 0;
  DirectClient::Sink sink = [&received](const uint8_t *, uint32_t length) { received += length; };
  for (auto _ : state) {
    received = 0;
    client.ReadFile(path, sink);
    Expect(received, size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void RawRead(benchmark::State &state, const PhoneSetup &setup, uint64_t size) {
  std::vector<uint32_t> messages =
      setup.solutionVersion >= 2 ? Sv2ReadMessages(size, setup.tx) : Sv1ReadMessages(size, setup.bufferLength);
  RawStreamToHost stream(DeviceFolder(), messages);
  for (auto _ : state) stream.Run();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void AddRead(const std::string &workload, const PhoneSetup &setup, uint64_t size, int iterations) {
  Add(workload, Way::Library, [&setup, size](benchmark::State &s) { LibraryRead(s, setup, size); })->Iterations(iterations);
  Add(workload, Way::Direct, [&setup, size](benchmark::State &s) { DirectRead(s, setup, size); })->Iterations(iterations);
  Add(workload, Way::Raw, [&setup, size](benchmark::State &s) { RawRead(s, setup, size); })->Iterations(iterations);
}

} // namespace

void RegisterReads() {
  AddRead("ReadFile_64MiB_SV2_Tx64KiB", Sv2Phone(), 64 * kMiB, 3);
  AddRead("ReadFile_64MiB_SV1_Buffer64KiB", Sv1Phone(), 64 * kMiB, 3);
  AddRead("ReadFile_1MiB_SV2", Sv2Phone(), 1 * kMiB, 100);
  AddRead("ReadFile_16MiB_SV2", Sv2Phone(), 16 * kMiB, 10);
  AddRead("ReadFile_256MiB_SV2", Sv2Phone(), 256 * kMiB, 1);
}

} // namespace wqxbench
