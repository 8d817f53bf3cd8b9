// Paths as the host names them, taken apart into the parts below the served
// folder. This is where a path that would leave the folder is refused.
#pragma once

#include "phone/platform/served_folder.h"

#include <optional>
#include <string_view>

namespace wqx::phone {

// Splits text at "/" and "\", drops empty and "." parts, and lets ".." take
// back the part before it. A leading separator names the phone's top folder,
// the served folder itself: "/", "." and "" have no parts, "/a/b" is "a/b".
// Refused (none): a ".." above the top, a part holding ":" (a drive or
// stream name).
std::optional<PathParts> ParsePhonePath(std::string_view text);

} // namespace wqx::phone
