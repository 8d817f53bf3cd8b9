// A word that stands where a subcommand belongs but names none, told with
// the closest subcommand, as shells and version control tools do.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace wqxcli {

// The subcommand of `names` closest to `word` by edits (a letter added,
// dropped or changed), when it is within two of them; else "".
std::string ClosestName(const std::string &word, const std::vector<std::string> &names);

// "unknown command "lss" (did you mean "ls"?)" when the first word of the
// arguments that is no option (nor -d's value) names no subcommand of
// `app`; else "".
std::string UnknownCommandText(CLI::App &app, int argc, const char *const *argv);

} // namespace wqxcli
