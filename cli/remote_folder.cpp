#include "cli/remote_folder.h"

#include "cli/cli_failure.h"
#include "cli/name_text.h"
#include "cli/phone_session.h"
#include "cli/remote_path.h"
#include "wqxefs.h"

#include <cstring>

namespace wqxcli {
namespace {

// Listing modes of the library: 0 drops "folder/" from every name and skips
// "." and ".."; 1 keeps every record as the phone sent it.
constexpr uint32_t kModeShort = 0;
constexpr uint32_t kModeAll = 1;

constexpr char kPartialPrefix[] = ".wqxefs-partial-";

// The name field of a record from the phone, never read past its 128 bytes.
std::string NameOf(const FileEntry &entry) { return std::string(entry.name, strnlen(entry.name, sizeof entry.name)); }

// In mode 1 the phone's names still begin with the folder and a separator.
std::string ShownName(std::string name, const std::string &folder, uint32_t mode) {
  if (mode == kModeAll && name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0) {
    name.erase(0, folder.size() + 1);
  }
  return name;
}

} // namespace

// Every record the phone sent, however many: the library keeps them all in
// a table of its own until the next listing.
bool TryListRemoteFolder(const std::string &folder, ListingChoice choice, RemoteListing *listing) {
  *listing = {};
  uint32_t mode = choice.all ? kModeAll : kModeShort;
  uint32_t kept = 0;
  const FileEntry *table = WQXEFSX_ListFolder(folder.c_str(), choice.ui ? WQXEFSX_LIST_UI : WQXEFSX_LIST_FILES, mode,
                                              &listing->count, &kept);
  if (table == nullptr) return false;
  listing->entries.reserve(kept);
  for (uint32_t i = 0; i < kept; ++i) {
    listing->entries.push_back({ShownName(NameOf(table[i]), folder, mode), table[i].size, WQXEFSX_IsFolder(&table[i]) != 0});
  }
  return true;
}

RemoteListing ListRemoteFolder(const std::string &folder, ListingChoice choice) {
  RemoteListing listing;
  if (!TryListRemoteFolder(folder, choice, &listing)) FailTransfer("cannot list " + EscapedName(folder));
  return listing;
}

std::optional<RemoteEntry> FindRemoteEntry(const std::string &path) {
  if (IsTopFolder(path)) return RemoteEntry{"", 0, true};
  std::string name = LastPart(TrimSeparators(path));
  RemoteListing listing;
  if (name.empty() || !TryListRemoteFolder(ParentFolder(TrimSeparators(path)), {}, &listing)) return std::nullopt;
  for (const RemoteEntry &entry : listing.entries) {
    if (entry.name == name) return entry;
  }
  return std::nullopt;
}

std::optional<RemoteEntry> RemoteEntryCache::Find(const std::string &folder, const std::string &name) {
  auto listed = folders_.find(folder);
  if (listed == folders_.end()) {
    std::map<std::string, RemoteEntry> &entries = folders_[folder];
    RemoteListing listing;
    if (TryListRemoteFolder(folder, {}, &listing)) {
      for (RemoteEntry &entry : listing.entries) entries.emplace(entry.name, entry);
    }
    listed = folders_.find(folder);
  }
  auto found = listed->second.find(name);
  if (found == listed->second.end()) return std::nullopt;
  return found->second;
}

bool IsRemoteFolder(const std::string &path) {
  RemoteListing listing;
  return TryListRemoteFolder(path, {}, &listing);
}

std::string IntoFolder(const std::string &target, const std::string &name) {
  bool folder = target.empty() || IsSeparator(target.back()) || IsTopFolder(target) || IsRemoteFolder(target);
  if (!folder) return target;
  if (name.empty()) throw CliFailure(target + " is a folder: name the file inside it", kExitUsage);
  return JoinRemote(target, name);
}

uint32_t FreeSpaceOf(const std::string &path, const std::string &what) {
  uint32_t free = WQXEFS_GetFreeMemSize(path.c_str());
  // 0 is also what a phone with no room left reports; only a last error
  // tells a failure.
  if (free == 0 && WQXEFS_GetLastError() != EFS_ERR_NONE) FailWithLastError(what);
  return free;
}

bool IsPartialFileName(const std::string &name) { return name.rfind(kPartialPrefix, 0) == 0; }

} // namespace wqxcli
