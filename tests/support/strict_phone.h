// StrictPhone: a phone on the stand-in's sockets (POSIX) that serves one
// session at a time and refuses, closing it at once, any connection that
// comes while a pipe of its session is still open: stricter than the
// emulator, which lets a host that hangs up and connects again at once in.
// It answers what Open asks (the key request with an error answer, the reset,
// the device information of an SV1 phone) and drops every other message the
// host writes; Unplug ends the session as an unplugged phone does.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace wqxtest {

class StrictPhone {
public:
  // Publishes the phone "strict" in folder.
  explicit StrictPhone(const std::string &folder);
  ~StrictPhone();
  StrictPhone(const StrictPhone &) = delete;
  StrictPhone &operator=(const StrictPhone &) = delete;

  const std::string &DevicePath() const { return path_; }
  int Refused() const { return refused_.load(); }
  int Sessions() const { return sessions_.load(); }
  // Closes the session's pipes; the host's next read fails.
  void Unplug();

private:
  void Serve();
  void Reap();
  void Answer(const uint8_t *request, size_t n);

  std::string path_;
  int listen_[2] = {-1, -1};
  std::mutex lock_;
  int session_[2] = {-1, -1}; // guarded by lock_
  bool paired_ = false;        // guarded by lock_: both pipes connected since the session began
  std::atomic<bool> done_{false};
  std::atomic<int> refused_{0};
  std::atomic<int> sessions_{0};
  std::thread thread_;
};

} // namespace wqxtest
