// wqxefs: manages the files of a phone attached by USB from the command
// line, through the library's exports.
#include "cli/cli_failure.h"
#include "cli/command_suggestion.h"
#include "cli/commands.h"
#ifdef WQXEFS_MOUNT
#include "mount/command_mount.h"
#endif
#include "ui/command_ui.h"

#include <cstdio>

namespace {

constexpr const char *kFooter =
    "Exit codes: 0 success, 1 failure (one line on standard error says why), 2 bad arguments,\n"
    "130 stopped with Ctrl-C.";

} // namespace

int main(int argc, char **argv) {
  using namespace wqxcli;
  CLI::App app{"Manages the files of a phone attached by USB.", "wqxefs"};
  app.footer(kFooter);
  app.require_subcommand(1);
  // Paths on the phone start with "/"; on Windows CLI11 would take "/src"
  // for an option. Set before the subcommands, which inherit it.
  app.allow_windows_style_options(false);
  // Global options may also follow the subcommand.
  app.fallthrough();
  GlobalOptions options;
  app.set_version_flag("--version", std::string("wqxefs ") + WQXEFS_VERSION);

  Commands commands;
  AddDevicesCommand(app, commands);
  AddInfoCommand(app, commands, options);
  AddListCommand(app, commands, options);
  AddGetCommand(app, commands, options);
  AddPutCommand(app, commands, options);
  AddFileCommands(app, commands, options);
  AddPhoneCommands(app, commands, options);
  AddStreamCommand(app, commands, options);
  AddCompleteCommand(app, commands, options);
#ifdef WQXEFS_MOUNT
  wqxmount::AddMountCommand(app, commands, options);
#endif
  wqxui::AddUiCommand(app, commands, options);
  AddGlobalOptions(app, options);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(error);
    std::string unknown = UnknownCommandText(app, argc, argv);
    std::fprintf(stderr, "wqxefs: %s (see wqxefs --help)\n", unknown.empty() ? error.what() : unknown.c_str());
    return kExitUsage;
  }
  try {
    for (const Command &command : commands) {
      if (command.app->parsed()) command.run();
    }
  } catch (const CliFailure &failure) {
    std::fprintf(stderr, "wqxefs: %s\n", failure.what());
    return failure.ExitCode();
  } catch (const std::exception &failure) {
    std::fprintf(stderr, "wqxefs: %s\n", failure.what());
    return kExitFailed;
  }
  return kExitOk;
}
