// The library's threads on POSIX systems: a std::thread, joined. Neither
// dlclose nor exit holds a lock that a thread's end needs. The body's return
// is announced under a lock of the object, so that a bounded wait can see it.
#include "platform/library_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace wqx {
namespace {

class PosixLibraryThread final : public LibraryThread {
public:
  // The thread starts last, once the members it announces through exist.
  explicit PosixLibraryThread(std::function<void()> body) : thread_([this, body = std::move(body)] { Run(body); }) {}
  ~PosixLibraryThread() override { Join(); }

  // Waits for the thread's end.
  void Join() override {
    if (thread_.joinable()) thread_.join();
  }

  bool WaitFinished(uint32_t timeoutMs) override {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return finished_; });
  }

private:
  void Run(const std::function<void()> &body) {
    body();
    std::lock_guard<std::mutex> hold(lock_);
    finished_ = true;
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool finished_ = false; // guarded by lock_: the body has returned
  std::thread thread_;
};

} // namespace

std::unique_ptr<LibraryThread> StartLibraryThread(std::function<void()> body) {
  try {
    return std::make_unique<PosixLibraryThread>(std::move(body));
  } catch (const std::system_error &) {
    return nullptr;
  }
}

} // namespace wqx
