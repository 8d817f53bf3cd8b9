// Folders on the phone as the commands see them: the entries of one folder,
// and whether a path names a folder.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wqxcli {

struct RemoteEntry {
  std::string name; // as the phone sent it: any bytes but zero
  uint32_t size = 0;
  bool folder = false;
};

struct RemoteListing {
  std::vector<RemoteEntry> entries; // every one the phone sent
  uint32_t count = 0;               // the phone's count, "." and ".." included
};

struct ListingChoice {
  bool all = false; // also "." and ".."
  bool ui = false;  // the phone's user-interface listing
};

// The entries of a folder on the phone, in the phone's order. Throws
// CliFailure when the phone refuses the listing.
RemoteListing ListRemoteFolder(const std::string &folder, ListingChoice choice = {});

// The same, but false (with the library's last error left) in place of a
// CliFailure.
bool TryListRemoteFolder(const std::string &folder, ListingChoice choice, RemoteListing *listing);

// The entry the path names, looked up in its folder's listing (the phone
// has no call of its own for it); the top folder is a folder. Nothing when
// the folder does not list or holds no such entry.
std::optional<RemoteEntry> FindRemoteEntry(const std::string &path);

// The entries of phone folders by name, each folder listed once when first
// asked about: for a copy that skips what is already there.
class RemoteEntryCache {
public:
  // The entry `name` of `folder`; nothing when it is not there or the
  // folder does not list.
  std::optional<RemoteEntry> Find(const std::string &folder, const std::string &name);

private:
  std::map<std::string, std::map<std::string, RemoteEntry>> folders_;
};

// Whether the path names a folder on the phone (one the phone lists). Any
// refusal counts as no.
bool IsRemoteFolder(const std::string &path);

// Where an entry named `name` goes when it is copied or moved to `target`:
// into the folder `target` names when it ends with a separator or is a
// folder on the phone, else to `target` itself. An empty name (the data
// of standard input) cannot go into a folder: a usage CliFailure.
std::string IntoFolder(const std::string &target, const std::string &name);

// The free size that the phone reports for the file system holding the
// entry. Throws CliFailure "<what>: <why>" when the phone refuses.
uint32_t FreeSpaceOf(const std::string &path, const std::string &what);

// Whether the name is one of the emulator's hidden files that receive a
// write until it is complete; they stay behind when a session ends in the
// middle of a write.
bool IsPartialFileName(const std::string &name);

} // namespace wqxcli
