/*
 * Turns the raw bytes of a name into escaped text. EscapedName steps through them with
 * Utf8SequenceLength: a sequence that it measures and that is no control is copied whole, the rest
 * becomes an escape. A backslash is doubled, so an escape made here cannot be confused with the
 * same characters in the name.
 */
#include "cli/name_text.h"

#include "cli/utf8_text.h"

#include <cstdio>

namespace wqxcli {
namespace {

void AppendHex(std::string &out, unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02x", byte);
  out += escape;
}

// U+0080 to U+009F: two bytes, 0xC2 then 0x80 to 0x9F.
bool IsC1Control(const std::string &bytes, size_t at, size_t length) {
  return length == 2 && static_cast<unsigned char>(bytes[at]) == 0xC2 &&
         static_cast<unsigned char>(bytes[at + 1]) <= 0x9F;
}

} // namespace

std::string EscapedName(const std::string &bytes) {
  std::string out;
  for (size_t at = 0; at < bytes.size();) {
    auto byte = static_cast<unsigned char>(bytes[at]);
    size_t length = Utf8SequenceLength(bytes, at);
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (length == 0 || byte < 0x20 || byte == 0x7F || IsC1Control(bytes, at, length)) {
      // A byte that starts no sequence is escaped alone, so the next one gets its own look: 0xC3
      // then "(" gives "\xc3(".
      size_t bad = length == 0 ? 1 : length;
      for (size_t i = 0; i < bad; ++i) AppendHex(out, static_cast<unsigned char>(bytes[at + i]));
      at += bad;
      continue;
    } else {
      out.append(bytes, at, length);
      at += length;
      continue;
    }
    ++at;
  }
  return out;
}

} // namespace wqxcli
