// For tests of how the phone publishes its sockets: every listen() of this
// process waits a while before it listens, which widens the moment between a
// socket's bind and its listen.
#pragma once

#include <chrono>

namespace wqxtest {

// How long each listen() waits first (0: not at all, the default).
void SetListenDelay(std::chrono::milliseconds delay);

} // namespace wqxtest
