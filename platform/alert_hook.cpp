#include "platform/alert.h"

#include <mutex>

namespace wqx {
namespace {

std::mutex &HookLock() {
  // Never destroyed: the client, destroyed at unload, may outlive statics
  // made after it, and uses this until the end.
  static std::mutex *lock = new std::mutex;
  return *lock;
}

AlertHook &Hook() {
  static AlertHook *hook = new AlertHook;
  return *hook;
}

} // namespace

void SetAlertHook(AlertHook hook) {
  std::lock_guard<std::mutex> hold(HookLock());
  Hook() = std::move(hook);
}

bool AlertHooked(const std::string &utf8Text) {
  AlertHook hook;
  {
    std::lock_guard<std::mutex> hold(HookLock());
    hook = Hook();
  }
  if (!hook) return false;
  hook(utf8Text);
  return true;
}

} // namespace wqx
