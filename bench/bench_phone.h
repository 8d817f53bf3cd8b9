// The phones of a run: emulators in this process, each on its own thread,
// published over the stand-in sockets in the run's device folder and serving
// the run's folder of files. Each is started on first use and lives until
// the program ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wqxbench {

// How a phone presents itself.
struct PhoneSetup {
  std::string name;          // short: it goes into socket paths
  uint16_t solutionVersion;  // 1 or 2
  uint32_t bufferLength;     // WQXConfig's buffer length (an SV1 phone's chunk)
  uint32_t rx;               // BufferInfo Rx: an SV2 phone's write chunk
  uint32_t tx;               // BufferInfo Tx: an SV2 phone's read block
  uint32_t listingPiece = 262144; // bytes per transfer of a listing stream
  uint16_t silentOn = 0;          // a request code the phone never answers (0: none)
};

// The phones the workloads use.
const PhoneSetup &Sv2Phone();      // SV2, Rx = Tx = 64 KiB
const PhoneSetup &Sv1Phone();      // SV1, buffer length 64 KiB
const PhoneSetup &Sv1SmallPhone(); // SV1, buffer length 4 KiB: a read in 4 KiB messages
const PhoneSetup &Rx4kPhone();     // SV2, Rx = 4 KiB, Tx = 64 KiB
const PhoneSetup &RecordPhone();   // SV2, a listing's records one per message
const PhoneSetup &MutePhone();     // SV2, silent on GET_FREE_MEM_SIZE

// What every phone answers GET_FREE_MEM_SIZE with.
constexpr uint32_t kPhoneFreeSize = 1u << 30;

class BenchPhone {
public:
  // The phone of that setup, started when first asked for.
  static BenchPhone &Of(const PhoneSetup &setup);
  // A second phone of that setup (its own sockets, the same files), for the
  // direct client while the library holds the first (a paired workload).
  static BenchPhone &TwinOf(const PhoneSetup &setup);

  virtual ~BenchPhone() = default;
  virtual const std::string &DevicePath() const = 0;
  // The phone's turnarounds of the stop-and-wait flows since the last call,
  // in microseconds: from its RESUME (or block) to the next chunk (or
  // RESUME) arriving.
  virtual std::vector<double> TakeTurnarounds() = 0;
};

// The run's device folder, where its phones are published (made on first
// use, removed at the end of the program).
const std::string &DeviceFolder();

// The path, as the phone names it (relative to the served folder), of a file of size bytes in the served
// folder (made on first use).
std::string FileOf(uint64_t size);

// The path of a folder whose listing holds records entries, "." and ".."
// included (made on first use).
std::string FolderOf(uint32_t records);

// A path for files the workloads write.
std::string WrittenFile();

// Where the served file or folder the phone names name lies on disk.
std::string ServedPath(const std::string &name);

} // namespace wqxbench
