// A listing's check: the records a client got, against the folder as the
// benchmark itself finds it on disk. The phone sends "." and ".." first and
// the other entries in byte order of their names, each named "<folder>/<name>",
// with its size and its folder flag (byte 133).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "include/wqxefs.h"

namespace wqxbench {

class ListingCheck {
public:
  // For listings of the served folder the phone names folder.
  explicit ListingCheck(const std::string &folder);
  uint32_t Records() const { return static_cast<uint32_t>(expected_.size()); }

  // The records as the phone sent them, count times 141 bytes: all of them,
  // in order.
  void VerifyAsSent(const uint8_t *records, uint32_t count) const;
  // The library's table of a listing in mode 0 (folder text cut, "." and
  // ".." left out): its first entries up to the first without a name, at most
  // tableEntries; count is the phone's count the library passed on.
  void VerifyTable(const FileEntry *table, uint32_t tableEntries, uint32_t count) const;

private:
  struct Expected {
    std::string name; // as sent: "<folder>/<name>"
    uint32_t size;
    bool isFolder;
  };
  void Compare(const FileEntry &got, const Expected &expected, const std::string &name, uint32_t index) const;

  std::string folder_;
  std::vector<Expected> expected_;
};

} // namespace wqxbench
