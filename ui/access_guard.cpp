/*
 * Judges one request and answers with a refusal text, or an empty string when it may go on.
 * Refusal checks the host, then the token, then, for methods other than GET and HEAD, the method
 * and origin; the first failure gives the text. The token may come in a header, a cookie or the
 * page's address, and each is compared through SameSecret.
 */
#include "ui/access_guard.h"

#include <cstdio>
#include <random>

namespace wqxui {
namespace {

bool ChangesState(const std::string &method) { return method != "GET" && method != "HEAD"; }

// The value of one cookie in a Cookie header ("a=1; b=2").
std::string CookieValue(const std::string &header, const std::string &name) {
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    size_t start = header.find_first_not_of(' ', at);
    // Comparing the "=" too keeps a longer name with the same beginning from matching. For b in
    // "a=1; b=2" the second pass has start 5 and end 8, so one character is taken at 7: "2". When
    // only spaces remain, start is npos and the test fails.
    if (start < end && header.compare(start, name.size() + 1, name + "=") == 0) {
      return header.substr(start + name.size() + 1, end - start - name.size() - 1);
    }
    at = end + 1;
  }
  return {};
}

} // namespace

AccessGuard::AccessGuard(std::string token, int port) : token_(std::move(token)), port_(port) {}

std::string AccessGuard::Refusal(const RequestFacts &request) const {
  if (!HostAllowed(request.host)) return "forbidden: this server answers only to 127.0.0.1 and localhost";
  if (!TokenShown(request)) return "forbidden: open the address that wqxefs ui printed (it carries the token)";
  if (ChangesState(request.method)) {
    if (request.method != "POST" && request.method != "PUT" && request.method != "DELETE") {
      return "forbidden: method not allowed";
    }
    if (request.origin != "http://" + request.host) return "forbidden: the request does not come from this page";
  }
  return {};
}

bool AccessGuard::TokenInAddress(const RequestFacts &request) const {
  return request.path == "/" && !request.queryToken.empty() && SameSecret(request.queryToken, token_);
}

std::string AccessGuard::CookieHeader() const {
  return CookieName() + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

bool AccessGuard::HostAllowed(const std::string &host) const {
  std::string port = ":" + std::to_string(port_);
  return host == "127.0.0.1" + port || host == "localhost" + port;
}

bool AccessGuard::TokenShown(const RequestFacts &request) const {
  if (!request.headerToken.empty()) return SameSecret(request.headerToken, token_);
  std::string cookie = CookieValue(request.cookie, CookieName());
  if (!cookie.empty()) return SameSecret(cookie, token_);
  return TokenInAddress(request);
}

// Cookies do not tell ports apart; each server names its own.
std::string AccessGuard::CookieName() const { return "wqxefs_token_" + std::to_string(port_); }

std::string NewToken() {
  std::random_device source;
  std::string token;
  for (int i = 0; i < 8; ++i) {
    char word[9];
    // Zero padding keeps every word at eight digits (0x1f gives "0000001f"), so the token's length
    // is fixed.
    std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(source()));
    token += word;
  }
  return token;
}

bool SameSecret(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  // Differing bits accumulate without an early exit: 'a' ^ 'c' leaves 2, which later equal
  // characters cannot clear.
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

} // namespace wqxui
