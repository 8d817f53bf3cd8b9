// Removing the partial files left in a served folder, folder by folder
// through descriptors opened without following links.
#include "phone/platform/partial_files.h"

#include "platform/file_descriptor_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace wqx {
namespace {

constexpr const char *kPartialPrefix = ".wqxefs-partial-";
constexpr int kMaxDepth = 128;

FileDescriptor OpenFolder(int at, const char *name) {
  return FileDescriptor(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The names in an open folder, "." and ".." left out.
std::vector<std::string> NamesIn(int folder) {
  std::vector<std::string> names;
  int copy = ::dup(folder); // the listing owns and closes its own descriptor
  DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (dir == nullptr) {
    if (copy >= 0) ::close(copy);
    return names;
  }
  while (dirent *entry = ::readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

void RemoveIn(int folder, int depth) {
  for (const std::string &name : NamesIn(folder)) {
    struct stat info;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) && name.rfind(kPartialPrefix, 0) == 0) {
      ::unlinkat(folder, name.c_str(), 0);
    } else if (S_ISDIR(info.st_mode) && depth < kMaxDepth) {
      FileDescriptor below = OpenFolder(folder, name.c_str());
      if (below.Valid()) RemoveIn(below.Get(), depth + 1);
    }
  }
}

} // namespace

void RemovePartialFiles(const std::string &root) {
  FileDescriptor top = OpenFolder(AT_FDCWD, root.c_str());
  if (top.Valid()) RemoveIn(top.Get(), 0);
}

} // namespace wqx
