#include "cli/remote_path.h"

#include "cli/cli_failure.h"
#include "wqxefs.h"

namespace wqxcli {
namespace {

constexpr size_t kPathRoom = sizeof(FileEntry{}.name);
constexpr size_t kNameRoom = sizeof(FileEntry) - 1;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

} // namespace

void CheckRemotePath(const std::string &path) {
  if (path.empty()) throw CliFailure("a path on the phone must not be empty", kExitUsage);
  if (path.size() > kPathRoom) {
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

std::string RemoteTarget(const std::string &remote, const std::string &local) {
  if (!remote.empty() && IsSeparator(remote.back())) return remote + LastPart(local);
  return remote;
}

} // namespace wqxcli
