#include "cli/command_suggestion.h"

#include <algorithm>

namespace wqxcli {
namespace {

constexpr size_t kMostEdits = 2;

size_t EditDistance(const std::string &a, const std::string &b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The first argument that is no option and no option's value.
std::string FirstWord(int argc, const char *const *argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-d" || arg == "--device") {
      ++i;
    } else if (arg.empty() || arg[0] != '-') {
      return arg;
    }
  }
  return "";
}

} // namespace

std::string ClosestName(const std::string &word, const std::vector<std::string> &names) {
  std::string best;
  size_t bestEdits = kMostEdits + 1;
  for (const std::string &name : names) {
    size_t edits = EditDistance(word, name);
    if (edits < bestEdits) {
      best = name;
      bestEdits = edits;
    }
  }
  return best;
}

std::string UnknownCommandText(CLI::App &app, int argc, const char *const *argv) {
  std::string word = FirstWord(argc, argv);
  if (word.empty()) return "";
  std::vector<std::string> names;
  for (const CLI::App *sub : app.get_subcommands({})) {
    if (sub->check_name(word)) return "";
    if (!sub->get_group().empty()) names.push_back(sub->get_name());
  }
  std::string closest = ClosestName(word, names);
  std::string text = "unknown command \"" + word + "\"";
  return closest.empty() ? text : text + " (did you mean \"" + closest + "\"?)";
}

} // namespace wqxcli
