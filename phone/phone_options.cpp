/*
 * Checks a phone's options and returns the first problem found as text, or an empty string when
 * there is none. The Phone constructor runs it before it opens or publishes anything, and throws
 * that text.
 */
#include "phone/phone_options.h"

#include <utility>

namespace wqx::phone {
namespace {

// Both ends are allowed: 1 and 16777216 (16 << 20) pass, 0 and 16777217 do not.
std::string CheckLength(const char *what, uint32_t value) {
  if (value >= 1 && value <= kMaxChunkLength) return "";
  return std::string(what) + " must be 1 to " + std::to_string(kMaxChunkLength) + ", not " + std::to_string(value);
}

std::string CheckAppTexts(const std::map<std::string, std::string> &texts) {
  for (const auto &[name, text] : texts) {
    // AppName ends a requested name at its first zero byte, so a name holding one could never be
    // found.
    if (name.empty() || name.size() > kMaxAppNameLength || name.find('\0') != std::string::npos)
      return "application name \"" + name + "\" must be 1 to " + std::to_string(kMaxAppNameLength) + " characters";
    if (text.size() > kMaxAppTextLength)
      return "the text of application \"" + name + "\" is longer than " + std::to_string(kMaxAppTextLength) +
             " bytes";
  }
  return "";
}

} // namespace

std::string CheckOptions(const PhoneOptions &options) {
  if (options.root.empty()) return "no folder to serve (root)";
  for (const std::string &problem :
       {CheckLength("the buffer length", options.bufferLength), CheckLength("Rx", options.rx),
        CheckLength("Tx", options.tx), CheckAppTexts(options.appTexts)})
    if (!problem.empty()) return problem;
  // The limits are signed, so the lower bound also refuses negative values; 3600000 still passes.
  for (auto [what, ms] : {std::pair{"the pairing limit", options.pairingLimitMs}, {"the stall limit", options.stallLimitMs}})
    if (ms < 1 || ms > kMaxHostLimitMs)
      return std::string(what) + " must be 1 to " + std::to_string(kMaxHostLimitMs) + " ms, not " + std::to_string(ms);
  if (options.listingPiece == 0) return "the listing piece must be at least 1 byte";
  if (options.faults.strayBytes.size() > kMaxStrayBytes)
    return "at most " + std::to_string(kMaxStrayBytes) + " stray bytes";
  return "";
}

} // namespace wqx::phone
