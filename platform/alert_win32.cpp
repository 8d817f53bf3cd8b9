/*
 * Converts the text to UTF-16 for a message box unless hooked.
 */
#include "platform/alert.h"

#include <windows.h>

#include <vector>

namespace wqx {

void ShowAlert(const std::string &utf8Text) {
  if (AlertHooked(utf8Text)) return;
  int wide = MultiByteToWideChar(CP_UTF8, 0, utf8Text.c_str(), -1, nullptr, 0);
  // The count includes the terminating null ("Hi" gives 3); a failed conversion leaves an empty
  // text.
  std::vector<wchar_t> text(wide > 0 ? wide : 1, L'\0');
  if (wide > 0) MultiByteToWideChar(CP_UTF8, 0, utf8Text.c_str(), -1, text.data(), wide);
  MessageBoxW(GetActiveWindow(), text.data(), L"wqxefs", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace wqx
