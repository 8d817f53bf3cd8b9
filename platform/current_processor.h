// The processor the calling thread runs on. The scheduler may move the
// thread at any moment after, so the answer is a hint: good enough to tell
// whether two threads are sharing a processor now and then, not to rely on.
#pragma once

namespace wqx {

constexpr int kUnknownProcessor = -1;

// The processor's number, or kUnknownProcessor where the system cannot
// tell. Does not block; any thread may call it.
int CurrentProcessor();

} // namespace wqx
