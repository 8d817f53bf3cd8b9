#include "tests/support/strict_phone.h"

#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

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

// The answer to a request of Open, by its command; empty for any other.
std::vector<uint8_t> AnswerTo(const uint8_t *request, size_t n) {
  if (n < wqx::kHeaderSize) return {};
  std::vector<uint8_t> payload;
  uint16_t cmd = 0;
  switch (wqx::ReadHeader(request).cmd) {
  case wqx::WQX_CMD_REQ_GET_DIGEST_KEY: payload = {0, 0x10, 0, 0}; break; // refused: no digest
  case wqx::WQX_CMD_REQ_WQX_RESET: cmd = wqx::WQX_CMD_RSP_WQX_RESET; break;
  case wqx::WQX_CMD_REQ_GET_WQX_INFO:
    cmd = wqx::WQX_CMD_REQ_GET_WQX_INFO + 1;
    payload.assign(wqx::kWQXConfigSize, 0);
    wqx::PutU32(payload.data(), 4096); // the buffer length; solution version 0
    break;
  default: return {};
  }
  std::vector<uint8_t> answer(wqx::kHeaderSize);
  wqx::WriteHeader(answer.data(), wqx::PacketHeader{cmd, static_cast<uint32_t>(payload.size())});
  answer.insert(answer.end(), payload.begin(), payload.end());
  return answer;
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
    pollfd fds[3] = {{listen_[0], POLLIN, 0}, {listen_[1], POLLIN, 0}, {-1, POLLIN, 0}};
    {
      std::lock_guard<std::mutex> hold(lock_);
      Reap();
      fds[2].fd = session_[1]; // a request wakes the phone too
    }
    if (::poll(fds, 3, 10) <= 0) continue;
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

void StrictPhone::Answer(const uint8_t *request, size_t n) {
  std::vector<uint8_t> answer = AnswerTo(request, n);
  if (!answer.empty()) (void)::send(session_[0], answer.data(), answer.size(), MSG_NOSIGNAL);
}

// Closes the pipes the host has closed and answers what it wrote; a session
// whose pipes are both closed is over.
void StrictPhone::Reap() {
  for (int &fd : session_) {
    if (fd < 0) continue;
    if (HungUp(fd)) {
      ::close(fd);
      fd = -1;
      continue;
    }
    uint8_t message[4096];
    ssize_t n;
    while ((n = ::recv(fd, message, sizeof message, MSG_DONTWAIT)) > 0) {
      if (&fd == &session_[1] && session_[0] >= 0) Answer(message, static_cast<size_t>(n));
    }
  }
  if (session_[0] < 0 && session_[1] < 0) paired_ = false;
}

} // namespace wqxtest
