// Watches for Ctrl-C while a transfer runs on the calling thread, and asks
// the library to stop the transfer when it comes. The stop call is made on
// the watcher's own thread, which the library allows for its two stop
// operations; the signal handler itself never calls the library. At every
// look it also calls the watch's tick, so that a bar can show a wait while
// the library sends no progress.
#pragma once

#include "wqxefs.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace wqxcli {

class TransferWatch {
public:
  using StopCall = WQXBOOL(WQXEFS_CALL *)(void);

  // Starts watching; `stop` is WQXEFS_ReadFileStop or WQXEFS_WriteFileStop.
  explicit TransferWatch(StopCall stop, std::function<void()> tick = {});
  // Ends the watch and joins the thread.
  ~TransferWatch();
  TransferWatch(const TransferWatch &) = delete;
  TransferWatch &operator=(const TransferWatch &) = delete;

private:
  void Run(StopCall stop, const std::function<void()> &tick);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

} // namespace wqxcli
