#include "cli/transfer_watch.h"

#include "cli/interrupt.h"

#include <chrono>

namespace wqxcli {
namespace {
constexpr std::chrono::milliseconds kPollInterval{20};
} // namespace

TransferWatch::TransferWatch(StopCall stop, std::function<void()> tick)
    : thread_([this, stop, tick = std::move(tick)] { Run(stop, tick); }) {}

TransferWatch::~TransferWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

// The flag is raised by a signal handler, which cannot notify a condition
// variable, so the watcher looks at it at short intervals. The stop is
// asked again at every look: the library drops a stop that comes while the
// transfer is still starting, and asking twice does no harm.
void TransferWatch::Run(StopCall stop, const std::function<void()> &tick) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!done_) {
    if (Interrupted()) stop();
    if (tick) tick();
    wake_.wait_for(lock, kPollInterval);
  }
}

} // namespace wqxcli
