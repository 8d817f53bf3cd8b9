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

bool PhoneDidNotAnswer(int32_t code) {
  return code == EFS_ERR_TIMEOUT || code == EFS_ERR_LINK_LOST || code == EFS_ERR_DISCONNECTED;
}

void FailWithLastError(const std::string &what) { FailWithError(what, WQXEFS_GetLastError()); }

void FailWithError(const std::string &what, int32_t code) { throw CliFailure(what + ": " + DescribeLastError(code)); }

void FailTransfer(const std::string &what) { FailTransfer(what, WQXEFS_GetLastError()); }

void FailTransfer(const std::string &what, int32_t code) {
  if (code == EFS_ERR_LINK_LOST || code == EFS_ERR_DISCONNECTED) {
    throw CliFailure(what + ": the phone was lost during the transfer (unplugged, or its agent stopped)");
  }
  FailWithError(what, code);
}

} // namespace wqxcli
