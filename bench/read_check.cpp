/*
 * Checks a read by a running checksum and length instead of keeping its bytes. Begin clears the
 * state, See or Event feeds it, and Verify judges it at the end. Event runs inside the library's
 * callback, so it only notes the first fault and leaves the throwing to Verify. The callback
 * carries no pointer of the caller's, so g_check tells Forward which check to feed, one at a time.
 */
#include "bench/read_check.h"

#include <filesystem>
#include <map>
#include <stdexcept>

#include "bench/bench_phone.h"

namespace wqxbench {
namespace {

constexpr int32_t kStarts = 0, kData = 1, kFinished = 2;

// The checksum of each served file, read from disk once.
uint64_t ChecksumOfServed(const std::string &name) {
  static std::map<std::string, uint64_t> known;
  auto found = known.find(name);
  if (found != known.end()) return found->second;
  return known[name] = ChecksumOfFile(ServedPath(name));
}

ReadCheck *g_check = nullptr; // the check the library's callback feeds

void WQXEFS_CALL Forward(int32_t kind, int32_t received, int32_t fileSize, const uint8_t *data, int32_t length) {
  if (g_check) g_check->Event(kind, received, fileSize, data, length);
}

} // namespace

ReadCheck::ReadCheck(const std::string &name)
    : name_(name), size_(std::filesystem::file_size(ServedPath(name))), expected_(ChecksumOfServed(name)) {}

void ReadCheck::Begin() {
  seen_ = StreamChecksum();
  evented_ = false;
  finished_ = false;
  fault_.clear();
}

void ReadCheck::See(const uint8_t *data, uint32_t length) { seen_.Add(data, length); }

void ReadCheck::Event(int32_t kind, int32_t received, int32_t fileSize, const uint8_t *data, int32_t length) {
  evented_ = true;
  // Going through uint32_t undoes the sign of sizes from 2 GiB up: 3 GiB arrives as -1,073,741,824
  // and becomes 3,221,225,472 again.
  if (static_cast<uint64_t>(static_cast<uint32_t>(fileSize)) != size_)
    return Fail("a callback gave the size " + std::to_string(fileSize));
  if (finished_) return Fail("a callback after the finish");
  if (kind == kStarts) {
    if (seen_.Length() != 0 || received != 0) Fail("the start came after data");
  } else if (kind == kData) {
    if (data == nullptr || length <= 0) return Fail("a data callback without data");
    See(data, static_cast<uint32_t>(length));
    // received has to include the piece just added: a first piece of 4,096 bytes must come with
    // 4,096, not 0.
    if (static_cast<uint64_t>(static_cast<uint32_t>(received)) != seen_.Length())
      Fail("a data callback counted " + std::to_string(received) + " bytes received of " +
           std::to_string(seen_.Length()) + " handed on");
  } else if (kind == kFinished) {
    finished_ = true;
  } else {
    Fail("a callback of kind " + std::to_string(kind));
  }
}

void ReadCheck::Fail(const std::string &why) {
  if (fault_.empty()) fault_ = why;
}

void ReadCheck::Verify() const {
  std::string what = "read of " + name_ + ": ";
  if (!fault_.empty()) throw std::runtime_error(what + fault_);
  if (seen_.Length() != size_)
    throw std::runtime_error(what + std::to_string(seen_.Length()) + " of " + std::to_string(size_) +
                             " bytes handed on");
  // A client that feeds See directly never sets evented_, so no finish is asked of it.
  if (evented_ && !finished_) throw std::runtime_error(what + "no callback reported the finish");
  if (seen_.Value() != expected_) throw std::runtime_error(what + "the bytes handed on are not the file's");
}

ReadEventsTo::ReadEventsTo(ReadCheck &check) {
  // The target is set before the callback is installed, and the destructor undoes both in reverse,
  // so Forward finds its check while installed.
  g_check = &check;
  WQXEFS_SetReadFileEvent(Forward);
}

ReadEventsTo::~ReadEventsTo() {
  WQXEFS_SetReadFileEvent(nullptr);
  g_check = nullptr;
}

} // namespace wqxbench
