#include "phone/phone_path.h"

namespace wqx::phone {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

} // namespace

// A leading separator is an empty first part, dropped like any other: the
// path is then taken from the top folder.
std::optional<PathParts> ParsePhonePath(std::string_view text) {
  PathParts parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::string_view part = text.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (part.find(':') != std::string_view::npos) {
      return std::nullopt;
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

} // namespace wqx::phone
