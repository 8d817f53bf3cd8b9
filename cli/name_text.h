// Names from the phone shown on a terminal or in a line of text: nothing in
// a name can move the cursor, start an escape sequence or end the line.
#pragma once

#include <string>

namespace wqxcli {

// The name with "\" doubled, the control characters "\n", "\r" and "\t" as
// such, and every other control byte (C0, DEL, the C1 range) and every byte
// that is not valid UTF-8 as "\xNN". Valid UTF-8 text passes through.
std::string EscapedName(const std::string &bytes);

} // namespace wqxcli
