// ls: the entries of a folder on the phone, as names, as a long listing
// (type, size, name) or as JSON.
#include "cli/commands.h"

#include "cli/byte_count_text.h"
#include "cli/json_text.h"
#include "cli/name_text.h"
#include "cli/phone_session.h"
#include "cli/remote_folder.h"
#include "cli/remote_path.h"
#include "wqxefs.h"

#include <algorithm>
#include <cstdio>

namespace wqxcli {
namespace {

// With no flags given, RunList shows the names in "/". Setting human is enough to get the long
// form, so the two flags need not be given together.
struct ListOptions {
  std::string folder = "/";
  ListingChoice choice;
  bool longForm = false;
  bool human = false;
  bool json = false;
};

// Folders end in "/", as `ls -F` shows them.
std::string ShownName(const RemoteEntry &entry) { return EscapedName(entry.name) + (entry.folder ? "/" : ""); }

void PrintNames(const std::vector<RemoteEntry> &entries) {
  for (const RemoteEntry &entry : entries) std::printf("%s\n", ShownName(entry).c_str());
}

// "d" for a folder, "-" for a file; folders show no size.
void PrintLong(const std::vector<RemoteEntry> &entries, bool human) {
  for (const RemoteEntry &entry : entries) {
    // The size becomes text before printing, so "-", a plain number and a BytesText value share
    // one right-aligned column of at least ten characters.
    std::string size = entry.folder ? "-" : human ? BytesText(entry.size) : std::to_string(entry.size);
    std::printf("%c %10s  %s\n", entry.folder ? 'd' : '-', size.c_str(), ShownName(entry).c_str());
  }
}

void PrintJson(const std::vector<RemoteEntry> &entries) {
  std::printf("[");
  for (size_t i = 0; i < entries.size(); ++i) {
    const RemoteEntry &entry = entries[i];
    // The comma goes in front of each entry but the first, so none trails the last one: two
    // entries print as "[", "{...}", ",", "{...}", "]". A name that is not UTF-8 appears as null,
    // and name_hex still identifies it.
    std::printf("%s\n  {\"name\": %s, \"name_hex\": %s, \"size\": %u, \"folder\": %s}", i == 0 ? "" : ",",
                JsonStringOrNull(entry.name).c_str(), JsonHexString(entry.name).c_str(),
                static_cast<unsigned>(entry.size), entry.folder ? "true" : "false");
  }
  // An empty folder gives "[]" on one line, which is still a valid array.
  std::printf("%s]\n", entries.empty() ? "" : "\n");
}

// As ls does, a path that names a file lists that file alone.
RemoteListing ListFolderOrFile(const std::string &path, ListingChoice choice) {
  RemoteListing listing;
  if (TryListRemoteFolder(path, choice, &listing)) return listing;
  int32_t code = WQXEFS_GetLastError();
  if (PhoneDidNotAnswer(code)) FailTransfer("cannot list " + EscapedName(path), code);
  std::optional<RemoteEntry> entry = FindRemoteEntry(path);
  if (!entry || entry->folder) FailTransfer("cannot list " + EscapedName(path), code);
  entry->name = path;
  listing.entries = {*entry};
  listing.count = 1;
  return listing;
}

void RunList(const GlobalOptions &options, const ListOptions &list) {
  CheckRemotePath(list.folder);
  PhoneSession session(DevicePath(options));
  RemoteListing listing = ListFolderOrFile(list.folder, list.choice);
  std::vector<RemoteEntry> &entries = listing.entries;
  if (!list.choice.all) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const RemoteEntry &entry) { return IsPartialFileName(entry.name); }),
                  entries.end());
  }
  if (list.json) return PrintJson(entries);
  if (list.longForm || list.human) return PrintLong(entries, list.human);
  PrintNames(entries);
}

} // namespace

void AddListCommand(CLI::App &app, Commands &commands, const GlobalOptions &options) {
  // The options are filled in at parsing, after this function has returned, and read when the
  // command runs; the shared pointer held by the lambda keeps them alive until then.
  auto list = std::make_shared<ListOptions>();
  CLI::App *ls = app.add_subcommand("ls", "List a folder on the phone (folders end in /)");
  ls->add_option("FOLDER", list->folder, "the folder's path on the phone")->capture_default_str();
  ls->add_flag("-l,--long", list->longForm, "one entry a line: type (d or -), size, name");
  ls->add_flag("-H,--human", list->human, "a long listing with sizes in KiB, MiB, GiB");
  ls->add_flag("-a,--all", list->choice.all,
               "also show \".\", \"..\" and the partial files that an interrupted write leaves");
  ls->add_flag("--ui", list->choice.ui, "use the phone's user-interface listing");
  ls->add_flag("--json", list->json,
               "print a JSON array of {\"name\" (null when not UTF-8), \"name_hex\", \"size\", \"folder\"}");
  commands.push_back({ls, [&options, list] { RunList(options, *list); }});
}

} // namespace wqxcli
