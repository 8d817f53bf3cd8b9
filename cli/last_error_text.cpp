#include "cli/last_error_text.h"

#include "wqxefs.h"

#include <cstdio>
#include <cstring>

namespace wqxcli {
namespace {

std::string Hex(int32_t code) {
  char text[16];
  // The cast shows a negative code by its bits: -1 gives 0xFFFFFFFF, which with its zero takes 11
  // of the 16 characters.
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(code));
  return text;
}

bool IsLibraryCode(const char *name) { return std::strncmp(name, "EFS_ERR_", 8) == 0; }

} // namespace

// The library names and explains its codes. Its own are shown with their
// number; any other is the phone's (or the system's), shown in hex.
std::string DescribeLastError(int32_t code) {
  const char *name = WQXEFSX_ErrorName(code);
  const char *text = WQXEFSX_ErrorText(code);
  if (IsLibraryCode(name)) return std::string(name) + " (" + std::to_string(code) + "): " + text;
  if (*name != '\0') return std::string("device error ") + name + " (" + Hex(code) + "): " + text;
  return "device error " + Hex(code) + ": " + text;
}

} // namespace wqxcli
