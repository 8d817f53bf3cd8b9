// The subcommands of wqxefs. Each Add... function declares its subcommands
// on the application and appends what runs them.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace wqxcli {

struct GlobalOptions {
  std::string device; // -d: a device path or a phone's name
};

// Declares the global options on the application and on every subcommand,
// so that they may stand before or after the subcommand and each
// subcommand's help shows them. Call it after the subcommands are added.
void AddGlobalOptions(CLI::App &app, GlobalOptions &options);

struct Command {
  CLI::App *app;
  std::function<void()> run;
};
using Commands = std::vector<Command>;

// The phone to talk to: the one given with -d (or WQXEFS_DEVICE), by device
// path or name, or else the only phone attached.
std::string DevicePath(const GlobalOptions &options);

void AddDevicesCommand(CLI::App &app, Commands &commands);
void AddInfoCommand(CLI::App &app, Commands &commands, const GlobalOptions &options);
void AddListCommand(CLI::App &app, Commands &commands, const GlobalOptions &options);
void AddGetCommand(CLI::App &app, Commands &commands, const GlobalOptions &options);
void AddPutCommand(CLI::App &app, Commands &commands, const GlobalOptions &options);
void AddFileCommands(CLI::App &app, Commands &commands, const GlobalOptions &options);
void AddPhoneCommands(CLI::App &app, Commands &commands, const GlobalOptions &options);
void AddStreamCommand(CLI::App &app, Commands &commands, const GlobalOptions &options);
// Hidden: the remote paths that the shell's completion offers.
void AddCompleteCommand(CLI::App &app, Commands &commands, const GlobalOptions &options);

} // namespace wqxcli
