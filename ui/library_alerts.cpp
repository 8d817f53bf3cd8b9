#include "ui/library_alerts.h"

#include "cli/json_text.h"
#include "wqxefs.h"

#include <cstdio>

namespace wqxui {
namespace {

// Runs on the thread that raised the alert, inside its library call; it
// takes only the log's own lock.
void WQXEFS_CALL OnAlert(void *context, const char *text) { static_cast<LibraryAlerts *>(context)->Note(text); }

} // namespace

LibraryAlerts::LibraryAlerts() { WQXEFSX_SetAlertHandler(OnAlert, this); }

LibraryAlerts::~LibraryAlerts() { WQXEFSX_SetAlertHandler(nullptr, nullptr); }

void LibraryAlerts::Note(const char *text) {
  std::fprintf(stderr, "wqxefs ui: the library's alert: %s\n", text);
  std::lock_guard<std::mutex> lock(mutex_);
  ++count_;
  latest_ = text;
}

std::string LibraryAlerts::Json() {
  std::lock_guard<std::mutex> lock(mutex_);
  return "{\"count\": " + std::to_string(count_) +
         ", \"text\": " + (count_ == 0 ? std::string("null") : wqxcli::JsonStringOrNull(latest_)) + "}";
}

} // namespace wqxui
