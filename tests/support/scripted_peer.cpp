#include "tests/support/scripted_peer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace wqxtest {
namespace {

constexpr size_t kMaxMessage = 262144;
constexpr int kSendBuffer = 2 * 262144;

wqx::FileDescriptor Listen(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  wqx::FileDescriptor fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.Valid() || bind(fd.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      listen(fd.Get(), 4) != 0)
    throw std::runtime_error("cannot listen on " + path + ": " + std::strerror(errno));
  return fd;
}

std::chrono::steady_clock::time_point After(int ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

} // namespace

ScriptedPeer::ScriptedPeer(const std::string &folder, const std::string &name)
    : devicePath_(folder + "/" + name), path10_(devicePath_ + "\\10"), path11_(devicePath_ + "\\11") {
  wake_ = wqx::FileDescriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_.Valid()) throw std::runtime_error("no eventfd");
  listen10_ = Listen(path10_);
  listen11_ = Listen(path11_);
  thread_ = std::thread(&ScriptedPeer::Run, this);
}

ScriptedPeer::~ScriptedPeer() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    quit_ = true;
  }
  Wake();
  thread_.join();
  CloseSession();
  ::unlink(path10_.c_str());
  ::unlink(path11_.c_str());
}

void ScriptedPeer::Wake() {
  uint64_t one = 1;
  ssize_t ignored = ::write(wake_.Get(), &one, sizeof one);
  (void)ignored;
}

void ScriptedPeer::Run() {
  for (;;) {
    pollfd fds[5] = {{wake_.Get(), POLLIN, 0},
                     {conn10_.Get(), POLLIN, 0},
                     {conn11_.Get(), POLLIN, 0},
                     {listen10_.Get(), POLLIN, 0},
                     {listen11_.Get(), POLLIN, 0}};
    if (poll(fds, 5, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) {
      uint64_t count;
      ssize_t ignored = ::read(wake_.Get(), &count, sizeof count);
      (void)ignored;
      std::unique_lock<std::mutex> hold(lock_);
      if (quit_) return;
      if (unplugRequested_) {
        unplugRequested_ = false;
        hold.unlock();
        CloseSession();
      }
    }
    // Connection events before new connections: a library that closed and
    // reconnects at once must not find the phone still busy.
    if (fds[2].revents != 0) ReceiveFromLibrary();
    if (fds[1].revents != 0) WatchToPhone();
    if (fds[3].revents != 0) Accept(listen10_, true);
    if (fds[4].revents != 0) Accept(listen11_, false);
  }
}

void ScriptedPeer::Accept(const wqx::FileDescriptor &listener, bool toPhone) {
  wqx::FileDescriptor fd(accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!fd.Valid()) return;
  wqx::FileDescriptor &slot = toPhone ? conn10_ : conn11_;
  if (slot.Valid()) return; // busy: the new connection closes at once
  if (toPhone) {
    int size = kSendBuffer;
    setsockopt(fd.Get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    std::lock_guard<std::mutex> send(sendLock_);
    slot = std::move(fd);
  } else {
    slot = std::move(fd);
  }
  std::lock_guard<std::mutex> hold(lock_);
  (toPhone ? connected10_ : connected11_) = true;
  if (toPhone) ++sessions_;
  changed_.notify_all();
}

void ScriptedPeer::ReceiveFromLibrary() {
  Bytes message(kMaxMessage);
  ssize_t n = recv(conn11_.Get(), message.data(), message.size(), MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    conn11_.Reset();
    std::lock_guard<std::mutex> hold(lock_);
    connected11_ = false;
    changed_.notify_all();
    return;
  }
  Responder responder;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stream_.insert(stream_.end(), message.begin(), message.begin() + n);
    responder = responder_;
    changed_.notify_all();
  }
  if (responder) responder(*this);
}

// The library never writes on "10": anything readable there is its close.
void ScriptedPeer::WatchToPhone() {
  uint8_t byte;
  ssize_t n = recv(conn10_.Get(), &byte, 1, MSG_DONTWAIT);
  if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) return;
  shutdown(conn10_.Get(), SHUT_RDWR);
  {
    std::lock_guard<std::mutex> send(sendLock_);
    conn10_.Reset();
  }
  std::lock_guard<std::mutex> hold(lock_);
  connected10_ = false;
  changed_.notify_all();
}

// Runs on the peer's thread (or after it ended). The shutdown first ends a
// Send blocked on "10", which holds sendLock_.
void ScriptedPeer::CloseSession() {
  if (conn10_.Valid()) shutdown(conn10_.Get(), SHUT_RDWR);
  {
    std::lock_guard<std::mutex> send(sendLock_);
    conn10_.Reset();
  }
  conn11_.Reset();
  std::lock_guard<std::mutex> hold(lock_);
  connected10_ = connected11_ = false;
  ++unplugs_;
  changed_.notify_all();
}

void ScriptedPeer::Unplug() {
  if (OnPeerThread()) {
    CloseSession();
    return;
  }
  std::unique_lock<std::mutex> hold(lock_);
  unsigned target = unplugs_ + 1;
  unplugRequested_ = true;
  hold.unlock();
  Wake();
  hold.lock();
  changed_.wait_until(hold, After(10000), [&] { return unplugs_ >= target; });
}

bool ScriptedPeer::WaitConnected(int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_until(hold, After(timeoutMs), [&] { return connected10_ && connected11_; });
}

bool ScriptedPeer::WaitSession(int n, int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_until(hold, After(timeoutMs), [&] { return sessions_ >= n && connected10_ && connected11_; });
}

bool ScriptedPeer::WaitDisconnected(int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_until(hold, After(timeoutMs), [&] { return !connected10_ && !connected11_; });
}

bool ScriptedPeer::Connected() const {
  std::lock_guard<std::mutex> hold(lock_);
  return connected10_ && connected11_;
}

int ScriptedPeer::Sessions() const {
  std::lock_guard<std::mutex> hold(lock_);
  return sessions_;
}

bool ScriptedPeer::Send(const void *data, size_t length, int timeoutMs) {
  auto deadline = After(timeoutMs);
  std::lock_guard<std::mutex> send(sendLock_);
  if (!conn10_.Valid()) return false;
  for (;;) {
    ssize_t sent = ::send(conn10_.Get(), data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<size_t>(sent) == length;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd = {conn10_.Get(), POLLOUT, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

size_t ScriptedPeer::Available() const {
  std::lock_guard<std::mutex> hold(lock_);
  return stream_.size();
}

bool ScriptedPeer::WaitForBytes(size_t n, int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_until(hold, After(timeoutMs), [&] { return stream_.size() >= n; });
}

ScriptedPeer::Bytes ScriptedPeer::Peek() const {
  std::lock_guard<std::mutex> hold(lock_);
  return stream_;
}

ScriptedPeer::Bytes ScriptedPeer::Take(size_t n) {
  std::lock_guard<std::mutex> hold(lock_);
  if (n > stream_.size()) n = stream_.size();
  Bytes taken(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(n));
  stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(n));
  return taken;
}

ScriptedPeer::Bytes ScriptedPeer::TakeAll() { return Take(SIZE_MAX); }

void ScriptedPeer::SetResponder(Responder responder) {
  std::lock_guard<std::mutex> hold(lock_);
  responder_ = std::move(responder);
}

} // namespace wqxtest
