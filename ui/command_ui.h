// wqxefs ui: the phone's files in the browser.
#pragma once

#include "cli/commands.h"

namespace wqxui {

void AddUiCommand(CLI::App &app, wqxcli::Commands &commands, const wqxcli::GlobalOptions &options);

} // namespace wqxui
