/*
 * Wraps a Unix SOCK_SEQPACKET socket, which keeps message borders, so one send meets one receive.
 * Connect throws on failure, while the later calls report it by their return value. Send, Receive
 * and WaitReadable start again when a signal interrupts them, so callers do not see EINTR.
 */
#include "bench/seqpacket_posix.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace wqxbench {
namespace {

constexpr int kHostSocketRoom = 2 * 262144; // as the library's pipes ask

sockaddr_un AddressOf(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero must fit too, so a path exactly as long as sun_path is refused.
  if (path.size() >= sizeof(address.sun_path)) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

wqx::FileDescriptor NewSocket() {
  wqx::FileDescriptor fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  return fd;
}

} // namespace

SeqPacketSocket SeqPacketSocket::Connect(const std::string &path) {
  SeqPacketSocket s(NewSocket());
  int room = kHostSocketRoom;
  ::setsockopt(s.fd_.Get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof(room));
  ::setsockopt(s.fd_.Get(), SOL_SOCKET, SO_SNDBUF, &room, sizeof(room));
  sockaddr_un address = AddressOf(path);
  if (::connect(s.fd_.Get(), reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
    throw std::runtime_error("connect " + path + ": " + std::strerror(errno));
  return s;
}

bool SeqPacketSocket::Send(const void *data, size_t count) {
  ssize_t sent;
  // Without MSG_NOSIGNAL a send to a peer that has gone would raise SIGPIPE and by default end the
  // process.
  do sent = ::send(fd_.Get(), data, count, MSG_NOSIGNAL);
  while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(count);
}

int64_t SeqPacketSocket::Receive(void *buffer, size_t capacity) {
  ssize_t got;
  do got = ::recv(fd_.Get(), buffer, capacity, 0);
  while (got < 0 && errno == EINTR);
  return got;
}

bool SeqPacketSocket::WaitReadable(int timeoutMs) {
  pollfd p{fd_.Get(), POLLIN, 0};
  int ready;
  do ready = ::poll(&p, 1, timeoutMs);
  while (ready < 0 && errno == EINTR);
  // A closed connection also counts as ready; the Receive that follows then returns 0.
  return ready > 0;
}

void SeqPacketSocket::SetReceiveTimeout(int timeoutMs) {
  // 1,500 ms becomes 1 s and 500,000 microseconds; 0 removes the limit.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd_.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
}

void SeqPacketSocket::Shutdown() {
  // The descriptor stays open until the object ends, so its number cannot be reused under a thread
  // still blocked in Receive.
  if (fd_.Valid()) ::shutdown(fd_.Get(), SHUT_RDWR);
}

} // namespace wqxbench
