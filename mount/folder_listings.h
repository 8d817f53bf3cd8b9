// The phone's folders as the mount last listed them. A listing is kept for a
// short time (kListingLife) and dropped at once when the mount itself
// changes the folder; one pass of the library's listing gives every entry of
// a folder (up to the phone's 65,535 records).
#pragma once

#include "mount/phone_worker.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace wqxmount {

constexpr std::chrono::milliseconds kListingLife{1000};

struct PhoneEntry {
  std::string name;
  uint32_t size = 0;
  bool folder = false;
};

struct FolderListing {
  std::vector<PhoneEntry> entries; // in the phone's order
  std::unordered_map<std::string, size_t> byName;
  std::chrono::steady_clock::time_point at;

  const PhoneEntry *Find(const std::string &name) const;
};

class FolderListings {
public:
  explicit FolderListings(PhoneWorker &worker) : worker_(worker) {}

  // The listing of the folder: the kept one while it is young (and `fresh`
  // is false), else a new one from the phone. 0, -ENOENT when the phone
  // refuses to list it (no such folder), or -EIO (phone lost or silent).
  int Get(const std::string &folder, std::shared_ptr<const FolderListing> *listing, bool fresh = false);

  // Forgets the folder's listing.
  void Drop(const std::string &folder);
  // Forgets the listings of the folder and of every folder below it.
  void DropWithin(const std::string &folder);

private:
  std::shared_ptr<const FolderListing> Young(const std::string &folder);
  int ListOnWorker(const std::string &folder, std::shared_ptr<const FolderListing> *listing);

  PhoneWorker &worker_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const FolderListing>> kept_;
};

} // namespace wqxmount
