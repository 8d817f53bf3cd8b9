// Open on an open link, against a phone that serves one session at a time
// and refuses any connection while a pipe of its session is still open (a
// stricter phone than the emulator, which lets a host that hangs up and
// connects again at once in). The old connection must be over, both pipes
// closed, before the new one connects. POSIX: the phone speaks the stand-in's
// sockets directly.
#include "link/usb_link.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

int Listen(const std::string &path) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || listen(fd, 8) != 0)
    ADD_FAILURE() << "cannot listen at " << path;
  return fd;
}

// The strict phone: pipe "10" and "11" of one session; a connection that
// comes while either pipe of the session is open is closed at once.
class StrictPhone {
public:
  explicit StrictPhone(const std::string &folder) : path_(folder + "/strict") {
    listen_[0] = Listen(path_ + "\\10");
    listen_[1] = Listen(path_ + "\\11");
    thread_ = std::thread([this] { Serve(); });
  }
  ~StrictPhone() {
    done_ = true;
    thread_.join();
    for (int fd : listen_) ::close(fd);
    for (int fd : session_)
      if (fd >= 0) ::close(fd);
  }
  const std::string &DevicePath() const { return path_; }
  int Refused() const { return refused_.load(); }
  int Sessions() const { return sessions_.load(); }

private:
  void Serve() {
    while (!done_) {
      pollfd fds[2] = {{listen_[0], POLLIN, 0}, {listen_[1], POLLIN, 0}};
      Reap();
      if (::poll(fds, 2, 10) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        int fd = accept4(listen_[i], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        // A pipe the host closed before it connected this one is seen closed
        // now (the system marks the hang-up as the close returns).
        Reap();
        if (session_[i] >= 0 || paired_) {
          ::close(fd);
          ++refused_;
          continue;
        }
        session_[i] = fd;
        if (session_[0] >= 0 && session_[1] >= 0) {
          paired_ = true;
          ++sessions_;
        }
      }
    }
  }

  // Closes the pipes of the session the host has closed; a session whose
  // pipes are both closed is over.
  void Reap() {
    for (int &fd : session_) {
      if (fd < 0) continue;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) {
        ::close(fd);
        fd = -1;
      } else if (p.revents & POLLIN) {
        char discard[256];
        (void)::recv(fd, discard, sizeof discard, MSG_DONTWAIT);
      }
    }
    if (session_[0] < 0 && session_[1] < 0) paired_ = false;
  }

  std::string path_;
  int listen_[2] = {-1, -1};
  int session_[2] = {-1, -1};
  bool paired_ = false; // both pipes connected since the session began
  std::atomic<bool> done_{false};
  std::atomic<int> refused_{0};
  std::atomic<int> sessions_{0};
  std::thread thread_;
};

TEST(LinkReopen, OpenOnAnOpenLinkEndsTheOldSessionFirst) {
  wqxtest::TempDir dir;
  StrictPhone phone(dir.Path());
  wqx::TUSBLowThreadReal link;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(link.Open(phone.DevicePath())) << "Open " << i;
    ASSERT_EQ(phone.Refused(), 0) << "Open " << i << " connected while the old session was open";
  }
  link.Close();
}

} // namespace
