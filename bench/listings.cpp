// Listings of 1,024, 8,192 and 65,535 records, for the growth with the
// count. The library keeps the first 1,024 in its table; the direct client
// keeps as many.
#include <stdexcept>

#include "bench/bench_phone.h"
#include "bench/direct_client.h"
#include "bench/flows.h"
#include "bench/library_session.h"
#include "bench/raw_transport.h"
#include "bench/workload.h"

namespace wqxbench {
namespace {

void Expect(uint32_t got, uint32_t records) {
  if (got != records)
    throw std::runtime_error("listed " + std::to_string(got) + " of " + std::to_string(records) + " records");
}

void LibraryList(benchmark::State &state, uint32_t records) {
  std::string folder = FolderOf(records);
  LibrarySession session(BenchPhone::Of(Sv2Phone()).DevicePath());
  for (auto _ : state) {
    uint32_t count = 0;
    Check(WQXEFS_GetFileList(folder.c_str(), &count, 0) != nullptr, "WQXEFS_GetFileList");
    Expect(count, records);
  }
  state.SetItemsProcessed(state.iterations() * records);
}

void DirectList(benchmark::State &state, uint32_t records) {
  std::string folder = FolderOf(records);
  DirectClient client(BenchPhone::Of(Sv2Phone()).DevicePath());
  for (auto _ : state) Expect(client.GetFileList(folder), records);
  state.SetItemsProcessed(state.iterations() * records);
}

void RawList(benchmark::State &state, uint32_t records) {
  RawStreamToHost stream(DeviceFolder(), ListingMessages(records, Sv2Phone().listingPiece));
  for (auto _ : state) stream.Run();
  state.SetItemsProcessed(state.iterations() * records);
}

void AddListing(uint32_t records, int iterations) {
  std::string workload = "GetFileList_" + std::to_string(records);
  Add(workload, Way::Library, [records](benchmark::State &s) { LibraryList(s, records); })->Iterations(iterations);
  Add(workload, Way::Direct, [records](benchmark::State &s) { DirectList(s, records); })->Iterations(iterations);
  Add(workload, Way::Raw, [records](benchmark::State &s) { RawList(s, records); })->Iterations(iterations);
}

} // namespace

void RegisterListings() {
  AddListing(1024, 20);
  AddListing(8192, 5);
  AddListing(65535, 1);
}

} // namespace wqxbench
