// The library leaving a process while a phone is open: the receive thread
// reads, its read pending.
//
// - FreeLibrary: the one client object is destroyed under the loader lock.
//   The receive thread is stopped, and its end must not wait for that lock,
//   nor run code of the library once it is gone. Afterwards the phone serves
//   a new host: the old connection was closed.
// - Process exit: the system has ended the receive thread before the detach;
//   nothing may wait for it. The test runs a host process of its own
//   (wine_exit_helper) and sees it end.
//
// The DLL is loaded and freed by hand here, as a host that unloads it does.
#include "tests/wine/phone_process.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

constexpr DWORD kBoundMs = 10000;

using OpenFn = uint8_t(__stdcall *)(const char *);
using NoArgumentFn = uint8_t(__stdcall *)();

// wqxefs.dll loaded by hand, with the few exports these tests call.
class LoadedLibrary {
public:
  LoadedLibrary() : module_(LoadLibraryA("wqxefs.dll")) {
    open = reinterpret_cast<OpenFn>(Export("WQXEFS_Open"));
    isOpen = reinterpret_cast<NoArgumentFn>(Export("WQXEFS_IsOpen"));
    close = reinterpret_cast<NoArgumentFn>(Export("WQXEFS_Close"));
  }
  ~LoadedLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  LoadedLibrary(const LoadedLibrary &) = delete;
  LoadedLibrary &operator=(const LoadedLibrary &) = delete;

  bool Loaded() const { return module_ != nullptr && open != nullptr && isOpen != nullptr && close != nullptr; }

  // FreeLibrary on a thread of its own, so that a hang fails the test
  // instead of holding it. True when it returned, and returned success. The
  // library is not freed again either way.
  bool FreeWithinBound() {
    HANDLE unload = CreateThread(nullptr, 0, Unload, module_, 0, nullptr);
    if (unload == nullptr) return false;
    module_ = nullptr;
    const bool ended = WaitForSingleObject(unload, kBoundMs) == WAIT_OBJECT_0;
    DWORD code = 1;
    GetExitCodeThread(unload, &code);
    CloseHandle(unload);
    return ended && code == 0;
  }

  OpenFn open = nullptr;
  NoArgumentFn isOpen = nullptr;
  NoArgumentFn close = nullptr;

private:
  static DWORD WINAPI Unload(void *module) { return FreeLibrary(static_cast<HMODULE>(module)) ? 0 : 1; }
  void *Export(const char *name) {
    return module_ == nullptr ? nullptr : reinterpret_cast<void *>(GetProcAddress(module_, name));
  }

  HMODULE module_;
};

// The threads of this process now.
int ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

// Waits, bounded, until the process has this many threads again: the
// receive threads have ended, none is left parked or running.
bool ThreadsEndTo(int count) {
  for (DWORD waited = 0; waited < kBoundMs; waited += 10) {
    if (ThreadCount() == count) return true;
    Sleep(10);
  }
  return false;
}

// Loads the library again and opens the phone: works only when the phone's
// earlier connection was closed (it serves one host at a time).
void ExpectTheLibraryServesAgain(const wqxtest::PhoneProcess &phone) {
  LoadedLibrary library;
  ASSERT_TRUE(library.Loaded());
  EXPECT_TRUE(library.open(phone.DevicePath().c_str()));
  EXPECT_TRUE(library.close());
  EXPECT_TRUE(library.FreeWithinBound());
}

// After each unload the receive thread ends, after it has left the library.
TEST(WineUnload, FreeLibraryWhileAPhoneIsOpenReturns) {
  wqxtest::PhoneProcess phone;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    const int threads = ThreadCount();
    ASSERT_GT(threads, 0);
    ASSERT_TRUE(library.open(phone.DevicePath().c_str()));
    ASSERT_TRUE(library.isOpen());
    ASSERT_TRUE(library.FreeWithinBound()) << "FreeLibrary hangs";
    EXPECT_TRUE(ThreadsEndTo(threads)) << ThreadCount() << " threads, " << threads << " before the open";
  }
  ExpectTheLibraryServesAgain(phone);
}

// A Close joins the receive thread the same way, without waiting for its
// end: it ends soon after, also when the library stays loaded.
TEST(WineUnload, TheReceiveThreadEndsAfterClose) {
  wqxtest::PhoneProcess phone;
  LoadedLibrary library;
  ASSERT_TRUE(library.Loaded());
  const int threads = ThreadCount();
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(library.open(phone.DevicePath().c_str()));
    EXPECT_TRUE(library.close());
    EXPECT_TRUE(ThreadsEndTo(threads)) << "round " << round;
  }
}

// The receive thread ended on its own when the phone went (its read failed);
// nothing joined it before the unload. Many rounds: a thread that ran code
// of the library after the unload would crash the test, but not every time.
TEST(WineUnload, FreeLibraryAfterTheReceiveThreadEndedOnItsOwnReturns) {
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    wqxtest::PhoneProcess gone;
    LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    const int threads = ThreadCount();
    ASSERT_TRUE(library.open(gone.DevicePath().c_str()));
    gone.Kill();
    for (DWORD waited = 0; library.isOpen() && waited < kBoundMs; waited += 10) Sleep(10);
    ASSERT_FALSE(library.isOpen());
    ASSERT_TRUE(library.FreeWithinBound()) << "FreeLibrary hangs";
    EXPECT_TRUE(ThreadsEndTo(threads)) << ThreadCount() << " threads, " << threads << " before the open";
  }
}

// Runs wine_exit_helper with these arguments: its exit code, or -1 when it
// did not end within the bound (it is ended then).
long RunExitHelper(const std::string &arguments) {
  std::string command = "\"" + wqxtest::BuiltProgram(WQXEFS_EXIT_HELPER_EXE) + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -2;
  long result = -1;
  if (WaitForSingleObject(process.hProcess, kBoundMs) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result = static_cast<long>(code);
  } else {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, kBoundMs);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

TEST(WineUnload, AProcessEndsWithAPhoneOpen) {
  wqxtest::PhoneProcess phone;
  EXPECT_EQ(RunExitHelper(phone.DevicePath() + " open"), 0) << "-1: the process did not end";
  ExpectTheLibraryServesAgain(phone);
}

TEST(WineUnload, AProcessEndsInTheMiddleOfARead) {
  wqxtest::PhoneProcess phone({"--solution-version", "1"});
  {
    std::ofstream big(phone.Served("big.bin"), std::ios::binary);
    big << std::string(size_t{4} << 20, 'x');
  }
  EXPECT_EQ(RunExitHelper(phone.DevicePath() + " reading big.bin"), 0) << "-1: the process did not end";
  ExpectTheLibraryServesAgain(phone);
}

} // namespace
