// The termination signals on Windows: the console's control events (Ctrl-C,
// Ctrl-Break, the console closing, log-off, shut-down), taken by a handler
// that only sets an event; the waiting thread does the rest.
#include "phone/platform/termination_signal.h"

#include <windows.h>

#include <csignal>

namespace wqx {
namespace {

HANDLE TerminationEvent() {
  static HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return event;
}

// The event that arrived, as the signal number a POSIX program would see.
volatile LONG g_signal = 0;

// Runs on a thread of the system's. Returns TRUE: the program ends itself
// once the waiting thread has stopped the phone.
BOOL WINAPI TakeControlEvent(DWORD kind) {
  InterlockedExchange(&g_signal, kind == CTRL_C_EVENT ? SIGINT : SIGTERM);
  SetEvent(TerminationEvent());
  if (kind == CTRL_CLOSE_EVENT || kind == CTRL_LOGOFF_EVENT || kind == CTRL_SHUTDOWN_EVENT)
    Sleep(INFINITE); // the system ends the process when it is done; meanwhile main cleans up
  return TRUE;
}

} // namespace

void HoldTerminationSignals() {
  TerminationEvent();
  SetConsoleCtrlHandler(TakeControlEvent, TRUE);
}

int WaitForTerminationSignal() {
  WaitForSingleObject(TerminationEvent(), INFINITE);
  return static_cast<int>(InterlockedCompareExchange(&g_signal, 0, 0));
}

} // namespace wqx
