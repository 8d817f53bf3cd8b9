/*
 * Parses a JSON text into a tree of JsonValue by recursive descent. ParseJson builds a Reader over
 * the text; Document reads one value and then accepts nothing but white space. Value picks the
 * kind from the next character and calls itself for array items and object members. The methods
 * share the cursor at_, which only moves forward, and Fail throws with its offset.
 */
#include "tests/cli/json_reader.h"

#include <cstdlib>
#include <stdexcept>

namespace wqxtest {
namespace {

class Reader {
public:
  explicit Reader(const std::string &text) : text_(text) {}

  JsonValue Document() {
    JsonValue value = Value();
    Space();
    if (at_ != text_.size()) Fail("text after the value");
    return value;
  }

private:
  [[noreturn]] void Fail(const std::string &what) {
    throw std::runtime_error("JSON: " + what + " at " + std::to_string(at_));
  }
  void Space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) ++at_;
  }
  // Skips white space first, so a caller that then adds one to at_ steps over exactly the
  // character returned here.
  char Peek() {
    Space();
    if (at_ >= text_.size()) Fail("unexpected end");
    return text_[at_];
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected ") + c);
    ++at_;
  }
  // Moves the cursor only on a match, so Value can try one word after another from the same place.
  bool Word(const char *word) {
    std::string w(word);
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  JsonValue Value() {
    JsonValue value;
    char c = Peek();
    if (c == '[') {
      value.kind = JsonValue::kArray;
      ++at_;
      // The empty array is handled before the loop, because the loop demands a value first. That
      // is also why "[1,]" throws: after the comma, Value meets the bracket and finds no number.
      if (Peek() == ']') return ++at_, value;
      for (;;) {
        value.items.push_back(Value());
        if (Peek() == ']') return ++at_, value;
        Expect(',');
      }
    }
    if (c == '{') {
      value.kind = JsonValue::kObject;
      ++at_;
      if (Peek() == '}') return ++at_, value;
      for (;;) {
        if (Peek() != '"') Fail("expected a key");
        std::string key = String();
        Expect(':');
        // A repeated key overwrites the earlier member, so the last one counts.
        value.members[key] = Value();
        if (Peek() == '}') return ++at_, value;
        Expect(',');
      }
    }
    if (c == '"') {
      value.kind = JsonValue::kString;
      value.text = String();
      return value;
    }
    if (Word("true") || Word("false")) {
      value.kind = JsonValue::kBool;
      value.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u'; // "true" ends in "ue"
      return value;
    }
    // A new JsonValue already has kind kNull, so nothing needs setting.
    if (Word("null")) return value;
    const char *start = text_.c_str() + at_;
    char *end = nullptr;
    value.number = std::strtod(start, &end);
    if (end == start) Fail("not a value");
    value.kind = JsonValue::kNumber;
    at_ += static_cast<size_t>(end - start);
    return value;
  }

  // Writes one to three bytes by size of the code: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82
  // AC.
  void AppendUtf8(unsigned code, std::string &out) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string String() {
    Expect('"');
    std::string out;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
      // would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) Fail("unexpected end");
      char e = text_[at_++];
      switch (e) {
      case '"': case '\\': case '/': out += e; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u':
        if (at_ + 4 > text_.size()) Fail("short \\u escape");
        AppendUtf8(static_cast<unsigned>(std::stoul(text_.substr(at_, 4), nullptr, 16)), out);
        at_ += 4;
        break;
      default: Fail("bad escape");
      }
    }
    if (at_ >= text_.size()) Fail("unterminated string");
    ++at_;
    return out;
  }

  // Held by reference, so the text must outlive the Reader. ParseJson keeps to this by using a
  // temporary Reader within one statement.
  const std::string &text_;
  size_t at_ = 0;
};

} // namespace

JsonValue ParseJson(const std::string &text) { return Reader(text).Document(); }

} // namespace wqxtest
