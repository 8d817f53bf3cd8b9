// Who may use the page's server. A local server that can delete a phone's
// files is a target for every web page the user visits, so each request
// must show the secret token of this run (a cookie set on the first visit,
// or a header), name the server by its loopback address (no DNS rebinding),
// and a request that changes anything must come from the page itself.
#pragma once

#include <string>

namespace wqxui {

struct RequestFacts {
  std::string method;
  std::string path;        // without the query
  std::string host;        // the Host header
  std::string origin;      // the Origin header, empty when absent
  std::string cookie;      // the Cookie header
  std::string headerToken; // the X-Wqxefs-Token header
  std::string queryToken;  // ?token= , taken on the page's own address only
};

class AccessGuard {
public:
  AccessGuard(std::string token, int port);

  // Empty when the request may go on, else the short text of its refusal
  // (answered with 403).
  std::string Refusal(const RequestFacts &request) const;

  // Whether the request carries the token through the page's address, so
  // that the answer should set the cookie.
  bool TokenInAddress(const RequestFacts &request) const;

  // The Set-Cookie value that carries the token for the later requests.
  std::string CookieHeader() const;

  const std::string &Token() const { return token_; }

private:
  bool HostAllowed(const std::string &host) const;
  bool TokenShown(const RequestFacts &request) const;
  std::string CookieName() const;

  std::string token_;
  int port_;
};

// A new token: 32 random bytes as 64 hex digits.
std::string NewToken();

// Whether two texts are equal, in a time that does not depend on where
// they differ.
bool SameSecret(const std::string &a, const std::string &b);

} // namespace wqxui
