// The main of the test executables of the Windows leg: GoogleTest's own,
// followed by a wait until every thread of the process has begun to run.
//
// Wine ends a process badly when one of its threads has been created but is
// still starting up (a segmentation fault of Wine's own, after the last
// test passed). GoogleTest on Windows starts such a thread right before
// many a test process ends: the first SCOPED_TRACE, skip or failure on a
// thread starts a thread that waits for that thread's end to free its
// thread-local records, and a short test ends a millisecond later.
//
// A thread has begun to run once the loader has called it in (the
// thread-attach callback below, which runs on the new thread after the
// system has set it up). main waits until the threads that the system
// lists for the process are no more than those that began and did not end.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>

namespace {

// The threads that have begun to run and not ended yet, main's included.
std::atomic<long> g_running{1};

void NTAPI OnThread(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) g_running.fetch_add(1);
  if (reason == DLL_THREAD_DETACH) g_running.fetch_sub(1);
}

// The loader's thread callbacks of an executable: the runtime's table runs
// from .CRT$XLA to .CRT$XLZ.
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK g_onThread = OnThread;

// The threads the system lists for this process, or -1.
long ListedThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  long count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  CloseHandle(snapshot);
  return count;
}

// Waits until no thread of the process is still starting up, at most
// timeoutMs.
void WaitForStartingThreads(DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    const long listed = ListedThreads();
    if (listed < 0 || listed <= g_running.load() || GetTickCount64() >= end) return;
    Sleep(1);
  }
}

} // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  WaitForStartingThreads(10000);
  return result;
}
