// The claim on a phone's name on POSIX systems: an exclusive flock on
// "N.lock" in the device folder, held from the phone's publication to its
// end. The file holds the full path of the folder the phone serves, so that a
// phone of the name started after a crash can clean up what the dead one left.
//
// Discovery lists a phone while its sockets exist and its lock is held, so a
// phone takes the lock only once its own sockets are in place: before, the
// sockets of a dead phone may still lie there. Meanwhile the start holds a
// flock on the device folder itself, which serializes the starts in the
// folder, so that no other phone of the name can start between the check that
// the old one is dead and the lock.
//
// Discovery probes the lock with a shared flock that it gives up at once; a
// phone's exclusive lock waits out such probes.
#include "phone/platform/phone_lock.h"

#include "platform/file_descriptor_posix.h"
#include "phone/platform/partial_files.h"
#include "phone/platform/phone_transport.h"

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

namespace wqx {
namespace {

// How often a phone tries again while probes hold its lock file (1 ms apart).
constexpr int kLockAttempts = 1000;

std::string SystemText(const std::string &what) { return what + ": " + std::strerror(errno); }

class PosixPhoneLock final : public PhoneLock {
public:
  PosixPhoneLock(FileDescriptor starting, FileDescriptor fd, std::string path)
      : starting_(std::move(starting)), fd_(std::move(fd)), path_(std::move(path)) {}
  // Removed while still held (or still claimed): a phone that starts now
  // makes a new file.
  ~PosixPhoneLock() override { ::unlink(path_.c_str()); }

  bool Hold(std::string *error) override;

private:
  FileDescriptor starting_; // the device folder, locked until Hold
  FileDescriptor fd_;
  std::string path_;
};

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

// Whether a live phone holds the open lock file: a shared lock is refused
// beside its exclusive one. Never blocks.
bool HeldByALivePhone(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return true;
  ::flock(fd, LOCK_UN);
  return false;
}

// Whether the open file is still the one at path: a phone that ends removes
// its lock file, perhaps between the open and the check of its lock.
bool StillAt(int fd, const std::string &path) {
  struct stat open, named;
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Opens the lock file at path (made when missing) that no live phone holds.
// Returns an invalid descriptor with *error when a live phone holds it.
FileDescriptor OpenUnheld(const std::string &path, const std::string &name, std::string *error) {
  for (;;) {
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.Valid()) {
      *error = SystemText("cannot open the lock file " + path);
      return fd;
    }
    if (HeldByALivePhone(fd.Get())) {
      *error = "a phone named \"" + name + "\" is already running (it holds " + path + ")";
      return FileDescriptor();
    }
    if (StillAt(fd.Get(), path)) return fd;
  }
}

// Takes the exclusive lock of the open file, waiting out the probes of
// discovery. Returns false with errno.
bool LockExclusively(int fd) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a probe holds the file for a moment
  }
  errno = EWOULDBLOCK;
  return false;
}

// The full path of a folder, or empty when it cannot be resolved.
std::string FullPath(const std::string &folder) {
  char *resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string path = resolved;
  std::free(resolved);
  return path;
}

// The start holds the device folder: a dead phone of the name is never
// served again, so its partial files go (and its sockets, which the new
// ones would replace anyway, so that discovery never finds them beside the
// new lock; anything else at their names is left for the publication to
// refuse).
void CleanUpAfterDeadPhone(int fd, const std::string &deviceFolder, const std::string &path,
                           const std::string &name) {
  for (const char *pipe : {"\\10", "\\11"}) {
    std::string socket = deviceFolder + "/" + name + pipe;
    struct stat info;
    if (::lstat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(socket.c_str());
  }
  std::string dead = ServedFolderIn(fd);
  if (!dead.empty() && !LivePhoneServes(deviceFolder, path, dead)) RemovePartialFiles(dead);
}

} // namespace

bool PosixPhoneLock::Hold(std::string *error) {
  if (!LockExclusively(fd_.Get())) {
    *error = SystemText("cannot lock " + path_);
    return false;
  }
  starting_.Reset(); // the next phone of the folder may start
  return true;
}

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
  FileDescriptor starting(::open(deviceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!starting.Valid() || ::flock(starting.Get(), LOCK_EX) != 0) {
    *error = SystemText("cannot lock the device folder " + deviceFolder);
    return nullptr;
  }
  std::string path = deviceFolder + "/" + name + kPhoneLockSuffix;
  FileDescriptor fd = OpenUnheld(path, name, error);
  if (!fd.Valid()) return nullptr;
  CleanUpAfterDeadPhone(fd.Get(), deviceFolder, path, name);
  std::string text = FullPath(root) + "\n";
  if (::ftruncate(fd.Get(), 0) != 0 || ::pwrite(fd.Get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    *error = SystemText("cannot write the lock file " + path);
    ::unlink(path.c_str());
    return nullptr;
  }
  return std::make_unique<PosixPhoneLock>(std::move(starting), std::move(fd), path);
}

} // namespace wqx
