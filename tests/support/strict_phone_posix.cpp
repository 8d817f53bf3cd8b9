#include "tests/support/strict_phone.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace wqxtest {
namespace {

int Listen(const std::string &path) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) ADD_FAILURE() << "socket path too long: " << path;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || listen(fd, 8) != 0)
    ADD_FAILURE() << "cannot listen at " << path;
  return fd;
}

bool HungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR));
}

} // namespace

StrictPhone::StrictPhone(const std::string &folder) : path_(folder + "/strict") {
  listen_[0] = Listen(path_ + "\\10");
  listen_[1] = Listen(path_ + "\\11");
  thread_ = std::thread([this] { Serve(); });
}

StrictPhone::~StrictPhone() {
  done_ = true;
  thread_.join();
  Unplug();
  for (int fd : listen_)
    if (fd >= 0) ::close(fd);
}

void StrictPhone::Unplug() {
  std::lock_guard<std::mutex> hold(lock_);
  for (int &fd : session_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  paired_ = false;
}

void StrictPhone::Serve() {
  while (!done_) {
    pollfd fds[2] = {{listen_[0], POLLIN, 0}, {listen_[1], POLLIN, 0}};
    {
      std::lock_guard<std::mutex> hold(lock_);
      Reap();
    }
    if (::poll(fds, 2, 10) <= 0) continue;
    std::lock_guard<std::mutex> hold(lock_);
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      int fd = accept4(listen_[i], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      if (HungUp(fd)) {
        // The host closed it before the phone took it: no session of it.
        ::close(fd);
        continue;
      }
      // A pipe the host closed before it connected this one is seen closed
      // now: the system marks the hang-up before the close returns.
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

// Closes the pipes the host has closed and drops what it wrote; a session
// whose pipes are both closed is over.
void StrictPhone::Reap() {
  for (int &fd : session_) {
    if (fd < 0) continue;
    if (HungUp(fd)) {
      ::close(fd);
      fd = -1;
      continue;
    }
    char discard[4096];
    while (::recv(fd, discard, sizeof discard, MSG_DONTWAIT) > 0) {
    }
  }
  if (session_[0] < 0 && session_[1] < 0) paired_ = false;
}

} // namespace wqxtest
