#include "cli/local_file.h"

namespace wqxcli {

// "x" makes fopen fail when the name exists, so the file never follows a
// file or link that someone else put there.
std::FILE *OpenNewFile(const std::filesystem::path &path) { return std::fopen(path.c_str(), "wbx"); }

} // namespace wqxcli
