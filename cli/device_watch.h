// The phones that come and go while `devices --watch` looks, as lines with
// the time.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace wqxcli {

struct DeviceChange {
  enum Kind { kPresent, kAttached, kDetached } kind;
  std::string path;
};

// What changed from one look at the attached phones to the next: the
// phones gone first, then those that came, each in the order of its look.
std::vector<DeviceChange> DeviceChanges(const std::vector<std::string> &before, const std::vector<std::string> &after);

// "2026-12-23 19:40:00 attached /tmp/wqxefs-devices/p" in local time.
std::string ChangeLine(const DeviceChange &change, std::time_t when);

} // namespace wqxcli
