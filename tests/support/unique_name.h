// Names that no other test, in this process or another, uses at the same
// time: for phones published where names are global (Windows named pipes).
#pragma once

#include <string>

namespace wqxtest {

// prefix, then a random part and a serial number of this process.
std::string UniqueName(const std::string &prefix);

} // namespace wqxtest
