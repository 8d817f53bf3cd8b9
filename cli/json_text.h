// JSON text for names that come from the phone.
#pragma once

#include <string>

namespace wqxcli {

// The bytes as a quoted JSON string. Valid UTF-8 passes through; any other
// byte is taken as a Latin-1 character, so the result is always valid JSON.
std::string JsonString(const std::string &bytes);

} // namespace wqxcli
