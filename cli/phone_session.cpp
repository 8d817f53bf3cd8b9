#include "cli/phone_session.h"

#include "cli/cli_failure.h"
#include "cli/last_error_text.h"
#include "cli/library_alerts.h"

namespace wqxcli {

PhoneSession::PhoneSession(const std::string &devicePath) : devicePath_(devicePath) {
  RouteLibraryAlerts();
  if (!WQXEFS_Open(devicePath_.c_str())) FailWithLastError("cannot open the phone at " + devicePath_);
}

PhoneSession::~PhoneSession() { WQXEFS_Close(); }

IWQXEFS &PhoneSession::Interface() {
  IWQXEFS *client = nullptr;
  CreateUSBWQXEFS(&client);
  return *client;
}

bool PhoneDidNotAnswer(int32_t code) {
  return code == EFS_ERR_TIMEOUT || code == EFS_ERR_LINK_LOST || code == EFS_ERR_DISCONNECTED;
}

void FailWithLastError(const std::string &what) { FailWithError(what, WQXEFS_GetLastError()); }

// What an alert of the library meant comes last.
void FailWithError(const std::string &what, int32_t code) {
  std::string note = TakeAlertNote();
  throw CliFailure(what + ": " + DescribeLastError(code) + (note.empty() ? "" : "; " + note));
}

void FailTransfer(const std::string &what) { FailTransfer(what, WQXEFS_GetLastError()); }

void FailTransfer(const std::string &what, int32_t code) {
  if (code == EFS_ERR_LINK_LOST || code == EFS_ERR_DISCONNECTED) {
    std::string note = TakeAlertNote();
    throw CliFailure(what + ": the phone was lost during the transfer (unplugged, or its agent stopped)" +
                     (note.empty() ? "" : "; " + note));
  }
  FailWithError(what, code);
}

} // namespace wqxcli
