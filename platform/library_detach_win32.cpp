// The DLL's entry point. The C runtime calls it at DLL_PROCESS_DETACH before
// it destroys the library's static objects, with the loader lock held. With
// lpReserved null (FreeLibrary) the other threads still run; with lpReserved
// not null the process is ending (ExitProcess) and the system has already
// ended them. Where the library is linked into a program instead, nothing
// calls it: the program's exit destroys the objects before the process ends,
// with its threads still running and no loader lock held.
#include "platform/library_detach.h"

#include <windows.h>

#include <atomic>

namespace wqx {
namespace {
std::atomic<bool> g_detaching{false};
std::atomic<bool> g_processEnding{false};
} // namespace

bool LibraryDetaching() { return g_detaching.load(); }

bool ProcessEnding() { return g_processEnding.load(); }

} // namespace wqx

// Records how the library leaves the process; always TRUE. Called by the
// system, through the C runtime, with the loader lock held.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason != DLL_PROCESS_DETACH) return TRUE;
  if (reserved != nullptr) wqx::g_processEnding.store(true);
  wqx::g_detaching.store(true);
  return TRUE;
}
