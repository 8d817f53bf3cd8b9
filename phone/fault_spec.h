// The text forms of the emulator's option values, as the command line takes
// them: numbers in decimal or with 0x in hexadecimal, fault specifications,
// hexadecimal bytes.
#pragma once

#include "phone/phone_options.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace wqx::phone {

// A number in decimal, or in hexadecimal after "0x"; none when the text is
// not one or exceeds most.
std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t most);

// "CMD" or "CMD:N": a request code, and the Nth request of it only.
std::optional<CommandFault> ParseSilentFault(std::string_view text);

// "CMD", "CMD:CODE" or "CMD:CODE:N": also the device code of the answer.
std::optional<CommandFault> ParseErrorFault(std::string_view text);

// "STEP" or "STEP:N": a step name or request code, and the Nth time.
std::optional<std::pair<std::string, uint32_t>> ParseStepFault(std::string_view text);

// Bytes in hexadecimal, two digits each, spaces allowed between them.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text);

// "NAME=TEXT": an application's information text.
std::optional<std::pair<std::string, std::string>> ParseAppText(std::string_view text);

} // namespace wqx::phone
