// The partial files the phone writes a file into (".wqxefs-partial-" and a
// suffix, beside the target) until the file is complete.
#pragma once

#include <string>

namespace wqx {

// Removes every partial file in the folder at root and the folders below it,
// never following a link (folders deeper than 128 levels are left alone).
// For the files a phone that died left behind: nobody may be writing them.
// Blocks for the file system; any thread. POSIX systems only.
void RemovePartialFiles(const std::string &root);

} // namespace wqx
