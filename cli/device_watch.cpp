/*
 * Compares two lists of device paths and puts a single change into words. Nothing is remembered
 * between calls, so the caller keeps the earlier list; kPresent does not come out of the
 * comparison and is for callers to set.
 */
#include "cli/device_watch.h"

#include <algorithm>

namespace wqxcli {
namespace {

bool Holds(const std::vector<std::string> &paths, const std::string &path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

const char *KindText(DeviceChange::Kind kind) {
  switch (kind) {
  case DeviceChange::kPresent: return "present";
  case DeviceChange::kAttached: return "attached";
  case DeviceChange::kDetached: return "detached";
  }
  return "";
}

} // namespace

// From {a, b} to {b, c} this gives detached a, then attached c; b yields nothing.
std::vector<DeviceChange> DeviceChanges(const std::vector<std::string> &before, const std::vector<std::string> &after) {
  std::vector<DeviceChange> changes;
  for (const std::string &path : before) {
    if (!Holds(after, path)) changes.push_back({DeviceChange::kDetached, path});
  }
  for (const std::string &path : after) {
    if (!Holds(before, path)) changes.push_back({DeviceChange::kAttached, path});
  }
  return changes;
}

std::string ChangeLine(const DeviceChange &change, std::time_t when) {
  // Stays empty when localtime returns null; the line then starts with a space.
  char stamp[32] = "";
  if (const std::tm *local = std::localtime(&when)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", local);
  return std::string(stamp) + " " + KindText(change.kind) + " " + change.path;
}

} // namespace wqxcli
