// devices: the device paths of the phones attached, one a line.
#include "cli/commands.h"

#include "cli/device_choice.h"

#include <cstdio>

namespace wqxcli {

std::string DevicePath(const GlobalOptions &options) {
  if (!options.device.empty()) return options.device;
  return ChooseDevice(AttachedPhones());
}

void AddDevicesCommand(CLI::App &app, Commands &commands) {
  CLI::App *sub = app.add_subcommand("devices", "List the device paths of the phones attached");
  commands.push_back({sub, [] {
                        std::vector<std::string> found = AttachedPhones();
                        if (found.empty()) std::fprintf(stderr, "no phone attached\n");
                        for (const std::string &path : found) std::printf("%s\n", path.c_str());
                      }});
}

} // namespace wqxcli
