// Discovery through the stand-in driver: a phone named N is present while
// the two listening sockets "N\10" and "N\11" exist in the device folder. Its
// device path is the folder, "/" and N. Phones are listed in byte order of N.
// Discovery only looks at the socket files; it never connects.
#include "platform/device_discovery.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace wqx {
namespace {

std::mutex &FolderLock() {
  static std::mutex lock;
  return lock;
}

std::string &Folder() {
  static std::string folder = "/tmp/wqxefs-devices";
  return folder;
}

bool IsSocket(const std::string &path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

struct CloseFolder {
  void operator()(DIR *dir) const { closedir(dir); }
};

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
    if (IsSocket(folder + "/" + file) && IsSocket(folder + "/" + name + "\\11")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace

std::optional<std::string> GetDevicePath(const InterfaceClass *cls, uint32_t index) {
  if (cls == nullptr) return std::nullopt;
  std::string folder;
  {
    std::lock_guard<std::mutex> hold(FolderLock());
    folder = Folder();
  }
  std::vector<std::string> names = PresentPhones(folder);
  if (index >= names.size()) return std::nullopt;
  return folder + "/" + names[index];
}

void SetDeviceFolder(const std::string &folder) {
  std::lock_guard<std::mutex> hold(FolderLock());
  Folder() = folder;
}

} // namespace wqx
