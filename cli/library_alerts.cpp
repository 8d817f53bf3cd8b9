#include "cli/library_alerts.h"

#include "wqxefs.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace wqxcli {
namespace {

std::mutex g_lock;
std::string g_alert; // the first since the last note, guarded by g_lock

// Runs on the thread that raised the alert, inside a library call.
void WQXEFS_CALL OnAlert(void *, const char *text) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_alert.empty()) g_alert = text;
}

} // namespace

void RouteLibraryAlerts() { WQXEFSX_SetAlertHandler(OnAlert, nullptr); }

std::string TakeAlertNote() {
  std::string alert;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    alert.swap(g_alert);
  }
  return alert.empty() ? "" : AlertMeaning(alert);
}

std::string AlertMeaning(const std::string &alert) {
  size_t digits = alert.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(alert[digits - 1]))) --digits;
  if (digits == alert.size()) return "the library refused a request while another one was running";
  int32_t code = static_cast<int32_t>(std::strtol(alert.c_str() + digits, nullptr, 10));
  std::string name = WQXEFSX_ErrorName(code);
  return "the driver refused a write to the phone (system error " + std::to_string(code) +
         (name.empty() ? "" : ", " + name) + ": " + WQXEFSX_ErrorText(code) + ")";
}

} // namespace wqxcli
