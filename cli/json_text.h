// JSON text for names that come from the phone.
#pragma once

#include <string>

namespace wqxcli {

// The bytes as a quoted JSON string when they are valid UTF-8 (control
// characters escaped), else null: a name that is not text is never turned
// into other characters.
std::string JsonStringOrNull(const std::string &bytes);

// The bytes as a quoted string of lower-case hex digits, two a byte: the
// lossless form of any name.
std::string JsonHexString(const std::string &bytes);

} // namespace wqxcli
