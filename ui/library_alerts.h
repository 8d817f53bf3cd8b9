// The library's alerts (a request refused because another runs, a write the
// phone's driver refused). A server must not raise a message box (on
// Windows it would hold the phone's worker until someone clicks it), so
// while this object lives they go to standard error and to the page,
// which asks for the latest with the phones' list.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace wqxui {

class LibraryAlerts {
public:
  LibraryAlerts();  // routes the alerts here
  ~LibraryAlerts(); // and back to the library's own way
  LibraryAlerts(const LibraryAlerts &) = delete;
  LibraryAlerts &operator=(const LibraryAlerts &) = delete;

  // {"count": alerts so far, "text": the latest or null} as JSON.
  std::string Json();

  // Keeps an alert and writes it to standard error. Any thread.
  void Note(const char *text);

private:
  std::mutex mutex_;
  uint64_t count_ = 0;
  std::string latest_;
};

} // namespace wqxui
