// The claim on a phone's name on POSIX systems: an exclusive flock on
// "N.lock" in the device folder, held from the phone's start to its end. The
// file holds the full path of the folder the phone serves, so that a phone of
// the name started after a crash can clean up what the dead one left.
//
// Discovery probes the lock with a shared flock that it gives up at once; a
// phone that starts meanwhile finds its exclusive lock refused, sees that a
// shared one is still to be had (only probes hold the file), and tries again.
#include "platform/phone_lock.h"

#include "platform/file_descriptor_posix.h"
#include "platform/partial_files.h"
#include "platform/phone_transport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace wqx {
namespace {

// How often a phone tries again while probes hold its lock file (1 ms apart).
constexpr int kLockAttempts = 1000;

std::string SystemText(const std::string &what) { return what + ": " + std::strerror(errno); }

class PosixPhoneLock final : public PhoneLock {
public:
  PosixPhoneLock(FileDescriptor fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  // Removed while still held: a phone that starts now opens a new file.
  ~PosixPhoneLock() override { ::unlink(path_.c_str()); }

private:
  FileDescriptor fd_;
  std::string path_;
};

// Whether the open file is still the one at path (its owner may have removed
// it between the open and the lock).
bool StillAt(int fd, const std::string &path) {
  struct stat open, named;
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// The text of an open lock file: the served folder of the phone that wrote
// it, or empty.
std::string ServedFolderIn(int fd) {
  char text[PATH_MAX + 1];
  ssize_t got = ::pread(fd, text, PATH_MAX, 0);
  if (got <= 0) return "";
  std::string folder(text, static_cast<size_t>(got));
  size_t end = folder.find('\n');
  return end == std::string::npos ? "" : folder.substr(0, end);
}

// Whether one folder lies in the other (or is it).
bool Overlap(const std::string &a, const std::string &b) {
  auto within = [](const std::string &inner, const std::string &outer) {
    return inner == outer || outer == "/" || inner.compare(0, outer.size() + 1, outer + "/") == 0;
  };
  return within(a, b) || within(b, a);
}

// Whether a live phone in the device folder, other than the lock at self,
// serves a folder overlapping folder (or one whose folder cannot be told).
bool LivePhoneServes(const std::string &deviceFolder, const std::string &self, const std::string &folder) {
  DIR *dir = ::opendir(deviceFolder.c_str());
  if (dir == nullptr) return true;
  const std::string suffix = kPhoneLockSuffix;
  bool found = false;
  while (dirent *entry = ::readdir(dir)) {
    std::string file = entry->d_name, path = deviceFolder + "/" + file;
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        path == self)
      continue;
    FileDescriptor other(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!other.Valid() || ::flock(other.Get(), LOCK_SH | LOCK_NB) == 0) continue; // no lock file, or dead
    std::string served = ServedFolderIn(other.Get());
    if (served.empty() || Overlap(served, folder)) found = true;
  }
  ::closedir(dir);
  return found;
}

// Takes the exclusive lock of the file at path. Returns the open file, or an
// invalid one with *error.
FileDescriptor TakeLock(const std::string &path, const std::string &name, std::string *error) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.Valid()) {
      *error = SystemText("cannot open the lock file " + path);
      return FileDescriptor();
    }
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
      if (StillAt(fd.Get(), path)) return fd;
      continue; // its phone removed it as it ended: open the new one
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *error = SystemText("cannot lock " + path);
      return FileDescriptor();
    }
    if (::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0) {
      *error = "a phone named \"" + name + "\" is already running (it holds " + path + ")";
      return FileDescriptor();
    }
    ::flock(fd.Get(), LOCK_UN);
    std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a probe holds the file for a moment
  }
  *error = "the lock file " + path + " stays busy";
  return FileDescriptor();
}

// The full path of a folder, or empty when it cannot be resolved.
std::string FullPath(const std::string &folder) {
  char *resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string path = resolved;
  std::free(resolved);
  return path;
}

// With the lock held: what a dead phone of the name left in the folder it
// served goes, and the file names this phone's folder instead.
bool TakeOver(int fd, const std::string &deviceFolder, const std::string &path, const std::string &root,
              std::string *error) {
  std::string dead = ServedFolderIn(fd);
  if (!dead.empty() && !LivePhoneServes(deviceFolder, path, dead)) RemovePartialFiles(dead);
  std::string text = FullPath(root) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    *error = SystemText("cannot write the lock file " + path);
    return false;
  }
  return true;
}

} // namespace

std::unique_ptr<PhoneLock> LockPhoneName(const std::string &deviceFolder, const std::string &name,
                                         const std::string &root, std::string *error) {
  if (!ValidPhoneName(name)) {
    *error = BadPhoneNameText(name);
    return nullptr;
  }
  if (::mkdir(deviceFolder.c_str(), 0777) != 0 && errno != EEXIST) {
    *error = SystemText("cannot make the device folder " + deviceFolder);
    return nullptr;
  }
  std::string path = deviceFolder + "/" + name + kPhoneLockSuffix;
  FileDescriptor fd = TakeLock(path, name, error);
  if (!fd.Valid()) return nullptr;
  if (!TakeOver(fd.Get(), deviceFolder, path, root, error)) {
    ::unlink(path.c_str());
    return nullptr;
  }
  return std::make_unique<PosixPhoneLock>(std::move(fd), path);
}

} // namespace wqx
