/*
 * The time limit is checked only after a failed Open, so at least one try is always made.
 */
#include "tests/wine/fresh_phone_open.h"

#include "wqxefs.h"

#include <windows.h>

namespace wqxtest {

bool OpenFreshPhone(const std::string &devicePath) {
  constexpr ULONGLONG kBoundMs = 10000;
  const ULONGLONG end = GetTickCount64() + kBoundMs;
  while (!WQXEFS_Open(devicePath.c_str())) {
    if (GetTickCount64() >= end) return false;
    Sleep(20);
  }
  return true;
}

} // namespace wqxtest
