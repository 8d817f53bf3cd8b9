/*
 * Checks, from plain request facts and with no server running, which requests the guard admits,
 * the cookie it hands out and the tokens made for it. The table test sends each case through one
 * guard built with a fixed token and port, so a case differs from an admitted request only in the
 * facts it spells out.
 */
#include "ui/access_guard.h"

#include <gtest/gtest.h>

namespace wqxui {
namespace {

const std::string kToken(64, 'a');
constexpr int kPort = 8123;

struct Case {
  const char *what;
  RequestFacts request;
  bool allowed;
};

// The facts go in order: method, path, Host, Origin, Cookie, the token from a header, the token
// from the address.
RequestFacts Get(std::string token) { return {"GET", "/api/list", "127.0.0.1:8123", "", "", std::move(token), ""}; }
RequestFacts Post(std::string origin) {
  return {"POST", "/api/mkdir", "127.0.0.1:8123", std::move(origin), "", kToken, ""};
}

TEST(AccessGuard, LetsInOnlyThePageOfThisRun) {
  const Case cases[] = {
      {"the token in a header", Get(kToken), true},
      {"no token", Get(""), false},
      {"a wrong token", Get(std::string(64, 'b')), false},
      {"a token one character short", Get(std::string(63, 'a')), false},
      {"the cookie", {"GET", "/app.js", "localhost:8123", "", "x=1; wqxefs_token_8123=" + kToken, "", ""}, true},
      {"another port's cookie", {"GET", "/app.js", "localhost:8123", "", "wqxefs_token_8124=" + kToken, "", ""}, false},
      {"the token in the page's address", {"GET", "/", "127.0.0.1:8123", "", "", "", kToken}, true},
      {"the token in another address", {"GET", "/api/list", "127.0.0.1:8123", "", "", "", kToken}, false},
      {"a foreign host", {"GET", "/api/list", "evil.example:8123", "", "", kToken, ""}, false},
      {"another port in Host", {"GET", "/api/list", "127.0.0.1:8124", "", "", kToken, ""}, false},
      {"no port in Host", {"GET", "/api/list", "localhost", "", "", kToken, ""}, false},
      {"a POST from the page", Post("http://127.0.0.1:8123"), true},
      {"a POST from a foreign origin", Post("http://evil.example"), false},
      {"a POST from the other loopback name", Post("http://localhost:8123"), false},
      {"a POST without Origin", Post(""), false},
      {"a POST of an opaque origin", Post("null"), false},
      {"another method", {"PATCH", "/api/list", "127.0.0.1:8123", "http://127.0.0.1:8123", "", kToken, ""}, false},
  };
  AccessGuard guard(kToken, kPort);
  for (const Case &c : cases) {
    // Refusal gives a text, and an empty one means the request is let in.
    EXPECT_EQ(guard.Refusal(c.request).empty(), c.allowed) << c.what << ": " << guard.Refusal(c.request);
  }
}

TEST(AccessGuard, TheCookieIsHttpOnlyAndStrict) {
  AccessGuard guard(kToken, kPort);
  // Browsers share cookies between the ports of a host, so the name carries the port: 8123 gives
  // wqxefs_token_8123.
  EXPECT_EQ(guard.CookieHeader(), "wqxefs_token_8123=" + kToken + "; Path=/; HttpOnly; SameSite=Strict");
}

TEST(AccessGuard, TokensAreNewEachTime) {
  std::string one = NewToken(), two = NewToken();
  EXPECT_EQ(one.size(), 64u);
  // npos here means that no character falls outside the lowercase hex digits.
  EXPECT_EQ(one.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(one, two);
}

} // namespace
} // namespace wqxui
