// What a tree command will copy or remove, gathered before the first byte
// moves: the folders and files below a top folder, on this computer or on
// the phone, with their sizes.
#pragma once

#include "cli/progress_bar.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wqxcli {

struct TreePlan {
  struct File {
    std::string path; // below the top, parts separated by "/"
    uint64_t size;
  };
  // Below the top, parts separated by "/"; every folder before what it
  // holds, each folder's entries in byte order of their names.
  std::vector<std::string> folders;
  std::vector<File> files;
  uint64_t bytes = 0;

  ProgressCounts Total() const { return {bytes, static_cast<uint32_t>(files.size())}; }
};

// The tree below a local folder. Names are taken as UTF-8. Links and
// other entries that are neither files nor folders are left out with a
// line on standard error. Throws CliFailure for a folder that cannot be
// read, a file larger than the phone takes, and a name the phone would
// read as a path (one holding "\").
TreePlan PlanLocalTree(const std::filesystem::path &top);

// The tree below a folder of the phone, listed folder by folder; with
// `partialFiles` false the emulator's partial files are left out. Throws
// CliFailure when a listing fails, for a name that is no single part of a path, for a path
// longer than the phone's records hold, and when Ctrl-C comes (exit code
// 130).
TreePlan PlanRemoteTree(const std::string &top, bool partialFiles);

// The local path of an entry of a plan below `top`.
std::filesystem::path LocalPathOf(const std::filesystem::path &top, const std::string &path);

} // namespace wqxcli
