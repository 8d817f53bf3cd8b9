#include "mount/phone_paths.h"

#include "wqxefs.h"

namespace wqxmount {
namespace {

constexpr size_t kRecordRoom = sizeof(FileEntry{}.name);

} // namespace

std::string ParentOf(const std::string &path) {
  size_t cut = path.rfind('/');
  if (cut == std::string::npos || cut == 0) return "/";
  return path.substr(0, cut);
}

std::string NameOf(const std::string &path) {
  size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Join(const std::string &folder, const std::string &name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The phone names a listing's records "folder/name", so an entry of the top
// folder "/" is listed as "//name", one byte longer than its path.
bool FitsPhone(const std::string &path) {
  if (path.size() > kRecordRoom) return false;
  std::string folder = ParentOf(path);
  return folder.size() + 1 + NameOf(path).size() <= kRecordRoom;
}

bool IsWithin(const std::string &path, const std::string &folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string Moved(const std::string &path, const std::string &from, const std::string &to) {
  return to + path.substr(from.size());
}

} // namespace wqxmount
