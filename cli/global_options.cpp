// The options that every command takes.
#include "cli/commands.h"

namespace wqxcli {
namespace {

constexpr const char *kDeviceHelp =
    "the phone: its name or its device path (default: $WQXEFS_DEVICE, else the only phone attached)";

} // namespace

void AddGlobalOptions(CLI::App &app, GlobalOptions &options) {
  app.add_option("-d,--device", options.device, kDeviceHelp)->option_text("NAME|PATH");
  // The empty filter returns every subcommand, parsed or not. Those added after this call would
  // lack the option, so it must run last; all copies write to the same options.device.
  for (CLI::App *sub : app.get_subcommands({})) {
    sub->add_option("-d,--device", options.device, kDeviceHelp)->option_text("NAME|PATH")->group("Global options");
    sub->footer(app.get_footer());
  }
}

} // namespace wqxcli
