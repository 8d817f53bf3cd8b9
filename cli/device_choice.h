// Which phone a command talks to: the one named with -d (by its device path
// or its name), or else the only phone attached.
#pragma once

#include <string>
#include <vector>

namespace wqxcli {

// The device paths of the phones attached now, in the library's order.
std::vector<std::string> AttachedPhones();

// The only path in `found`; throws CliFailure naming what was found when
// there is none or more than one.
std::string ChooseDevice(const std::vector<std::string> &found);

// A phone's name is the last part of its device path.
std::string PhoneName(const std::string &devicePath);

// What -d names: a text holding a separator is a device path, used as it
// stands; any other is a phone's name.
bool IsDevicePath(const std::string &given);

// The device path in `found` of the phone named `name`. Throws CliFailure
// when no phone of that name is attached.
std::string FindPhoneNamed(const std::string &name, const std::vector<std::string> &found);

} // namespace wqxcli
