// The run's folder and the files and folders the workloads need in it.
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "bench/bench_phone.h"
#include "bench/run.h"
#include "bench/written_data.h"
#include "protocol/wire.h"

namespace wqxbench {
namespace {

namespace fs = std::filesystem;

// Fills the file with repeats of one block, the last one cut to fit; size 0 leaves an empty file.
void MakeFile(const fs::path &path, uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  const std::vector<uint8_t> &block = WrittenData(1 << 20);
  for (uint64_t left = size; left > 0;) {
    uint64_t n = std::min<uint64_t>(left, block.size());
    out.write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(n));
    left -= n;
  }
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace

// The run keeps its phones by name, so two setups must not share one, nor may a name equal
// another's with "t" added, which is the twin's.
const PhoneSetup &Sv2Phone() {
  static const PhoneSetup setup{"sv2", 2, 65536, 65536, 65536};
  return setup;
}

const PhoneSetup &Sv1Phone() {
  static const PhoneSetup setup{"sv1", 1, 65536, 65536, 65536}; // Rx and Tx unused
  return setup;
}

const PhoneSetup &Sv1SmallPhone() {
  static const PhoneSetup setup{"sv1s", 1, 4096, 4096, 4096}; // Rx and Tx unused
  return setup;
}

// A listing piece of one entry's size puts each record in a transfer of its own.
const PhoneSetup &RecordPhone() {
  static const PhoneSetup setup{"rec", 2, 65536, 65536, 65536, wqx::kFileEntrySize};
  return setup;
}

const PhoneSetup &Rx4kPhone() {
  static const PhoneSetup setup{"rx4k", 2, 65536, 4096, 65536};
  return setup;
}

// The listing piece repeats its default only because silentOn comes after it in the initializer.
const PhoneSetup &MutePhone() {
  static const PhoneSetup setup{"mute", 2, 65536, 65536, 65536, 262144, wqx::WQX_CMD_REQ_GET_FREE_MEM_SIZE};
  return setup;
}

const std::string &DeviceFolder() { return TheRun().Devices(); }

// The name carries the size, so workloads asking for the same size share one file, and it is
// written once.
std::string FileOf(uint64_t size) {
  std::string name = "f" + std::to_string(size);
  fs::path file = ServedPath(name);
  if (!fs::exists(file)) MakeFile(file, size);
  return name;
}

std::string FolderOf(uint32_t records) {
  if (records < 2) throw std::runtime_error("a listing holds . and .. at least");
  std::string name = "l" + std::to_string(records);
  fs::path folder = ServedPath(name);
  if (!fs::exists(folder)) {
    fs::create_directory(folder);
    // The phone adds "." and ".." itself, so only the rest are made: 10 records need the empty
    // files e0 to e7.
    for (uint32_t i = 0; i + 2 < records; ++i) std::ofstream(folder / ("e" + std::to_string(i)));
  }
  return name;
}

std::string WrittenFile() { return "written"; }

std::string ServedPath(const std::string &name) { return (fs::path(TheRun().Served()) / name).string(); }

} // namespace wqxbench
