// The library's threads on POSIX systems: a std::thread, joined. Neither
// dlclose nor exit holds a lock that a thread's end needs. The body's return
// is announced under a lock of the object, so that a bounded wait can see it.
#include "platform/library_thread.h"

#include "base/deadline.h"
#include "base/mutex.h"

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

  bool WaitFinished(uint32_t timeoutMs) override EXCLUDES(lock_) {
    const TDeadline deadline(timeoutMs);
    MutexLock hold(lock_);
    while (!finished_) {
      if (!changed_.WaitUntil(lock_, deadline.At())) return finished_;
    }
    return true;
  }

private:
  void Run(const std::function<void()> &body) EXCLUDES(lock_) {
    body();
    MutexLock hold(lock_);
    finished_ = true;
    changed_.NotifyAll();
  }

  Mutex lock_;
  Condition changed_;
  bool finished_ GUARDED_BY(lock_) = false; // the body has returned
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
