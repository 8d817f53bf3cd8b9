#include "ui/phone_calls.h"

#include "cli/cli_failure.h"
#include "cli/device_choice.h"
#include "cli/json_text.h"
#include "cli/name_text.h"
#include "cli/phone_session.h"
#include "cli/remote_path.h"
#include "wqxefs.h"

#include <cstring>

namespace wqxui {
namespace {

using wqxcli::EscapedName;
using wqxcli::JsonHexString;
using wqxcli::JsonStringOrNull;
using wqxcli::RemoteEntry;

// Mode 0 drops the folder from every name and leaves out "." and "..".
constexpr uint32_t kModeShort = 0;

TransferBoard *listingBoard = nullptr;

void WQXEFS_CALL OnListing(int32_t, int32_t received, int32_t total) {
  if (listingBoard != nullptr) listingBoard->Moved(static_cast<uint32_t>(received), static_cast<uint32_t>(total));
}

std::string NameOf(const FileEntry &entry) { return std::string(entry.name, strnlen(entry.name, sizeof entry.name)); }

} // namespace

std::vector<RemoteEntry> ListEntries(const std::string &folder, TransferBoard &board) {
  board.Begin("", "list", folder, 0);
  listingBoard = &board;
  WQXEFS_SetGetFileListEvent(OnListing);
  uint32_t count = 0, kept = 0;
  const FileEntry *table = WQXEFSX_ListFolder(folder.c_str(), WQXEFSX_LIST_FILES, kModeShort, &count, &kept);
  WQXEFS_SetGetFileListEvent(nullptr);
  listingBoard = nullptr;
  board.End();
  if (table == nullptr) wqxcli::FailTransfer("cannot list " + EscapedName(folder));
  std::vector<RemoteEntry> entries;
  entries.reserve(kept);
  for (uint32_t i = 0; i < kept; ++i) {
    std::string name = NameOf(table[i]);
    if (name.empty() || name == "." || name == ".." || wqxcli::IsPartialFileName(name)) continue;
    entries.push_back({name, table[i].size, WQXEFSX_IsFolder(&table[i]) != 0});
  }
  return entries;
}

std::string ListingJson(const std::string &folder, const std::vector<RemoteEntry> &entries) {
  std::string json = "{\"folder\": " + JsonStringOrNull(folder) + ", \"count\": " + std::to_string(entries.size()) +
                     ", \"entries\": [";
  for (size_t i = 0; i < entries.size(); ++i) {
    const RemoteEntry &entry = entries[i];
    json += (i == 0 ? "\n" : ",\n");
    json += "{\"name\": " + JsonStringOrNull(entry.name) + ", \"hex\": " + JsonHexString(entry.name) +
            ", \"size\": " + std::to_string(entry.size) + ", \"folder\": " + (entry.folder ? "true" : "false") + "}";
  }
  return json + "]}";
}

bool FindEntry(const std::string &path, TransferBoard &board, RemoteEntry *found) {
  std::string name = wqxcli::LastPart(wqxcli::TrimSeparators(path));
  for (const RemoteEntry &entry : ListEntries(wqxcli::ParentFolder(path), board)) {
    if (entry.name == name) {
      *found = entry;
      return true;
    }
  }
  return false;
}

std::string PhoneInfoJson(const std::string &devicePath) {
  const WQXConfig *config = WQXEFS_GetWQXConfig();
  int32_t battery = -1;
  if (!GetBatteryLevel(&battery)) wqxcli::FailWithLastError("cannot read the battery level");
  uint32_t free = wqxcli::FreeSpaceOf("/", "cannot read the free space");
  std::string json = "{\"device\": " + JsonStringOrNull(devicePath) +
                     ", \"name\": " + JsonStringOrNull(wqxcli::PhoneName(devicePath));
  if (config != nullptr) {
    json += ", \"solutionVersion\": " + std::to_string(config->SolutionVersion) +
            ", \"bufferLength\": " + std::to_string(config->BufferLength);
  }
  return json + ", \"battery\": " + std::to_string(battery) + ", \"free\": " + std::to_string(free) + "}";
}

std::string PhonesJson(const std::vector<std::string> &paths, const std::string &open) {
  std::string json = "{\"phones\": [";
  for (size_t i = 0; i < paths.size(); ++i) {
    json += (i == 0 ? "" : ", ");
    json += "{\"path\": " + JsonStringOrNull(paths[i]) + ", \"name\": " + JsonStringOrNull(wqxcli::PhoneName(paths[i])) + "}";
  }
  return json + "], \"open\": " + (open.empty() ? std::string("null") : JsonStringOrNull(open)) + "}";
}

void MakeFolder(const std::string &path) {
  if (!MakeDirectory(path.c_str())) wqxcli::FailWithLastError("cannot make the folder " + EscapedName(path));
}

void RenameEntry(const std::string &from, const std::string &to) {
  IWQXEFS *client = nullptr;
  CreateUSBWQXEFS(&client);
  if (!client->RenameFile(from.c_str(), to.c_str())) {
    wqxcli::FailWithLastError("cannot rename " + EscapedName(from) + " to " + EscapedName(to));
  }
}

void RemoveEntry(const std::string &path, bool folder, TransferBoard &board) {
  // The library would cut a longer path, which could name another entry.
  if (!wqxcli::FitsRecord(path)) throw wqxcli::CliFailure("cannot delete " + EscapedName(path) + ": the path is too long");
  if (!folder) {
    if (!WQXEFS_RemoveFile(path.c_str())) wqxcli::FailWithLastError("cannot delete " + EscapedName(path));
    return;
  }
  for (const RemoteEntry &entry : ListEntries(path, board)) {
    // A name that holds a separator would lead elsewhere than into this folder.
    if (entry.name.find_first_of("/\\") != std::string::npos) {
      throw wqxcli::CliFailure("cannot delete " + EscapedName(path) + ": it holds the name " + EscapedName(entry.name));
    }
    RemoveEntry(wqxcli::JoinRemote(path, entry.name), entry.folder, board);
  }
  if (!DeleteDirectory(path.c_str())) wqxcli::FailWithLastError("cannot delete the folder " + EscapedName(path));
}

} // namespace wqxui
