// A small JSON reader for the tests that parse the tool's --json output
// back. Strict: any text that is not one complete JSON value throws.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wqxtest {

struct JsonValue {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text; // UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  const JsonValue &operator[](const std::string &key) const { return members.at(key); }
};

JsonValue ParseJson(const std::string &text);

} // namespace wqxtest
