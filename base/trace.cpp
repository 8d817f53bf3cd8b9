#include "base/trace.h"

#include "base/mutex.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace wqx {
namespace {

struct TCaptureState {
  Mutex lock;
  TraceCapture capture GUARDED_BY(lock);
  // Whether capture is set: without it the sink discards every line, so a
  // line is not even formatted.
  std::atomic<bool> capturing{false};
};

TCaptureState &State() {
  // Never destroyed: the client, destroyed at unload, may outlive statics
  // made after it, and uses this until the end.
  static TCaptureState *state = new TCaptureState;
  return *state;
}

} // namespace

void Trace(const char *format, ...) {
  TCaptureState &state = State();
  if (!state.capturing.load(std::memory_order_relaxed)) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  MutexLock hold(state.lock);
  if (state.capture) state.capture(line, false);
}

void TraceRaw(const uint8_t *data, size_t length) {
  TCaptureState &state = State();
  if (!state.capturing.load(std::memory_order_relaxed)) return;
  MutexLock hold(state.lock);
  if (state.capture) state.capture(std::string(reinterpret_cast<const char *>(data), length), true);
}

void SetTraceCapture(TraceCapture capture) {
  TCaptureState &state = State();
  MutexLock hold(state.lock);
  state.capture = std::move(capture);
  state.capturing.store(static_cast<bool>(state.capture));
}

} // namespace wqx
