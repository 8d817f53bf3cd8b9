// The subcommands of wqxefs. Each Add... function declares its subcommands
// on the application and appends what runs them.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace wqxcli {

struct GlobalOptions {
  std::string device;
};

struct Command {
  CLI::App *app;
  std::function<void()> run;
};
using Commands = std::vector<Command>;

// The phone to talk to: the device path given with -d, or else the only
// phone attached.
std::string DevicePath(const GlobalOptions &options);

void AddDevicesCommand(CLI::App &app, Commands &commands);
void AddInfoCommand(CLI::App &app, Commands &commands, const GlobalOptions &options);
void AddListCommand(CLI::App &app, Commands &commands, const GlobalOptions &options);
void AddGetCommand(CLI::App &app, Commands &commands, const GlobalOptions &options);
void AddPutCommand(CLI::App &app, Commands &commands, const GlobalOptions &options);
void AddFileCommands(CLI::App &app, Commands &commands, const GlobalOptions &options);
void AddPhoneCommands(CLI::App &app, Commands &commands, const GlobalOptions &options);
void AddStreamCommand(CLI::App &app, Commands &commands, const GlobalOptions &options);

} // namespace wqxcli
