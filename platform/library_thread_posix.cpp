// The library's threads on POSIX systems: a std::thread, joined. Neither
// dlclose nor exit holds a lock that a thread's end needs.
#include "platform/library_thread.h"

#include <system_error>
#include <thread>

namespace wqx {
namespace {

class PosixLibraryThread final : public LibraryThread {
public:
  explicit PosixLibraryThread(std::function<void()> body) : thread_(std::move(body)) {}
  ~PosixLibraryThread() override { Join(); }

  // Waits for the thread's end.
  void Join() override {
    if (thread_.joinable()) thread_.join();
  }

private:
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
