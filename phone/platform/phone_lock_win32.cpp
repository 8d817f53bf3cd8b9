// The claim on a phone's name on Windows: a named mutex of the user's
// session, "Local\wqxefs-phone-N", that exists while the phone runs. The
// system removes it with the process, so a phone that died leaves no claim
// behind (and its named pipes are gone with it).
#include "phone/platform/phone_lock.h"

#include "platform/owned_handle_win32.h"
#include "phone/platform/phone_transport.h"

#include <windows.h>

namespace wqx {
namespace {

class NamedPhoneLock final : public PhoneLock {
public:
  explicit NamedPhoneLock(OwnedHandle mutex) : mutex_(std::move(mutex)) {}
  bool Hold(std::string *) override { return true; } // the name is held from the start

private:
  OwnedHandle mutex_;
};

} // namespace

std::unique_ptr<PhoneLock> LockPhoneName(const std::string &, const std::string &name, const std::string &,
                                         std::string *error) {
  if (!ValidPhoneName(name)) {
    *error = BadPhoneNameText(name);
    return nullptr;
  }
  std::string object = "Local\\wqxefs-phone-" + name;
  OwnedHandle mutex(CreateMutexA(nullptr, FALSE, object.c_str()));
  DWORD code = GetLastError();
  if (!mutex.Valid()) {
    *error = "cannot claim the name \"" + name + "\": system error " + std::to_string(code);
    return nullptr;
  }
  if (code == ERROR_ALREADY_EXISTS) {
    *error = "a phone named \"" + name + "\" is already running";
    return nullptr;
  }
  return std::make_unique<NamedPhoneLock>(std::move(mutex));
}

} // namespace wqx
