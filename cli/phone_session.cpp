#include "cli/phone_session.h"

#include "cli/cli_failure.h"
#include "cli/last_error_text.h"

namespace wqxcli {

PhoneSession::PhoneSession(const std::string &devicePath) : devicePath_(devicePath) {
  if (!WQXEFS_Open(devicePath_.c_str())) FailWithLastError("cannot open the phone at " + devicePath_);
}

PhoneSession::~PhoneSession() { WQXEFS_Close(); }

IWQXEFS &PhoneSession::Interface() {
  IWQXEFS *client = nullptr;
  CreateUSBWQXEFS(&client);
  return *client;
}

void FailWithLastError(const std::string &what) {
  throw CliFailure(what + ": " + DescribeLastError(WQXEFS_GetLastError()));
}

} // namespace wqxcli
