#include "mount/folder_listings.h"

#include "cli/remote_folder.h"
#include "mount/phone_errors.h"
#include "mount/phone_paths.h"
#include "wqxefs.h"

#include <cerrno>
#include <cstring>

namespace wqxmount {
namespace {

// Mode 0: the folder and its separator cut from the names, no "." or "..".
constexpr uint32_t kModeShort = 0;

// Names a program can use: the hidden files of unfinished writes, names
// with a separator and the folder's own records are left out.
bool Shown(const std::string &name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         !wqxcli::IsPartialFileName(name);
}

// A refusal by the phone (its own code) means there is no such folder; the
// library's codes mean the phone did not list.
int ListingErrno(int32_t code) {
  bool libraryCode = code == EFS_ERR_NONE || code == EFS_ERR_DISCONNECTED || code == EFS_ERR_LINK_LOST ||
                     code == EFS_ERR_TIMEOUT || code == EFS_ERR_NOT_ENOUGH_MEMORY || code == EFS_ERR_STOPPED;
  return libraryCode ? ErrnoOf(code) : ENOENT;
}

std::shared_ptr<FolderListing> FromTable(const FileEntry *table, uint32_t kept) {
  auto listing = std::make_shared<FolderListing>();
  listing->entries.reserve(kept);
  for (uint32_t i = 0; i < kept; ++i) {
    std::string name(table[i].name, strnlen(table[i].name, sizeof table[i].name));
    if (!Shown(name) || listing->byName.count(name) != 0) continue;
    listing->byName.emplace(name, listing->entries.size());
    listing->entries.push_back({name, table[i].size, WQXEFSX_IsFolder(&table[i]) != 0});
  }
  listing->at = std::chrono::steady_clock::now();
  return listing;
}

} // namespace

const PhoneEntry *FolderListing::Find(const std::string &name) const {
  auto found = byName.find(name);
  return found == byName.end() ? nullptr : &entries[found->second];
}

int FolderListings::Get(const std::string &folder, std::shared_ptr<const FolderListing> *listing, bool fresh) {
  if (!fresh) {
    *listing = Young(folder);
    if (*listing) return 0;
  }
  int result = -EIO;
  bool ran = worker_.Run([&] {
    // Another thread may have listed the folder while this job waited.
    *listing = fresh ? nullptr : Young(folder);
    result = *listing ? 0 : ListOnWorker(folder, listing);
  });
  return ran ? result : -EIO;
}

void FolderListings::Drop(const std::string &folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  kept_.erase(folder);
}

void FolderListings::DropWithin(const std::string &folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = kept_.begin(); it != kept_.end();) {
    it = IsWithin(it->first, folder) ? kept_.erase(it) : std::next(it);
  }
}

std::shared_ptr<const FolderListing> FolderListings::Young(const std::string &folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = kept_.find(folder);
  if (found == kept_.end()) return nullptr;
  if (std::chrono::steady_clock::now() - found->second->at > kListingLife) return nullptr;
  return found->second;
}

int FolderListings::ListOnWorker(const std::string &folder, std::shared_ptr<const FolderListing> *listing) {
  uint32_t count = 0;
  uint32_t kept = 0;
  const FileEntry *table = WQXEFSX_ListFolder(folder.c_str(), WQXEFSX_LIST_FILES, kModeShort, &count, &kept);
  if (table == nullptr) return -ListingErrno(WQXEFS_GetLastError());
  std::shared_ptr<FolderListing> made = FromTable(table, kept);
  std::lock_guard<std::mutex> lock(mutex_);
  // Listings past their life are of no use any more.
  for (auto it = kept_.begin(); it != kept_.end();) {
    it = made->at - it->second->at > kListingLife ? kept_.erase(it) : std::next(it);
  }
  kept_[folder] = made;
  *listing = made;
  return 0;
}

} // namespace wqxmount
