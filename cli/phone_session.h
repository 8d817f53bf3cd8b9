// One session with a phone: opened when the object is made, closed when it
// goes away, whatever happens in between.
#pragma once

#include "wqxefs.h"

#include <string>

namespace wqxcli {

class PhoneSession {
public:
  // Opens the phone at the device path; throws CliFailure when it cannot.
  explicit PhoneSession(const std::string &devicePath);
  ~PhoneSession();
  PhoneSession(const PhoneSession &) = delete;
  PhoneSession &operator=(const PhoneSession &) = delete;

  const std::string &DevicePath() const { return devicePath_; }

  // The client interface, for the operations that have no export.
  IWQXEFS &Interface();

private:
  std::string devicePath_;
};

// Whether a last error says that the phone gave no answer (it is lost, or
// did not answer in time), so that asking it more would only wait again.
bool PhoneDidNotAnswer(int32_t code);

// Throws CliFailure "<what>: <the library's last error in words>".
[[noreturn]] void FailWithLastError(const std::string &what);

// The same for a last error taken earlier.
[[noreturn]] void FailWithError(const std::string &what, int32_t code);

// The same for a transfer (a listing, read or write) that did not succeed,
// with one text for a phone lost in the middle, whichever code the library
// gave that.
[[noreturn]] void FailTransfer(const std::string &what);
[[noreturn]] void FailTransfer(const std::string &what, int32_t code);

} // namespace wqxcli
