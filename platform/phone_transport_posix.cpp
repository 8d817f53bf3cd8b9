// The phone's side of the stand-in on POSIX systems: two listening Unix
// sockets of type SOCK_SEQPACKET, "N\10" and "N\11", in the device folder.
// Every transfer to the host is one message on "10"; what the host writes on
// "11" is read message by message. A cancel is an eventfd polled beside the
// sockets, never a signal.
#include "platform/phone_transport.h"

#include "platform/file_descriptor_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace wqx {
namespace {

// The send buffer asked for on "10": room for a few full transfers, so that
// the next one is under way while the host reads the last.
constexpr int kSendBufferWanted = 4 * static_cast<int>(kPhoneTransferMax);
// What the system keeps of a message's room for its own bookkeeping.
constexpr int kMessageOverhead = 64;
constexpr int kListenBacklog = 8;

std::string SystemText(const std::string &what) { return what + ": " + std::strerror(errno); }

// Accepts one waiting connection and closes it at once: the phone is busy.
// Never blocks (the listening socket is non-blocking); serve thread only.
void RefuseOne(int listenFd) {
  int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd >= 0) ::close(fd);
}

// Whether poll reported the end of a connection.
bool HungUp(const pollfd &p) { return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }
bool Readable(const pollfd &p) { return (p.revents & POLLIN) != 0; }

// Polls, repeating after a signal. Returns poll's result. Blocks up to
// timeoutMs (-1: without limit); the caller's thread only.
int PollFor(pollfd *fds, nfds_t count, int timeoutMs) {
  for (;;) {
    int r = ::poll(fds, count, timeoutMs);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// The largest message the system lets the connection send: its send buffer
// less the bookkeeping, at most kPhoneTransferMax. Never blocks.
uint32_t RaiseSendBuffer(int fd) {
  int wanted = kSendBufferWanted;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
  int actual = 0;
  socklen_t size = sizeof actual;
  if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &actual, &size) != 0 || actual <= 2 * kMessageOverhead)
    return 4096;
  uint32_t room = static_cast<uint32_t>(actual - kMessageOverhead);
  return room < kPhoneTransferMax ? room : kPhoneTransferMax;
}

class SocketSession final : public PhoneSession {
public:
  SocketSession(FileDescriptor toHost, FileDescriptor fromHost, int listenIn, int listenOut, int cancel)
      : toHost_(std::move(toHost)), fromHost_(std::move(fromHost)), listenIn_(listenIn), listenOut_(listenOut),
        cancel_(cancel), maxTransfer_(RaiseSendBuffer(toHost_.Get())) {}

  uint32_t MaxTransfer() const override { return maxTransfer_; }

  // Non-blocking sends, with poll waiting for room beside the cancel.
  bool Send(const uint8_t *data, uint32_t count) override {
    while (!ended_ && count > 0) {
      uint32_t piece = count < maxTransfer_ ? count : maxTransfer_;
      ssize_t sent = ::send(toHost_.Get(), data, piece, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent == static_cast<ssize_t>(piece)) {
        data += piece;
        count -= piece;
      } else if (sent < 0 && errno == EINTR) {
        continue;
      } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitWritable()) ended_ = true;
      } else if (sent < 0 && errno == EMSGSIZE && maxTransfer_ > 1) {
        maxTransfer_ /= 2; // the system caps the message: send smaller transfers
      } else {
        ended_ = true;
      }
    }
    return !ended_;
  }

  int32_t Receive(uint8_t *buffer, uint32_t room, int32_t timeoutMs) override {
    if (ended_ || room < kHostMessageMax) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
      int wait = timeoutMs < 0 ? -1 : RemainingMs(deadline);
      pollfd fds[5] = {{fromHost_.Get(), POLLIN, 0}, {toHost_.Get(), 0, 0}, {cancel_, POLLIN, 0},
                       {listenIn_, POLLIN, 0}, {listenOut_, POLLIN, 0}};
      int ready = PollFor(fds, 5, wait);
      if (ready < 0 || Readable(fds[2])) return End();
      // A host that closed and connects again at once is not refused: its
      // new connections wait for the next Accept.
      bool ending = HungUp(fds[0]) || HungUp(fds[1]);
      if (Readable(fds[0]) || HungUp(fds[0])) {
        int32_t got = ReadMessage(buffer, room); // what the host wrote before it closed comes first
        if (got != 0) return got;
      } else if (HungUp(fds[1])) {
        return End();
      }
      if (!ending) RefuseWaiting(fds[3], fds[4]);
      if (ready == 0 || (timeoutMs >= 0 && RemainingMs(deadline) == 0)) return 0;
    }
  }

private:
  static int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }

  int32_t End() {
    ended_ = true;
    return -1;
  }

  void RefuseWaiting(const pollfd &in, const pollfd &out) const {
    if (Readable(in)) RefuseOne(listenIn_);
    if (Readable(out)) RefuseOne(listenOut_);
  }

  // One message from "11": its length, 0 when none waits after all, -1 at
  // the end of the connection or for a message above the room.
  int32_t ReadMessage(uint8_t *buffer, uint32_t room) {
    iovec part{buffer, room};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    for (;;) {
      ssize_t got = ::recvmsg(fromHost_.Get(), &message, MSG_DONTWAIT);
      if (got > 0 && (message.msg_flags & MSG_TRUNC) == 0) return static_cast<int32_t>(got);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
      return End();
    }
  }

  // Waits for room to send. False when the host is gone or on a cancel.
  bool WaitWritable() const {
    for (;;) {
      pollfd fds[4] = {{toHost_.Get(), POLLOUT, 0}, {cancel_, POLLIN, 0}, {listenIn_, POLLIN, 0},
                       {listenOut_, POLLIN, 0}};
      if (PollFor(fds, 4, -1) < 0 || Readable(fds[1]) || HungUp(fds[0])) return false;
      RefuseWaiting(fds[2], fds[3]);
      if (fds[0].revents & POLLOUT) return true;
    }
  }

  FileDescriptor toHost_;
  FileDescriptor fromHost_;
  int listenIn_;
  int listenOut_;
  int cancel_;
  uint32_t maxTransfer_;
  bool ended_ = false;
};

class SocketPublication final : public PhonePublication {
public:
  SocketPublication(std::string devicePath, FileDescriptor listenIn, FileDescriptor listenOut,
                    FileDescriptor cancel)
      : devicePath_(std::move(devicePath)), listenIn_(std::move(listenIn)), listenOut_(std::move(listenOut)),
        cancel_(std::move(cancel)) {}

  ~SocketPublication() override {
    ::unlink((devicePath_ + "\\10").c_str());
    ::unlink((devicePath_ + "\\11").c_str());
  }

  const std::string &DevicePath() const override { return devicePath_; }

  std::unique_ptr<PhoneSession> Accept() override {
    FileDescriptor in, out; // the host's connections to "10" and "11"
    while (!(in.Valid() && out.Valid())) {
      pollfd fds[5] = {{cancel_.Get(), POLLIN, 0}, {listenIn_.Get(), POLLIN, 0}, {listenOut_.Get(), POLLIN, 0},
                       {in.Get(), 0, 0}, {out.Get(), 0, 0}};
      if (PollFor(fds, 5, -1) < 0 || Readable(fds[0])) return nullptr;
      if (in.Valid() && HungUp(fds[3])) in.Reset(); // a half session whose host went away
      if (out.Valid() && HungUp(fds[4])) out.Reset();
      TakeOrRefuse(fds[1], listenIn_.Get(), &in);
      TakeOrRefuse(fds[2], listenOut_.Get(), &out);
      if (in.Valid() && out.Valid()) DropEnded(&in, &out);
    }
    return std::make_unique<SocketSession>(std::move(in), std::move(out), listenIn_.Get(), listenOut_.Get(),
                                           cancel_.Get());
  }

  void Cancel() override {
    uint64_t one = 1;
    ssize_t written = ::write(cancel_.Get(), &one, sizeof one);
    (void)written; // the counter cannot overflow from one signal
  }

private:
  // The first connection on a pipe is kept; any further one is refused.
  static void TakeOrRefuse(const pollfd &listen, int listenFd, FileDescriptor *slot) {
    if (!Readable(listen)) return;
    if (slot->Valid()) {
      RefuseOne(listenFd);
      return;
    }
    *slot = FileDescriptor(accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  }

  // A connection whose host left while it waited in the backlog is no half
  // of a session. Never blocks.
  static void DropEnded(FileDescriptor *in, FileDescriptor *out) {
    pollfd fds[2] = {{in->Get(), 0, 0}, {out->Get(), 0, 0}};
    if (PollFor(fds, 2, 0) <= 0) return;
    if (HungUp(fds[0])) in->Reset();
    if (HungUp(fds[1])) out->Reset();
  }

  std::string devicePath_;
  FileDescriptor listenIn_;
  FileDescriptor listenOut_;
  FileDescriptor cancel_;
};


// Whether a listening socket answers at the address: another phone is live
// there (a full backlog counts as live). Never blocks.
bool SocketAnswers(const sockaddr_un &address) {
  FileDescriptor probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe.Valid()) return false;
  return ::connect(probe.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 ||
         errno == EAGAIN;
}

// Binds and listens on path; a socket file left behind by a phone that is
// gone is replaced. Returns an invalid descriptor with *error on failure.
FileDescriptor Listen(const std::string &path, std::string *error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    *error = "socket path " + path + " is longer than " + std::to_string(sizeof address.sun_path - 1) + " bytes";
    return FileDescriptor();
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      *error = path + " exists and is not a socket";
      return FileDescriptor();
    }
    if (SocketAnswers(address)) {
      *error = "a phone is already published at " + path;
      return FileDescriptor();
    }
    ::unlink(path.c_str());
  }
  FileDescriptor fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.Valid() || ::bind(fd.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(fd.Get(), kListenBacklog) != 0) {
    *error = SystemText("cannot listen on " + path);
    return FileDescriptor();
  }
  return fd;
}

} // namespace

std::string PhoneDevicePath(const std::string &deviceFolder, const std::string &name) {
  return deviceFolder + "/" + name;
}

std::unique_ptr<PhonePublication> PublishPhone(const std::string &deviceFolder, const std::string &name,
                                               std::string *error) {
  if (!ValidPhoneName(name)) {
    *error = "bad phone name \"" + name + "\": it must be a file name without \"/\" or \"\\\"";
    return nullptr;
  }
  if (::mkdir(deviceFolder.c_str(), 0777) != 0 && errno != EEXIST) {
    *error = SystemText("cannot make the device folder " + deviceFolder);
    return nullptr;
  }
  FileDescriptor cancel(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!cancel.Valid()) {
    *error = SystemText("cannot make an event");
    return nullptr;
  }
  std::string devicePath = PhoneDevicePath(deviceFolder, name);
  // "11" first: the phone is listed once "10" exists beside it.
  FileDescriptor listenOut = Listen(devicePath + "\\11", error);
  if (!listenOut.Valid()) return nullptr;
  FileDescriptor listenIn = Listen(devicePath + "\\10", error);
  if (!listenIn.Valid()) {
    ::unlink((devicePath + "\\11").c_str());
    return nullptr;
  }
  return std::make_unique<SocketPublication>(devicePath, std::move(listenIn), std::move(listenOut),
                                             std::move(cancel));
}

} // namespace wqx
