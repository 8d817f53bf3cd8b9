// The one thread that holds the phone. The library serves one call at a
// time, so every call of the mount runs here, in the order the jobs came;
// FUSE's threads hand jobs over and wait for them (or, for a read that fills
// a cache, only for the bytes they need). A job waits at most for the jobs
// before it, each bounded by the library's own time limits.
//
// The phone's loss ends every job that waits and every later one at once,
// and is told once through the loss handler.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace wqxmount {

class PhoneWorker {
public:
  // A job is told whether the phone is there: false when it is dropped
  // because the phone was lost or the worker stops, without a library call.
  using Job = std::function<void(bool phoneThere)>;

  // Opens the phone at the device path on the worker's thread. Throws
  // CliFailure when it cannot be opened. onLost runs once, on the worker's
  // thread, when the phone is found gone.
  PhoneWorker(const std::string &devicePath, std::function<void()> onLost);
  // Stops after the job that runs, drops the others and closes the phone.
  ~PhoneWorker();
  PhoneWorker(const PhoneWorker &) = delete;
  PhoneWorker &operator=(const PhoneWorker &) = delete;

  // Runs the job on the worker and returns once it ran; false (the job not
  // run) when the phone is lost. Any thread but the worker's.
  bool Run(const std::function<void()> &job);

  // Queues the job and returns at once.
  void Post(Job job);

  bool Lost();

private:
  void Loop();
  void NoteLoss();
  void DropAll();

  std::function<void()> onLost_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  bool lost_ = false;
  std::thread thread_;
};

} // namespace wqxmount
