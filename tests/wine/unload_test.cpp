// Unloading wqxefs.dll while a phone is open: the one client object is
// destroyed, which stops the receive thread while its read is pending. The
// DLL is loaded and freed by hand here, as a host that unloads it does.
//
// Disabled: today FreeLibrary hangs. The client's destructor runs in
// DLL_PROCESS_DETACH, under the loader lock, and joins the receive thread,
// whose own exit waits for that lock. Enable the test when the unload no
// longer waits for the thread's end under the loader lock.
#include "tests/wine/phone_process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

namespace {

using OpenFn = uint8_t(__stdcall *)(const char *);
using IsOpenFn = uint8_t(__stdcall *)();

DWORD WINAPI Unload(void *module) { return FreeLibrary(static_cast<HMODULE>(module)) ? 0 : 1; }

TEST(WineUnload, DISABLED_FreeLibraryWhileAPhoneIsOpenReturns) {
  wqxtest::PhoneProcess phone;
  HMODULE library = LoadLibraryA("wqxefs.dll");
  ASSERT_NE(library, nullptr) << GetLastError();
  auto open = reinterpret_cast<OpenFn>(reinterpret_cast<void *>(GetProcAddress(library, "WQXEFS_Open")));
  auto isOpen = reinterpret_cast<IsOpenFn>(reinterpret_cast<void *>(GetProcAddress(library, "WQXEFS_IsOpen")));
  ASSERT_NE(open, nullptr);
  ASSERT_NE(isOpen, nullptr);
  ASSERT_TRUE(open(phone.DevicePath().c_str()));
  ASSERT_TRUE(isOpen());
  // FreeLibrary on a thread of its own, so that a hang fails the test
  // instead of holding it.
  HANDLE unload = CreateThread(nullptr, 0, Unload, library, 0, nullptr);
  ASSERT_NE(unload, nullptr);
  ASSERT_EQ(WaitForSingleObject(unload, 10000), WAIT_OBJECT_0) << "FreeLibrary hangs";
  DWORD code = 1;
  GetExitCodeThread(unload, &code);
  CloseHandle(unload);
  EXPECT_EQ(code, 0u);
}

} // namespace
