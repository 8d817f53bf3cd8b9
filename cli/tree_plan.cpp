#include "cli/tree_plan.h"

#include "cli/cli_failure.h"
#include "cli/interrupt.h"
#include "cli/local_file.h"
#include "cli/name_text.h"
#include "cli/remote_folder.h"
#include "cli/remote_path.h"

#include <algorithm>
#include <cstdio>

namespace wqxcli {
namespace {

namespace fs = std::filesystem;

// The first level gets a bare name: "/b.txt" would be an absolute path, and joining it to a local
// top would drop the top.
std::string Below(const std::string &folder, const std::string &name) {
  return folder.empty() ? name : folder + "/" + name;
}

std::vector<fs::directory_entry> SortedEntries(const fs::path &folder) {
  std::error_code failure;
  fs::directory_iterator it(folder, failure);
  if (failure) throw CliFailure("cannot read folder " + folder.u8string() + ": " + failure.message());
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(failure)) {
    if (failure) break;
    entries.push_back(*it);
  }
  // An increment that fails also ends the loop, so the error is looked at again here; otherwise a
  // half-read folder would pass for a whole one.
  if (failure) throw CliFailure("cannot read folder " + folder.u8string() + ": " + failure.message());
  // The directory iterator promises no order; sorting makes the plan the same on each run over the
  // same tree.
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry &a, const fs::directory_entry &b) {
    return a.path().filename().u8string() < b.path().filename().u8string();
  });
  return entries;
}

void AddLocalFolder(const fs::path &top, const std::string &folder, TreePlan &plan) {
  for (const fs::directory_entry &entry : SortedEntries(LocalPathOf(top, folder))) {
    std::string name = entry.path().filename().u8string();
    std::string path = Below(folder, name);
    if (name.find('\\') != std::string::npos) {
      throw CliFailure("cannot put " + entry.path().u8string() + ": the phone would take the \"\\\" in its name for a separator");
    }
    std::error_code failure;
    // symlink_status does not follow links, so a link to a folder is skipped below and cannot lead
    // the walk into a loop.
    fs::file_status status = entry.symlink_status(failure);
    if (fs::is_directory(status)) {
      plan.folders.push_back(path);
      AddLocalFolder(top, path, plan);
    } else if (fs::is_regular_file(status)) {
      uint64_t size = entry.file_size(failure);
      if (failure) throw CliFailure("cannot read " + entry.path().u8string() + ": " + failure.message());
      CheckPhoneFileSize(entry.path().u8string(), size);
      plan.files.push_back({path, size});
      plan.bytes += size;
    } else {
      std::fprintf(stderr, "wqxefs: skipping %s: not a file or folder\n", entry.path().u8string().c_str());
    }
  }
}

// A name from the phone becomes one part of a path here and on this
// computer, so it must be exactly one.
bool IsSinglePart(const std::string &name) {
  // A ".." would lead out of the top folder, and going into "." would list the same folder again
  // without end.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

void AddRemoteFolder(const std::string &top, const std::string &folder, bool partialFiles, TreePlan &plan) {
  if (Interrupted()) throw CliFailure("stopped by the user before anything was changed", kExitInterrupted);
  std::string listed = folder.empty() ? top : JoinRemote(top, folder);
  RemoteListing listing = ListRemoteFolder(listed);
  for (const RemoteEntry &entry : listing.entries) {
    if (!IsSinglePart(entry.name)) {
      throw CliFailure("cannot go through " + EscapedName(listed) + ": the phone lists an entry named \"" +
                       EscapedName(entry.name) + "\", which is no file name");
    }
    if (!partialFiles && IsPartialFileName(entry.name)) continue;
    std::string path = Below(folder, entry.name);
    // The phone names a record "folder/name" in 128 bytes and cuts what is
    // longer; a cut name, or a longer path that the library would cut in
    // turn, would name another entry.
    if (listed.size() + 1 + entry.name.size() >= kPathRoom) {
      throw CliFailure("cannot go through " + EscapedName(listed) + ": the path of \"" + EscapedName(entry.name) +
                       "\" in it reaches the 128 bytes of the phone's records, where it may be cut");
    }
    if (entry.folder) {
      plan.folders.push_back(path);
      AddRemoteFolder(top, path, partialFiles, plan);
    } else {
      plan.files.push_back({path, entry.size});
      plan.bytes += entry.size;
    }
  }
}

} // namespace

TreePlan PlanLocalTree(const fs::path &top) {
  TreePlan plan;
  AddLocalFolder(top, "", plan);
  return plan;
}

TreePlan PlanRemoteTree(const std::string &top, bool partialFiles) {
  TreePlan plan;
  AddRemoteFolder(top, "", partialFiles, plan);
  return plan;
}

fs::path LocalPathOf(const fs::path &top, const std::string &path) {
  // Appending an empty path would leave a separator at the end of top.
  return path.empty() ? top : top / fs::u8path(path);
}

} // namespace wqxcli
