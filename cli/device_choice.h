// Which phone a command talks to: the one named with -d, or else the only
// phone attached.
#pragma once

#include <string>
#include <vector>

namespace wqxcli {

// The device paths of the phones attached now, in the library's order.
std::vector<std::string> AttachedPhones();

// The only path in `found`; throws CliFailure naming what was found when
// there is none or more than one.
std::string ChooseDevice(const std::vector<std::string> &found);

} // namespace wqxcli
