#include "base/trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace wqx {
namespace {

std::mutex &CaptureLock() {
  // Never destroyed: the client, destroyed at unload, may outlive statics
  // made after it, and uses this until the end.
  static std::mutex *lock = new std::mutex;
  return *lock;
}

TraceCapture &Capture() {
  static TraceCapture *capture = new TraceCapture;
  return *capture;
}

} // namespace

void Trace(const char *format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> hold(CaptureLock());
  if (Capture()) Capture()(line, false);
}

void TraceRaw(const uint8_t *data, size_t length) {
  std::lock_guard<std::mutex> hold(CaptureLock());
  if (Capture()) Capture()(std::string(reinterpret_cast<const char *>(data), length), true);
}

void SetTraceCapture(TraceCapture capture) {
  std::lock_guard<std::mutex> hold(CaptureLock());
  Capture() = std::move(capture);
}

} // namespace wqx
