// The state of one benchmark run: its temporary folder (the served files,
// the device folder, the raw sockets) and the phones, which end before the
// folder is removed.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bench/bench_phone.h"

namespace wqxbench {

class Run {
public:
  Run();
  ~Run();
  Run(const Run &) = delete;
  Run &operator=(const Run &) = delete;
  const std::string &Folder() const { return folder_; }
  const std::string &Served() const { return served_; }
  const std::string &Devices() const { return devices_; }
  // The phone of that setup, started on first use.
  BenchPhone &PhoneOf(const PhoneSetup &setup);

private:
  std::string folder_;
  std::string served_;
  std::string devices_;
  std::mutex lock_;
  std::map<std::string, std::unique_ptr<BenchPhone>> phones_; // guarded by lock_
};

Run &TheRun();

} // namespace wqxbench
