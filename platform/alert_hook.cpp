#include "platform/alert.h"

#include <mutex>

namespace wqx {
namespace {

std::mutex &HookLock() {
  static std::mutex lock;
  return lock;
}

AlertHook &Hook() {
  static AlertHook hook;
  return hook;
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
