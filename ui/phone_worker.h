// The one thread that talks to the phone. The library serves one call at a
// time, so every request of the page that needs the phone becomes a job on
// this thread's queue, run in the order they came, with the phone open.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wqxui {

class PhoneWorker {
public:
  // `chosen`: the phone that -d named (its name or device path), or empty
  // for the only phone attached. Starts the thread.
  explicit PhoneWorker(std::string chosen);
  // Runs the jobs already queued, closes the phone and joins the thread.
  ~PhoneWorker();
  PhoneWorker(const PhoneWorker &) = delete;
  PhoneWorker &operator=(const PhoneWorker &) = delete;

  // Queues the job and returns at once; the future carries what the job
  // threw.
  std::future<void> Post(std::function<void()> job);

  // Queues the job and waits for it; rethrows what it threw.
  void Run(std::function<void()> job);

  // Inside a job: opens the chosen phone unless it is open and returns its
  // device path. Throws CliFailure when no phone can be opened.
  std::string OpenPhone();

  // Inside a job: the device paths of the phones attached now.
  std::vector<std::string> Attached();

  // Inside a job: from now on talk to the phone at `devicePath` (closing
  // the one open).
  void Choose(const std::string &devicePath);

  // Inside a job: closes the phone after a transfer lost it, so the next
  // job opens it again.
  void Forget();

private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> jobs_;
  bool ending_ = false;
  // Only the worker thread touches these.
  std::string chosen_;
  std::string open_;
  std::thread thread_;
};

} // namespace wqxui
