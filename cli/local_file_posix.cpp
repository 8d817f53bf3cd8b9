#include "cli/local_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace wqxcli {

// "x" makes fopen fail when the name exists, so the file never follows a
// file or link that someone else put there.
std::FILE *OpenNewFile(const std::filesystem::path &path) { return std::fopen(path.c_str(), "wbx"); }

// "w" truncates, which a device or FIFO ignores.
std::FILE *OpenInPlace(const std::filesystem::path &path) { return std::fopen(path.c_str(), "wb"); }

// The owner goes first: changing it clears the set-user and set-group bits,
// which the mode then brings back.
bool TakeModeAndOwner(std::FILE *file, const std::filesystem::path &model) {
  struct stat existing {};
  if (stat(model.c_str(), &existing) != 0) return false;
  int fd = fileno(file);
  if (geteuid() == 0 && fchown(fd, existing.st_uid, existing.st_gid) != 0) return false;
  return fchmod(fd, existing.st_mode & 07777) == 0;
}

} // namespace wqxcli
