#include "cli/remote_path.h"

#include "cli/cli_failure.h"

#include <algorithm>

namespace wqxcli {
namespace {

constexpr size_t kNameRoom = sizeof(FileEntry) - 1;

// Calls visit(part, end) for each part of the path, where end is the
// position just behind it.
template <typename Visit> void ForEachPart(const std::string &path, Visit visit) {
  // "//a/b/" gives ("a", 3) and ("b", 5); the separator at the end gives no part.
  size_t at = 0;
  while (at < path.size()) {
    while (at < path.size() && IsSeparator(path[at])) ++at;
    size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > at) visit(path.substr(at, end - at), end);
    at = end;
  }
}

// The parts of the path from the top folder, "." and ".." resolved (a ".."
// above the top stays at the top).
std::vector<std::string> NormalParts(const std::string &path) {
  std::vector<std::string> parts;
  ForEachPart(path, [&parts](const std::string &part, size_t) {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (part != ".") {
      parts.push_back(part);
    }
  });
  return parts;
}

} // namespace

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool FitsRecord(const std::string &path) { return path.size() <= kPathRoom; }

void CheckRemotePath(const std::string &path) {
  if (path.empty()) throw CliFailure("a path on the phone must not be empty", kExitUsage);
  if (!FitsRecord(path)) {
    throw CliFailure("path on the phone too long (" + std::to_string(path.size()) + " bytes, at most " +
                         std::to_string(kPathRoom) + "): " + path,
                     kExitUsage);
  }
}

void CheckApplicationName(const std::string &name) {
  if (name.size() > kNameRoom) {
    throw CliFailure("application name too long (" + std::to_string(name.size()) + " bytes, at most " +
                         std::to_string(kNameRoom) + ")",
                     kExitUsage);
  }
}

std::string LastPart(const std::string &path) {
  size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  return path.substr(cut);
}

std::string TrimSeparators(const std::string &path) {
  size_t end = path.size();
  while (end > 1 && IsSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

std::string ParentFolder(const std::string &path) {
  std::string trimmed = TrimSeparators(path);
  // For "a/b/" the trimmed path is "a/b" and cut is 2, so "a/" is left, which is trimmed to "a".
  size_t cut = trimmed.size() - LastPart(trimmed).size();
  if (cut == 0) return ".";
  return TrimSeparators(trimmed.substr(0, cut));
}

std::string JoinRemote(const std::string &folder, const std::string &name) {
  if (folder.empty() || folder == ".") return name;
  if (IsSeparator(folder.back())) return folder + name;
  return folder + "/" + name;
}

bool IsTopFolder(const std::string &path) { return NormalParts(path).empty(); }

bool IsBelow(const std::string &path, const std::string &folder) {
  std::vector<std::string> below = NormalParts(path);
  std::vector<std::string> above = NormalParts(folder);
  return below.size() > above.size() && std::equal(above.begin(), above.end(), below.begin());
}

std::vector<std::string> PathPrefixes(const std::string &path) {
  std::vector<std::string> prefixes;
  // The text before each end is kept as written: "//a/b" gives "//a" and "//a/b".
  ForEachPart(path, [&](const std::string &, size_t end) { prefixes.push_back(path.substr(0, end)); });
  return prefixes;
}

} // namespace wqxcli
