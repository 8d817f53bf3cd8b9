#include "cli/local_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>

namespace wqxcli {

// The wide name reaches every character of the file system, which the
// narrow one (the ANSI code page) does not. _O_EXCL fails for an existing
// name; msvcrt's fopen knows no "x".
std::FILE *OpenNewFile(const std::filesystem::path &path) {
  int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE *file = _wfdopen(fd, L"wb");
  if (file == nullptr) _close(fd);
  return file;
}

std::FILE *OpenInPlace(const std::filesystem::path &path) { return _wfopen(path.c_str(), L"wb"); }

// A Windows file has no mode bits of this kind, and its owner stays the
// one who makes it.
bool TakeModeAndOwner(std::FILE *, const std::filesystem::path &) { return true; }

} // namespace wqxcli
