/*
 * Measures UTF-8 sequences from their lead byte, and tests a whole text by stepping from one
 * sequence to the next until one measures 0.
 */
#include "cli/utf8_text.h"

namespace wqxcli {

size_t Utf8SequenceLength(const std::string &text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
  // Checked before the loop, which would otherwise read past the end of a cut sequence.
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  // ASCII has already returned, so a second byte exists; four leads narrow its range further.
  unsigned char second = byte(at + 1);
  if (lead == 0xE0 && second < 0xA0) return 0; // overlong
  if (lead == 0xED && second > 0x9F) return 0; // surrogate
  if (lead == 0xF0 && second < 0x90) return 0; // overlong
  if (lead == 0xF4 && second > 0x8F) return 0; // beyond U+10FFFF
  return length;
}

bool IsValidUtf8(const std::string &text) {
  for (size_t at = 0; at < text.size();) {
    size_t length = Utf8SequenceLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

} // namespace wqxcli
