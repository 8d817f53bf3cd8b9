// Ctrl-C (and a termination request) while a long operation runs. The
// handler only raises a flag; the operation looks at the flag from a safe
// place and winds down by itself.
#pragma once

namespace wqxcli {

// While an InterruptScope lives, Ctrl-C raises the flag instead of ending
// the program. One scope at a time. On POSIX systems a blocking read of a
// standard stream returns early when the signal arrives.
class InterruptScope {
public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope &) = delete;
  InterruptScope &operator=(const InterruptScope &) = delete;
};

// Whether Ctrl-C was pressed since the current scope began. Any thread may
// call it.
bool Interrupted();

// Raises the flag. Safe inside a signal handler.
void NoteInterrupt();

// Lowers the flag; the scope does this when it begins.
void ClearInterrupt();

} // namespace wqxcli
