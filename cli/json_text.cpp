#include "cli/json_text.h"

#include <cstdio>

namespace wqxcli {
namespace {

// The length of the valid UTF-8 sequence that starts at `at`, or 0.
size_t Utf8Length(const std::string &text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  unsigned char second = byte(at + 1);
  if (lead == 0xE0 && second < 0xA0) return 0; // overlong
  if (lead == 0xED && second > 0x9F) return 0; // surrogate
  if (lead == 0xF0 && second < 0x90) return 0; // overlong
  if (lead == 0xF4 && second > 0x8F) return 0; // beyond U+10FFFF
  return length;
}

std::string Escape(unsigned code) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", code);
  return text;
}

} // namespace

std::string JsonString(const std::string &bytes) {
  std::string out = "\"";
  for (size_t at = 0; at < bytes.size();) {
    auto c = static_cast<unsigned char>(bytes[at]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += Escape(c);
    } else if (c >= 0x80) {
      size_t length = Utf8Length(bytes, at);
      if (length == 0) {
        out += Escape(c);
        ++at;
        continue;
      }
      out.append(bytes, at, length);
      at += length;
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++at;
  }
  return out + "\"";
}

} // namespace wqxcli
