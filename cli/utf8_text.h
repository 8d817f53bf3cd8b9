// UTF-8 as the names from the phone may or may not be.
#pragma once

#include <cstddef>
#include <string>

namespace wqxcli {

// The length of the valid UTF-8 sequence that starts at `at` (1 for an
// ASCII byte), or 0 where no valid sequence starts: a stray continuation
// byte, a cut or overlong sequence, a surrogate, a code point beyond
// U+10FFFF.
size_t Utf8SequenceLength(const std::string &text, size_t at);

bool IsValidUtf8(const std::string &text);

} // namespace wqxcli
