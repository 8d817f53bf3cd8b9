/*
 * Copies the library's table of attached phones into a list of paths, then settles on one path or
 * throws a CliFailure that tells the user what to type. The choosing functions work on the list
 * handed to them and do not ask the library again, so one look from AttachedPhones serves the
 * whole decision.
 */
#include "cli/device_choice.h"

#include "cli/cli_failure.h"
#include "cli/remote_path.h"
#include "wqxefs.h"

#include <algorithm>
#include <cstring>

namespace wqxcli {
namespace {

std::string NamesOf(const std::vector<std::string> &found) {
  std::string names;
  for (const std::string &path : found) names += " " + PhoneName(path);
  return names;
}

} // namespace

std::vector<std::string> AttachedPhones() {
  uint32_t count = 0;
  const char *table = WQXEFS_GetConnectionString(&count);
  std::vector<std::string> paths;
  if (table == nullptr) return paths;
  // The second bound keeps the walk inside the table should the count exceed its slots.
  for (uint32_t slot = 0; slot < count && slot < WQXEFS_CONNECTION_SLOTS; ++slot) {
    const char *path = table + slot * WQXEFS_CONNECTION_SLOT_SIZE;
    // A path that fills its slot has no terminating zero; strnlen then stops at the slot's end
    // instead of running on.
    paths.emplace_back(path, strnlen(path, WQXEFS_CONNECTION_SLOT_SIZE));
  }
  return paths;
}

std::string ChooseDevice(const std::vector<std::string> &found) {
  if (found.size() == 1) return found.front();
  if (found.empty()) throw CliFailure("no phone attached; attach one or name it with -d NAME or -d PATH");
  std::string line = std::to_string(found.size()) + " phones attached; choose one with -d NAME or -d PATH:";
  for (const std::string &path : found) line += " " + path;
  throw CliFailure(line);
}

std::string PhoneName(const std::string &devicePath) { return LastPart(devicePath); }

bool IsDevicePath(const std::string &given) { return std::any_of(given.begin(), given.end(), IsSeparator); }

std::string FindPhoneNamed(const std::string &name, const std::vector<std::string> &found) {
  // The first match wins: of /a/p and /b/p, both named p, the earlier in the list is taken.
  auto named = std::find_if(found.begin(), found.end(), [&name](const std::string &path) { return PhoneName(path) == name; });
  if (named != found.end()) return *named;
  std::string line = "no phone named \"" + name + "\" is attached";
  throw CliFailure(found.empty() ? line : line + " (attached:" + NamesOf(found) + ")");
}

} // namespace wqxcli
