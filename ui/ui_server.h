// The page's server: listens on 127.0.0.1 only, lets in only requests that
// pass the AccessGuard, serves the embedded page and the API that the page
// calls, and hands everything that needs the phone to the PhoneWorker.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace wqxui {

struct UiOptions {
  std::string phone; // -d: a phone's name or device path; empty for the only one
  int port = 0;      // 0: a free port
};

class UiServer {
public:
  // Binds the port; throws CliFailure when it cannot.
  explicit UiServer(const UiOptions &options);
  ~UiServer();
  UiServer(const UiServer &) = delete;
  UiServer &operator=(const UiServer &) = delete;

  // The page's address, with the token: http://127.0.0.1:PORT/?token=...
  std::string Address() const;

  // Serves until the page asks to stop or `stopAsked` (polled ten times a
  // second, for Ctrl-C) says so; a transfer that runs then is stopped.
  void Serve(const std::function<bool()> &stopAsked);

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace wqxui
