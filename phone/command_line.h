// The command line of wqxefs-phone.
#pragma once

#include "phone/phone_options.h"

namespace wqx::phone {

struct CommandLine {
  PhoneOptions options;
  bool verbose = false; // one line per event on standard error
};

// Parses the arguments into *line. Returns -1 to go on, or the exit code to
// end with: 0 after --help, 2 after a usage error, whose message has been
// printed.
int ParseCommandLine(int argc, const char *const *argv, CommandLine *line);

} // namespace wqx::phone
