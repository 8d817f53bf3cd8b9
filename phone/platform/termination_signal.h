// The signals that end a program run from a terminal or a service manager
// (SIGINT and SIGTERM on POSIX systems; Ctrl-C and closing on Windows).
#pragma once

namespace wqx {

// Keeps the termination signals from interrupting the calling thread and
// every thread it starts afterwards, so that WaitForTerminationSignal takes
// them. Call at the start of main, before any thread starts. Never blocks.
void HoldTerminationSignals();

// Blocks until a termination signal arrives (held with
// HoldTerminationSignals first). Returns the signal's number. One thread.
int WaitForTerminationSignal();

} // namespace wqx
