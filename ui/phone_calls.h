// The page's requests that are one or a few library calls, each run as a
// job on the phone's worker thread. Each answers JSON text, or throws
// CliFailure with the reason in words.
#pragma once

#include "cli/remote_folder.h"
#include "ui/transfer_board.h"

#include <string>
#include <vector>

namespace wqxui {

// The entries of a folder, every one the phone sends, without "." and ".."
// and the emulator's partial files. While it lists, the board shows the
// records received.
std::vector<wqxcli::RemoteEntry> ListEntries(const std::string &folder, TransferBoard &board);

// {"folder", "count", "entries": [{"name", "hex", "size", "folder"}]}:
// `name` is null for a name that is not UTF-8, `hex` its bytes.
std::string ListingJson(const std::string &folder, const std::vector<wqxcli::RemoteEntry> &entries);

// The entry `path` names, found in its folder's listing; false when the
// folder holds none of that name.
bool FindEntry(const std::string &path, TransferBoard &board, wqxcli::RemoteEntry *found);

// {"device", "name", "solutionVersion", "bufferLength", "battery", "free"}
// of the open phone.
std::string PhoneInfoJson(const std::string &devicePath);

// {"phones": [{"path", "name"}], "open": path or null}: an object whose
// last character is its closing brace.
std::string PhonesJson(const std::vector<std::string> &paths, const std::string &open);

void MakeFolder(const std::string &path);
void RenameEntry(const std::string &from, const std::string &to);
// A file, or a folder with everything below it.
void RemoveEntry(const std::string &path, bool folder, TransferBoard &board);

} // namespace wqxui
