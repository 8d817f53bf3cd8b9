// Discovery through the stand-in driver: a phone named N is present while
// the two sockets "N\10" and "N\11" exist in the device folder and a live
// emulator holds the lock of "N.lock" beside them. Its device path is the
// folder, "/" and N. Phones are listed in byte order of N. Discovery only
// looks at the files; it never connects, since a connection is a session.
#include "platform/device_discovery.h"

#include "base/mutex.h"
#include "platform/file_descriptor_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace wqx {
namespace {

// Where discovery looks; tests point it elsewhere.
struct TFolderState {
  Mutex lock;
  std::string folder GUARDED_BY(lock) = "/tmp/wqxefs-devices";
};

TFolderState &State() {
  static TFolderState state;
  return state;
}

bool IsSocket(const std::string &path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

struct CloseFolder {
  void operator()(DIR *dir) const { closedir(dir); }
};

// Whether a live phone holds the lock file at path. A phone holds its lock
// exclusively, so a shared lock is refused while it lives; a probe that gets
// one gives it up at once with the file. Never blocks, creates or connects.
bool LockHeld(const std::string &path) {
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  return fd.Valid() && flock(fd.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// The names of the present phones, in byte order. The folder is closed also
// when a name cannot be stored.
std::vector<std::string> PresentPhones(const std::string &folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, CloseFolder> dir(opendir(folder.c_str()));
  if (dir == nullptr) return names;
  const std::string suffix = "\\10";
  while (dirent *entry = readdir(dir.get())) {
    std::string file = entry->d_name;
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::string name = file.substr(0, file.size() - suffix.size());
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) continue;
    if (IsSocket(folder + "/" + file) && IsSocket(folder + "/" + name + "\\11") &&
        LockHeld(folder + "/" + name + kPhoneLockSuffix))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

std::optional<std::string> GetDevicePath(const InterfaceClass *cls, uint32_t index) {
  if (cls == nullptr) return std::nullopt;
  TFolderState &state = State();
  std::string folder;
  {
    MutexLock hold(state.lock);
    folder = state.folder;
  }
  std::vector<std::string> names = PresentPhones(folder);
  if (index >= names.size()) return std::nullopt;
  return folder + "/" + names[index];
}

void SetDeviceFolder(const std::string &folder) {
  TFolderState &state = State();
  MutexLock hold(state.lock);
  state.folder = folder;
}

} // namespace wqx
