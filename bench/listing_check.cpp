/*
 * Builds the expected listing from the folder on disk and compares a client's records with it,
 * throwing at the first difference. The constructor reads the folder once, so its entries must not
 * change between that and the listing. Both checks use the same expected list: one takes the raw
 * records in full, the other the library's table, which lacks the first two entries and the folder
 * text.
 */
#include "bench/listing_check.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "bench/bench_phone.h"
#include "protocol/wire.h"

namespace wqxbench {
namespace {

namespace fs = std::filesystem;

std::string NameOf(const FileEntry &entry) {
  const void *zero = std::memchr(entry.name, 0, sizeof entry.name);
  return std::string(entry.name, zero ? static_cast<const char *>(zero) - entry.name : sizeof entry.name);
}

bool FolderFlagOf(const FileEntry &entry) { return entry.reserved[0] != 0; } // byte 133

} // namespace

ListingCheck::ListingCheck(const std::string &folder) : folder_(folder) {
  std::vector<Expected> entries;
  for (const fs::directory_entry &entry : fs::directory_iterator(ServedPath(folder))) {
    bool isFolder = entry.is_directory();
    // The record's size field has 32 bits, so larger files are expected at the cap: 5 GiB becomes
    // 4,294,967,295.
    uint32_t size = isFolder ? 0 : static_cast<uint32_t>(std::min<uint64_t>(entry.file_size(), 0xFFFFFFFFu));
    entries.push_back({folder + "/" + entry.path().filename().string(), size, isFolder});
  }
  // Sorted before the dot entries go in front, as a name starting with "!" would otherwise come
  // ahead of them. Byte order puts e10 before e2.
  std::sort(entries.begin(), entries.end(), [](const Expected &a, const Expected &b) { return a.name < b.name; });
  expected_.push_back({folder + "/.", 0, true});
  expected_.push_back({folder + "/..", 0, true});
  expected_.insert(expected_.end(), entries.begin(), entries.end());
}

void ListingCheck::Compare(const FileEntry &got, const Expected &expected, const std::string &name,
                           uint32_t index) const {
  std::string what = "listing of " + folder_ + ", record " + std::to_string(index) + ": ";
  if (NameOf(got) != name) throw std::runtime_error(what + "named \"" + NameOf(got) + "\", not \"" + name + "\"");
  if (got.size != expected.size) throw std::runtime_error(what + "size " + std::to_string(got.size));
  if (FolderFlagOf(got) != expected.isFolder) throw std::runtime_error(what + "the folder flag is wrong");
}

void ListingCheck::VerifyAsSent(const uint8_t *records, uint32_t count) const {
  // Checked first, so that the loop stays within expected_.
  if (count != expected_.size())
    throw std::runtime_error("listing of " + folder_ + ": " + std::to_string(count) + " of " +
                             std::to_string(expected_.size()) + " records");
  for (uint32_t i = 0; i < count; ++i) {
    FileEntry record;
    std::memcpy(&record, records + size_t{i} * wqx::kFileEntrySize, sizeof record);
    Compare(record, expected_[i], expected_[i].name, i);
  }
}

void ListingCheck::VerifyTable(const FileEntry *table, uint32_t tableEntries, uint32_t count) const {
  std::string what = "listing of " + folder_ + ": ";
  // The count still includes "." and "..", although the table does not hold them.
  if (count != expected_.size())
    throw std::runtime_error(what + "a count of " + std::to_string(count) + " of " + std::to_string(expected_.size()));
  if (table == nullptr) throw std::runtime_error(what + "no table");
  // Mode 0 leaves "." and ".." out and cuts "<folder>/" from the names.
  const uint32_t kept = std::min<uint32_t>(Records() - 2, tableEntries);
  // For 10 records, a table of 5 entries must be full, while one of 20 must hold 8 and have no
  // name in the ninth.
  uint32_t stored = 0;
  while (stored < tableEntries && table[stored].name[0] != 0) ++stored;
  if (stored != kept)
    throw std::runtime_error(what + "the table holds " + std::to_string(stored) + " of " + std::to_string(kept) +
                             " entries");
  for (uint32_t i = 0; i < kept; ++i) {
    const Expected &expected = expected_[i + 2];
    // For folder l10, "l10/e0" is cut after 4 characters to "e0".
    Compare(table[i], expected, expected.name.substr(folder_.size() + 1), i);
  }
}

} // namespace wqxbench
