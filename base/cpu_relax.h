// CpuRelax: tells the processor that the thread is spinning on a value
// another thread will change (a pause on x86), so the spin yields the core's
// shared resources to its sibling and leaves the loop quickly once the value
// changes. Elsewhere it does nothing.
#pragma once

namespace wqx {

inline void CpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

} // namespace wqx
