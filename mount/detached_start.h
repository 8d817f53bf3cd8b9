// --daemon: the mount runs in a child process that leaves the terminal and
// the session; the command waits for the child's ready line (or its one
// line of failure), prints it and returns.
#pragma once

#include <functional>
#include <string>

namespace wqxmount {

// Tells the waiting command that the mount is ready, with the line to print.
using ReadyNote = std::function<void(const std::string &line)>;

// Runs `mount` in the child, which exits with its result; returns in the
// parent once the child is ready, or throws CliFailure with the child's
// failure. Call it before any thread is started.
void StartDetached(const std::function<int(const ReadyNote &ready)> &mount);

} // namespace wqxmount
