// The names and one-line texts of the codes a host may meet as a last error
// or in an alert: the library's EFS_ERR_ codes, the phone's device codes and
// the system codes that the library passes on. One table in the library;
// WQXEFSX_ErrorName and WQXEFSX_ErrorText read it.
#pragma once

#include <cstdint>

namespace wqx {

struct TErrorText {
  int32_t code;
  const char *name;
  const char *text;
};

// The table's entry for a code, or null for a code the library does not
// know. A system code that coincides with one of the library's codes (6, 8)
// has the library's entry: the last error holds that meaning.
const TErrorText *FindErrorText(int32_t code);

} // namespace wqx
