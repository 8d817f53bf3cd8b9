/*
 * Checks a phone's name and words the refusal.
 */
#include "phone/platform/phone_transport.h"

namespace wqx {

bool ValidPhoneName(const std::string &name) {
  // Without the count 3, the set would end before its zero byte.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string BadPhoneNameText(const std::string &name) {
  return "bad phone name \"" + name + "\": it must be a file name without \"/\" or \"\\\"";
}

} // namespace wqx
