#include "ui/browser.h"

#include <windows.h>

#include <shellapi.h>

namespace wqxui {

bool OpenBrowser(const std::string &url) {
  // The address is ASCII: a loopback address, a port and a hex token.
  std::wstring wide(url.begin(), url.end());
  HINSTANCE result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

} // namespace wqxui
