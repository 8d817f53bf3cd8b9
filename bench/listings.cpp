// Listings of 1,024, 8,192 and 65,535 records in the phone's usual
// transfers, and of 1,024, 4,096 and 16,384 records sent one record per
// message (as a phone whose USB transfers carry 141 bytes each), for the
// growth with the count. Every listing is compared with the folder: all
// records for the direct client, the table of the first 1,024 and the
// count for the library, which keeps no more. The unit of the processor
// time is the record.
#include <stdexcept>

#include "bench/bench_phone.h"
#include "bench/checked_iterations.h"
#include "bench/direct_client.h"
#include "bench/flows.h"
#include "bench/library_session.h"
#include "bench/listing_check.h"
#include "bench/raw_transport.h"
#include "bench/workload.h"
#include "efs/file_list_table.h"

namespace wqxbench {
namespace {

void LibraryList(benchmark::State &state, const PhoneSetup &setup, uint32_t records) {
  std::string folder = FolderOf(records);
  ListingCheck check(folder);
  LibrarySession session(BenchPhone::Of(setup).DevicePath());
  const FileEntry *table = nullptr;
  uint32_t count = 0;
  RunChecked(state, records,
             {[&] {
                table = nullptr;
                count = 0;
              },
              [&] {
                table = WQXEFS_GetFileList(folder.c_str(), &count, 0);
                Check(table != nullptr, "WQXEFS_GetFileList");
              },
              [&] { check.VerifyTable(table, wqx::kFileListTableEntries, count); }});
  state.SetItemsProcessed(state.iterations() * records);
}

void DirectList(benchmark::State &state, const PhoneSetup &setup, uint32_t records) {
  std::string folder = FolderOf(records);
  ListingCheck check(folder);
  DirectClient client(BenchPhone::Of(setup).DevicePath());
  uint32_t count = 0;
  RunChecked(state, records,
             {[&count] { count = 0; }, [&] { count = client.GetFileList(folder); },
              [&] { check.VerifyAsSent(client.Listed(), count); }});
  state.SetItemsProcessed(state.iterations() * records);
}

void RawList(benchmark::State &state, const PhoneSetup &setup, uint32_t records) {
  RawStreamToHost stream(DeviceFolder(), ListingMessages(records, setup.listingPiece));
  RunChecked(state, records, {{}, [&stream] { stream.Run(); }, {}});
  state.SetItemsProcessed(state.iterations() * records);
}

void AddListing(const std::string &workload, const PhoneSetup &setup, uint32_t records, int iterations) {
  Add(workload, Way::Library, [&setup, records](benchmark::State &s) { LibraryList(s, setup, records); })
      ->Iterations(iterations);
  Add(workload, Way::Direct, [&setup, records](benchmark::State &s) { DirectList(s, setup, records); })
      ->Iterations(iterations);
  Add(workload, Way::Raw, [&setup, records](benchmark::State &s) { RawList(s, setup, records); })->Iterations(iterations);
}

} // namespace

void RegisterListings() {
  for (auto [records, iterations] : {std::pair{1024u, 20}, {8192u, 5}, {65535u, 1}})
    AddListing("GetFileList_" + std::to_string(records), Sv2Phone(), records, iterations);
  for (auto [records, iterations] : {std::pair{1024u, 10}, {4096u, 3}, {16384u, 1}})
    AddListing("GetFileList_" + std::to_string(records) + "_OneRecordPerMessage", RecordPhone(), records, iterations);
}

} // namespace wqxbench
