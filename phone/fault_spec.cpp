/*
 * Turns option texts into fault values, giving nullopt for a text that does not fit its form. The
 * fault parsers split at colons and pass the numeric fields to ParseNumber, with the width of the
 * target field as the limit, so the narrowing casts lose nothing. A field left out gets a default,
 * but one left empty, as in "5:", is refused.
 */
#include "phone/fault_spec.h"

#include "phone/fault_plan.h"
#include "phone/packet_layout.h"

#include <vector>

namespace wqx::phone {
namespace {

// Returns at least one field, even for an empty text, so callers may read fields[0] unchecked. The
// views point into text and must not outlive it.
std::vector<std::string_view> SplitAtColons(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t colon; (colon = text.find(':', start)) != std::string_view::npos; start = colon + 1)
    fields.push_back(text.substr(start, colon - start));
  fields.push_back(text.substr(start));
  return fields;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t most) {
  uint64_t base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // 20 digits are enough for the largest u64 in decimal; leading zeros count towards the limit.
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = HexDigit(c);
    if (digit < 0 || static_cast<uint64_t>(digit) >= base) return std::nullopt;
    // Tests before multiplying, so value cannot overflow. With most 65535, "65536" reaches value
    // 6553 and digit 6; (65535 - 6) / 10 is 6552, so it is refused.
    if (value > (most - static_cast<uint64_t>(digit)) / base) return std::nullopt;
    value = value * base + static_cast<uint64_t>(digit);
  }
  return value;
}

std::optional<CommandFault> ParseSilentFault(std::string_view text) {
  std::vector<std::string_view> fields = SplitAtColons(text);
  if (fields.size() > 2) return std::nullopt;
  std::optional<uint64_t> cmd = ParseNumber(fields[0], kMaxU16);
  // Without N the occurrence is 0, which FaultPlan::Matches takes as every request of the code.
  std::optional<uint64_t> nth = fields.size() > 1 ? ParseNumber(fields[1], kMaxU32) : 0;
  if (!cmd || !nth) return std::nullopt;
  return CommandFault{static_cast<uint16_t>(*cmd), static_cast<uint32_t>(*nth), 0};
}

std::optional<CommandFault> ParseErrorFault(std::string_view text) {
  std::vector<std::string_view> fields = SplitAtColons(text);
  if (fields.size() > 3) return std::nullopt;
  std::optional<uint64_t> cmd = ParseNumber(fields[0], kMaxU16);
  // A code left out becomes 0, which FaultPlan::OnRequest answers as PHONE_ERR_INJECTED.
  std::optional<uint64_t> code = fields.size() > 1 ? ParseNumber(fields[1], kMaxU32) : 0;
  std::optional<uint64_t> nth = fields.size() > 2 ? ParseNumber(fields[2], kMaxU32) : 0;
  if (!cmd || !code || !nth) return std::nullopt;
  // The text gives the code before N, but CommandFault takes the occurrence first.
  return CommandFault{static_cast<uint16_t>(*cmd), static_cast<uint32_t>(*nth), static_cast<uint32_t>(*code)};
}

std::optional<std::pair<std::string, uint32_t>> ParseStepFault(std::string_view text) {
  std::vector<std::string_view> fields = SplitAtColons(text);
  if (fields.size() > 2 || !IsKnownStep(std::string(fields[0]))) return std::nullopt;
  std::optional<uint64_t> nth = fields.size() > 1 ? ParseNumber(fields[1], kMaxU32) : 1;
  // Steps are counted from 1, so an occurrence of 0 could not be reached.
  if (!nth || *nth == 0) return std::nullopt;
  return std::make_pair(std::string(fields[0]), static_cast<uint32_t>(*nth));
}

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // Both digits of a byte must be adjacent: "0a 1b" gives two bytes, "0 a" is refused.
    if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
    i += 2;
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<std::pair<std::string, std::string>> ParseAppText(std::string_view text) {
  size_t equals = text.find('=');
  // Splits at the first "=", so the text may hold more of them or be empty; the name may not be
  // empty.
  if (equals == 0 || equals == std::string_view::npos) return std::nullopt;
  return std::make_pair(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
}

} // namespace wqx::phone
