#include "cli/device_choice.h"

#include "cli/cli_failure.h"
#include "wqxefs.h"

#include <cstring>

namespace wqxcli {

std::vector<std::string> AttachedPhones() {
  uint32_t count = 0;
  const char *table = WQXEFS_GetConnectionString(&count);
  std::vector<std::string> paths;
  if (table == nullptr) return paths;
  for (uint32_t slot = 0; slot < count && slot < WQXEFS_CONNECTION_SLOTS; ++slot) {
    const char *path = table + slot * WQXEFS_CONNECTION_SLOT_SIZE;
    paths.emplace_back(path, strnlen(path, WQXEFS_CONNECTION_SLOT_SIZE));
  }
  return paths;
}

std::string ChooseDevice(const std::vector<std::string> &found) {
  if (found.size() == 1) return found.front();
  if (found.empty()) throw CliFailure("no phone attached; attach one or name its device path with -d PATH");
  std::string line = std::to_string(found.size()) + " phones attached; choose one with -d PATH:";
  for (const std::string &path : found) line += " " + path;
  throw CliFailure(line);
}

} // namespace wqxcli
