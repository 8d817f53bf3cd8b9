// wqxefs mount: the phone's files as a folder of this computer (Linux, FUSE 3).
#pragma once

#include "cli/commands.h"

namespace wqxmount {

void AddMountCommand(CLI::App &app, wqxcli::Commands &commands, const wqxcli::GlobalOptions &options);

} // namespace wqxmount
