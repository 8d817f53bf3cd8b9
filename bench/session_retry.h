// A phone takes the next host session only once it has seen the last one
// end; a connection that comes sooner is closed at once. A benchmark that
// follows another on the same phone therefore retries its start for a while.
#pragma once

#include <chrono>
#include <stdexcept>
#include <thread>

namespace wqxbench {

constexpr std::chrono::seconds kSessionStartLimit{5};

// Returns what start gives, calling it again while it throws, for at most
// kSessionStartLimit; then its last exception goes on.
template <class Start> auto Retrying(Start start) -> decltype(start()) {
  auto deadline = std::chrono::steady_clock::now() + kSessionStartLimit;
  for (;;) {
    try {
      return start();
    } catch (const std::runtime_error &) {
      if (std::chrono::steady_clock::now() >= deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

} // namespace wqxbench
