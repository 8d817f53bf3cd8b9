// ls: the entries of a folder on the phone, as text or as JSON.
#include "cli/commands.h"

#include "cli/json_text.h"
#include "cli/phone_session.h"
#include "cli/remote_path.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace wqxcli {
namespace {

// Listing modes of the library: 0 drops "folder/" from every name and skips
// "." and ".."; 1 keeps every record as the phone sent it.
constexpr uint32_t kModeShort = 0;
constexpr uint32_t kModeAll = 1;
constexpr uint32_t kTableEntries = 1024;

struct ListOptions {
  std::string folder;
  bool all = false;
  bool ui = false;
  bool json = false;
};

struct Entry {
  std::string name;
  uint32_t size;
  bool folder;
};

// The phone marks a folder's record with 1 in the first byte after the size.
bool IsFolder(const FileEntry &entry) { return entry.reserved[0] == 1; }

// The name field of a record from the phone, never read past its 128 bytes.
std::string NameOf(const FileEntry &entry) {
  return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

// In mode 1 the phone's names still begin with the folder and a separator.
std::string ShownName(std::string name, const std::string &folder, uint32_t mode) {
  if (mode == kModeAll && name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0) {
    name.erase(0, folder.size() + 1);
  }
  return name;
}

std::vector<Entry> List(const ListOptions &list) {
  uint32_t mode = list.all ? kModeAll : kModeShort;
  uint32_t count = 0;
  const FileEntry *table = list.ui ? WQXEFS_GetUIFileList(list.folder.c_str(), &count, mode)
                                   : WQXEFS_GetFileList(list.folder.c_str(), &count, mode);
  std::vector<Entry> entries;
  if (table == nullptr) {
    // An empty folder gives no table and no last error.
    if (WQXEFS_GetLastError() != EFS_ERR_NONE) FailWithLastError("cannot list " + list.folder);
    return entries;
  }
  if (count > kTableEntries) {
    std::fprintf(stderr, "wqxefs: %s holds %u entries; the first %u are shown\n", list.folder.c_str(),
                 static_cast<unsigned>(count), static_cast<unsigned>(kTableEntries));
  }
  // The kept entries end at the first one without a name.
  for (uint32_t i = 0; i < std::min(count, kTableEntries) && table[i].name[0] != '\0'; ++i) {
    entries.push_back({ShownName(NameOf(table[i]), list.folder, mode), table[i].size, IsFolder(table[i])});
  }
  return entries;
}

// Folders show no size and end in "/", as `ls -F` shows them.
void PrintText(const std::vector<Entry> &entries) {
  for (const Entry &entry : entries) {
    if (entry.folder) {
      std::printf("%10s  %s/\n", "-", entry.name.c_str());
    } else {
      std::printf("%10u  %s\n", static_cast<unsigned>(entry.size), entry.name.c_str());
    }
  }
}

void PrintJson(const std::vector<Entry> &entries) {
  std::printf("[");
  for (size_t i = 0; i < entries.size(); ++i) {
    std::printf("%s\n  {\"name\": %s, \"size\": %u, \"folder\": %s}", i == 0 ? "" : ",",
                JsonString(entries[i].name).c_str(), static_cast<unsigned>(entries[i].size),
                entries[i].folder ? "true" : "false");
  }
  std::printf("%s]\n", entries.empty() ? "" : "\n");
}

void RunList(const GlobalOptions &options, const ListOptions &list) {
  CheckRemotePath(list.folder);
  PhoneSession session(DevicePath(options));
  std::vector<Entry> entries = List(list);
  if (list.json) {
    PrintJson(entries);
  } else {
    PrintText(entries);
  }
}

} // namespace

void AddListCommand(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  auto list = std::make_shared<ListOptions>();
  CLI::App *ls = app.add_subcommand("ls", "List a folder on the phone: size and name of each entry, folders ending in /");
  ls->add_option("FOLDER", list->folder, "the folder's path on the phone")->required();
  ls->add_flag("-a,--all", list->all, "also show the entries \".\" and \"..\"");
  ls->add_flag("--ui", list->ui, "use the phone's user-interface listing");
  ls->add_flag("--json", list->json, "print a JSON array of {\"name\", \"size\", \"folder\"}");
  commands.push_back({ls, [&options, list] { RunList(options, *list); }});
}

} // namespace wqxcli
