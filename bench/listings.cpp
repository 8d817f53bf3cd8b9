// Listings of 1,024, 8,192 and 65,535 records in the phone's usual
// transfers, and of 1,024, 4,096 and 16,384 records sent one record per
// message (as a phone whose USB transfers carry 141 bytes each), for the
// growth with the count. Every listing is compared with the folder: all
// records for the direct client, the table of the first 1,024 and the
// count for the library's GetFileList, which keeps no more, and every record
// for its extension WQXEFSX_ListFolder (65,535 records). The unit of the
// processor time is the record. Each also runs paired
// (bench/paired_iterations.h).
#include <stdexcept>

#include "bench/bench_phone.h"
#include "bench/checked_iterations.h"
#include "bench/direct_client.h"
#include "bench/flows.h"
#include "bench/library_session.h"
#include "bench/listing_check.h"
#include "bench/paired_iterations.h"
#include "bench/raw_transport.h"
#include "bench/workload.h"
#include "efs/file_list_table.h"

namespace wqxbench {
namespace {

// Which call of the library lists: the original one, whose table keeps the
// first 1,024 entries, or the extension that keeps every record.
enum class LibraryCall { GetFileList, ListFolder };

// The library's listing of the folder of that many records, as a checked
// step; the library is open on a phone meanwhile.
class LibraryListing {
public:
  LibraryListing(uint32_t records, LibraryCall call) : folder_(FolderOf(records)), check_(folder_), call_(call) {}
  Step AsStep() {
    return {[this] {
              table_ = nullptr;
              count_ = 0;
            },
            [this] {
              if (call_ == LibraryCall::GetFileList) {
                table_ = WQXEFS_GetFileList(folder_.c_str(), &count_, 0);
                Check(table_ != nullptr, "WQXEFS_GetFileList");
              } else {
                table_ = WQXEFSX_ListFolder(folder_.c_str(), WQXEFSX_LIST_FILES, 0, &count_, nullptr);
                Check(table_ != nullptr, "WQXEFSX_ListFolder");
              }
            },
            [this] {
              // The extension's table is sized to the count.
              check_.VerifyTable(table_, call_ == LibraryCall::GetFileList ? wqx::kFileListTableEntries : count_,
                                 count_);
            }};
  }

private:
  std::string folder_;
  ListingCheck check_;
  const LibraryCall call_;
  const FileEntry *table_ = nullptr;
  uint32_t count_ = 0;
};

// The direct client's listing of the same folder from a phone of its own.
class DirectListing {
public:
  DirectListing(const std::string &devicePath, uint32_t records)
      : folder_(FolderOf(records)), check_(folder_), client_(devicePath) {}
  Step AsStep() {
    return {[this] { count_ = 0; }, [this] { count_ = client_.GetFileList(folder_); },
            [this] { check_.VerifyAsSent(client_.Listed(), count_); }};
  }

private:
  std::string folder_;
  ListingCheck check_;
  DirectClient client_;
  uint32_t count_ = 0;
};

void LibraryList(benchmark::State &state, const PhoneSetup &setup, uint32_t records, LibraryCall call) {
  LibrarySession session(BenchPhone::Of(setup).DevicePath());
  LibraryListing listing(records, call);
  RunChecked(state, records, listing.AsStep());
  state.SetItemsProcessed(state.iterations() * records);
}

void DirectList(benchmark::State &state, const PhoneSetup &setup, uint32_t records) {
  DirectListing listing(BenchPhone::Of(setup).DevicePath(), records);
  RunChecked(state, records, listing.AsStep());
  state.SetItemsProcessed(state.iterations() * records);
}

void PairedList(benchmark::State &state, const PhoneSetup &setup, uint32_t records, LibraryCall call) {
  LibrarySession session(BenchPhone::Of(setup).DevicePath());
  LibraryListing library(records, call);
  DirectListing direct(BenchPhone::TwinOf(setup).DevicePath(), records);
  RunPaired(state, library.AsStep(), direct.AsStep());
}

void RawList(benchmark::State &state, const PhoneSetup &setup, uint32_t records) {
  RawStreamToHost stream(DeviceFolder(), ListingMessages(records, setup.listingPiece));
  RunChecked(state, records, {{}, [&stream] { stream.Run(); }, {}});
  state.SetItemsProcessed(state.iterations() * records);
}

void AddListing(const std::string &workload, const PhoneSetup &setup, uint32_t records, int iterations,
                LibraryCall call = LibraryCall::GetFileList) {
  Add(workload, Way::Library, [&setup, records, call](benchmark::State &s) { LibraryList(s, setup, records, call); })
      ->Iterations(iterations);
  Add(workload, Way::Direct, [&setup, records](benchmark::State &s) { DirectList(s, setup, records); })
      ->Iterations(iterations);
  Add(workload, Way::Raw, [&setup, records](benchmark::State &s) { RawList(s, setup, records); })->Iterations(iterations);
  Add(workload, Way::Paired, [&setup, records, call](benchmark::State &s) { PairedList(s, setup, records, call); })
      ->Iterations(iterations);
}

} // namespace

void RegisterListings() {
  for (auto [records, iterations] : {std::pair{1024u, 20}, {8192u, 5}, {65535u, 1}})
    AddListing("GetFileList_" + std::to_string(records), Sv2Phone(), records, iterations);
  AddListing("ListFolder_65535", Sv2Phone(), 65535, 1, LibraryCall::ListFolder);
  for (auto [records, iterations] : {std::pair{1024u, 10}, {4096u, 3}, {16384u, 1}})
    AddListing("GetFileList_" + std::to_string(records) + "_OneRecordPerMessage", RecordPhone(), records, iterations);
}

} // namespace wqxbench
