// Opens the user's default browser at an address.
#pragma once

#include <string>

namespace wqxui {

// Asks the system to open `url` in the default browser and returns at once.
// False when no browser could be started. The address is passed as one
// argument, never through a shell.
bool OpenBrowser(const std::string &url);

} // namespace wqxui
