// The trace sink: every step of every operation formats a line and hands it
// here. The sink discards what it is given unless a test captures it; while
// nothing captures, a line is not formatted at all, since nothing could see
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace wqx {

// Formats one trace line (printf format) and hands it to the sink.
// Any thread may call it; it never blocks on the phone.
void Trace(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Hands received bytes to the sink as they are.
void TraceRaw(const uint8_t *data, size_t length);

// What the sink is handed: a formatted line, or raw bytes (raw = true).
using TraceCapture = std::function<void(const std::string &text, bool raw)>;

// For tests: capture the sink's input; an empty function discards again.
void SetTraceCapture(TraceCapture capture);

} // namespace wqx
