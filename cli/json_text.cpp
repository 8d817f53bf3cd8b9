/*
 * Renders raw name bytes as JSON values, quotes included, in a readable form that can be null and
 * a hex form that cannot.
 */
#include "cli/json_text.h"

#include "cli/utf8_text.h"

#include <cstdio>

namespace wqxcli {

std::string JsonStringOrNull(const std::string &bytes) {
  if (!IsValidUtf8(bytes)) return "null";
  std::string out = "\"";
  for (char c : bytes) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control
    // characters.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonHexString(const std::string &bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out + "\"";
}

} // namespace wqxcli
