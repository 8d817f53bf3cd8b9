#include "mount/local_copy.h"

#include "cli/cli_failure.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace wqxmount {
namespace {

std::string DefaultParent() {
  const char *tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/var/tmp";
}

} // namespace

LocalFolder::LocalFolder(const std::string &under) {
  std::string pattern = (under.empty() ? DefaultParent() : under) + "/wqxefs-mount-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    throw wqxcli::CliFailure("cannot make a cache folder " + pattern + ": " + std::strerror(errno));
  }
  path_ = name.data();
}

LocalFolder::~LocalFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

LocalCopy::LocalCopy(const LocalFolder &folder) {
  std::string pattern = folder.Path() + "/file-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = wqx::FileDescriptor(::mkostemp(name.data(), O_CLOEXEC));
  if (fd_.Valid()) path_ = name.data();
}

LocalCopy::~LocalCopy() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

int LocalCopy::Write(const char *data, size_t length, uint64_t offset) const {
  size_t done = 0;
  while (done < length) {
    ssize_t put = ::pwrite(fd_.Get(), data + done, length - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return -errno;
    done += static_cast<size_t>(put);
  }
  return 0;
}

int LocalCopy::Truncate(uint64_t size) const {
  return ::ftruncate(fd_.Get(), static_cast<off_t>(size)) == 0 ? 0 : -errno;
}

} // namespace wqxmount
