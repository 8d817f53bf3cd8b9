/*
 * Keeps open, jobs and close on one thread. Post queues under the mutex, Loop takes one job at a
 * time and runs it unlocked, and Run wraps Post with a wait. Once stopping_ or lost_ is set, Post
 * refuses by calling the job with false, and DropAll does the same for those already queued.
 */
#include "mount/phone_worker.h"

#include "cli/cli_failure.h"
#include "cli/last_error_text.h"
#include "wqxefs.h"

#include <chrono>
#include <future>

namespace wqxmount {
namespace {

// How often an idle worker looks whether the phone is still there.
constexpr std::chrono::milliseconds kIdleCheck{500};

} // namespace

PhoneWorker::PhoneWorker(const std::string &devicePath, std::function<void()> onLost) : onLost_(std::move(onLost)) {
  std::promise<std::string> opened;
  std::future<std::string> failure = opened.get_future();
  thread_ = std::thread([this, devicePath, &opened] {
    if (!WQXEFS_Open(devicePath.c_str())) {
      opened.set_value("cannot open the phone at " + devicePath + ": " +
                       wqxcli::DescribeLastError(WQXEFS_GetLastError()));
      return;
    }
    opened.set_value("");
    Loop();
    WQXEFS_Close();
  });
  std::string why = failure.get();
  if (!why.empty()) {
    // The thread has to be joined before the throw: destroying a joinable std::thread ends the
    // program.
    thread_.join();
    throw wqxcli::CliFailure(why);
  }
}

PhoneWorker::~PhoneWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool PhoneWorker::Run(const std::function<void()> &job) {
  std::mutex doneMutex;
  std::condition_variable doneWake;
  bool done = false;
  bool ran = false;
  Post([&](bool phoneThere) {
    if (phoneThere) job();
    // Notifying under the lock keeps Run from returning, and its stack variables from going, while
    // the worker still uses them.
    std::lock_guard<std::mutex> lock(doneMutex);
    ran = phoneThere;
    done = true;
    doneWake.notify_one();
  });
  std::unique_lock<std::mutex> lock(doneMutex);
  doneWake.wait(lock, [&] { return done; });
  return ran;
}

void PhoneWorker::Post(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!lost_ && !stopping_) {
      jobs_.push_back(std::move(job));
      wake_.notify_one();
      return;
    }
  }
  // Runs on the caller's thread with mutex_ released, so a refused job may itself call Post or
  // Lost.
  job(false);
}

bool PhoneWorker::Lost() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lost_;
}

// Jobs run one after the other; between them, and every half second when
// idle, the worker looks whether the library still holds the phone.
void PhoneWorker::Loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!wake_.wait_for(lock, kIdleCheck, [this] { return stopping_ || !jobs_.empty(); })) {
        lock.unlock();
        if (!WQXEFS_IsOpen()) NoteLoss();
        continue;
      }
      if (stopping_ || lost_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job(true);
    if (!WQXEFS_IsOpen()) NoteLoss();
  }
  // Jobs still queued at a stop get false here, so no Run waits forever.
  DropAll();
}

void PhoneWorker::NoteLoss() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Later idle checks find the phone still closed; this return keeps onLost_ to one call.
    if (lost_) return;
    lost_ = true;
  }
  DropAll();
  onLost_();
}

void PhoneWorker::DropAll() {
  std::deque<Job> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(jobs_);
  }
  for (Job &job : dropped) job(false);
}

} // namespace wqxmount
