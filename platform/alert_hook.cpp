#include "platform/alert.h"

#include "base/mutex.h"

namespace wqx {
namespace {

struct THookState {
  Mutex lock;
  AlertHook hook GUARDED_BY(lock);
};

THookState &State() {
  // Never destroyed: the client, destroyed at unload, may outlive statics
  // made after it, and uses this until the end.
  static THookState *state = new THookState;
  return *state;
}

} // namespace

void SetAlertHook(AlertHook hook) {
  THookState &state = State();
  MutexLock hold(state.lock);
  state.hook = std::move(hook);
}

bool AlertHooked(const std::string &utf8Text) {
  THookState &state = State();
  AlertHook hook;
  {
    MutexLock hold(state.lock);
    hook = state.hook;
  }
  if (!hook) return false;
  hook(utf8Text);
  return true;
}

} // namespace wqx
