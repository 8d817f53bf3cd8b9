#include "cli/interrupt.h"

#include <windows.h>

namespace wqxcli {
namespace {

// Runs on a thread that the system starts for the console event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  NoteInterrupt();
  return TRUE;
}

} // namespace

// A console read that Ctrl-C breaks off returns with nothing read; the
// reader then finds the flag raised.
InterruptScope::InterruptScope() {
  ClearInterrupt();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptScope::~InterruptScope() { SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

} // namespace wqxcli
