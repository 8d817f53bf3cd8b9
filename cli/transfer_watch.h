// Watches for Ctrl-C while a transfer runs on the calling thread, and asks
// the library to stop the transfer when it comes. The stop call is made on
// the watcher's own thread, which the library allows for its two stop
// operations; the signal handler itself never calls the library.
#pragma once

#include "wqxefs.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace wqxcli {

class TransferWatch {
public:
  using StopCall = WQXBOOL(WQXEFS_CALL *)(void);

  // Starts watching; `stop` is WQXEFS_ReadFileStop or WQXEFS_WriteFileStop.
  explicit TransferWatch(StopCall stop);
  // Ends the watch and joins the thread.
  ~TransferWatch();
  TransferWatch(const TransferWatch &) = delete;
  TransferWatch &operator=(const TransferWatch &) = delete;

private:
  void Run(StopCall stop);

  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

} // namespace wqxcli
