#include "ui/phone_worker.h"

#include "cli/device_choice.h"
#include "cli/phone_session.h"
#include "wqxefs.h"

namespace wqxui {

PhoneWorker::PhoneWorker(std::string chosen) : chosen_(std::move(chosen)), thread_([this] { Loop(); }) {}

PhoneWorker::~PhoneWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::future<void> PhoneWorker::Post(std::function<void()> job) {
  std::packaged_task<void()> task(std::move(job));
  std::future<void> done = task.get_future();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(task));
  }
  wake_.notify_one();
  return done;
}

void PhoneWorker::Run(std::function<void()> job) { Post(std::move(job)).get(); }

std::string PhoneWorker::OpenPhone() {
  if (!open_.empty() && WQXEFS_IsOpen()) return open_;
  Forget();
  std::string path;
  if (wqxcli::IsDevicePath(chosen_)) {
    path = chosen_;
  } else {
    std::vector<std::string> found = Attached();
    path = chosen_.empty() ? wqxcli::ChooseDevice(found) : wqxcli::FindPhoneNamed(chosen_, found);
  }
  if (!WQXEFS_Open(path.c_str())) wqxcli::FailWithLastError("cannot open the phone at " + path);
  open_ = path;
  return open_;
}

std::vector<std::string> PhoneWorker::Attached() { return wqxcli::AttachedPhones(); }

void PhoneWorker::Choose(const std::string &devicePath) {
  Forget();
  chosen_ = devicePath;
}

void PhoneWorker::Forget() {
  if (!open_.empty()) WQXEFS_Close();
  open_.clear();
}

void PhoneWorker::Loop() {
  for (;;) {
    std::packaged_task<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      if (jobs_.empty()) break;
      task = std::move(jobs_.front());
      jobs_.pop_front();
    }
    task();
  }
  Forget();
}

} // namespace wqxui
