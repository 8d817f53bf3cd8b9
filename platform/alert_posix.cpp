/*
 * Prints the alert to standard error unless a hook takes it.
 */
#include "platform/alert.h"

#include <cstdio>

namespace wqx {

void ShowAlert(const std::string &utf8Text) {
  if (AlertHooked(utf8Text)) return;
  std::fprintf(stderr, "%s\n", utf8Text.c_str());
}

} // namespace wqx
