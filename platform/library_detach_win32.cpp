// The DLL's entry point. The C runtime calls it at DLL_PROCESS_DETACH before
// it destroys the library's static objects. With lpReserved not null the
// process is ending (ExitProcess): the system has already ended the other
// threads. With lpReserved null (FreeLibrary) the threads still run and the
// objects are destroyed as usual, under the loader lock (see
// library_thread_win32.cpp for how the receive thread ends then).
#include "platform/process_exit.h"

#include <windows.h>

#include <atomic>

namespace wqx {
namespace {
std::atomic<bool> g_processEnding{false};
} // namespace

bool ProcessEnding() { return g_processEnding.load(); }

} // namespace wqx

// Records how the library leaves the process; always TRUE. Called by the
// system (through the C runtime) with the loader lock held.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved != nullptr) wqx::g_processEnding.store(true);
  return TRUE;
}
