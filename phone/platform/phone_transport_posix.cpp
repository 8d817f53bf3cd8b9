// The phone's side of the stand-in on POSIX systems: two listening Unix
// sockets of type SOCK_SEQPACKET, "N\10" and "N\11", in the device folder.
// Every transfer to the host is one message on "10"; what the host writes on
// "11" is read message by message. A cancel is an eventfd polled beside the
// sockets, never a signal.
#include "phone/platform/phone_transport.h"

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

using Clock = std::chrono::steady_clock;

// The milliseconds left until deadline, 0 when it has passed.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Clock::time_point After(int32_t ms) { return Clock::now() + std::chrono::milliseconds(ms); }

class SocketSession final : public PhoneSession {
public:
  SocketSession(FileDescriptor toHost, FileDescriptor fromHost, int listenIn, int listenOut, int cancel,
                int32_t stalledHostMs)
      : toHost_(std::move(toHost)), fromHost_(std::move(fromHost)), listenIn_(listenIn), listenOut_(listenOut),
        cancel_(cancel), stalledHostMs_(stalledHostMs), maxTransfer_(RaiseSendBuffer(toHost_.Get())) {}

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
    Clock::time_point deadline = After(timeoutMs < 0 ? 0 : timeoutMs);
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

  // Waits for room to send, at most the stall limit. False when the host is
  // gone, has not read within the limit, or on a cancel.
  bool WaitWritable() const {
    Clock::time_point deadline = After(stalledHostMs_);
    for (;;) {
      pollfd fds[4] = {{toHost_.Get(), POLLOUT, 0}, {cancel_, POLLIN, 0}, {listenIn_, POLLIN, 0},
                       {listenOut_, POLLIN, 0}};
      int ready = PollFor(fds, 4, RemainingMs(deadline));
      if (ready <= 0 || Readable(fds[1]) || HungUp(fds[0])) return false;
      RefuseWaiting(fds[2], fds[3]);
      if (fds[0].revents & POLLOUT) return true;
    }
  }

  FileDescriptor toHost_;
  FileDescriptor fromHost_;
  int listenIn_;
  int listenOut_;
  int cancel_;
  int32_t stalledHostMs_;
  uint32_t maxTransfer_;
  bool ended_ = false;
};

// A connection the phone has taken on one pipe, waiting for its partner on
// the other, and since when.
struct Half {
  FileDescriptor fd;
  Clock::time_point since;
};

class SocketPublication final : public PhonePublication {
public:
  SocketPublication(std::string devicePath, FileDescriptor listenIn, FileDescriptor listenOut,
                    FileDescriptor cancel, const HostLimits &limits)
      : devicePath_(std::move(devicePath)), listenIn_(std::move(listenIn)), listenOut_(std::move(listenOut)),
        cancel_(std::move(cancel)), limits_(limits) {}

  ~SocketPublication() override { Withdraw(); }

  // The sockets' names go: a connect finds no phone. The listening sockets
  // stay open for the session, which refuses what is already queued.
  void Withdraw() override {
    if (withdrawn_) return;
    withdrawn_ = true;
    ::unlink((devicePath_ + "\\10").c_str());
    ::unlink((devicePath_ + "\\11").c_str());
  }

  const std::string &DevicePath() const override { return devicePath_; }

  std::unique_ptr<PhoneSession> Accept() override {
    Half in, out; // the host's connections to "10" and "11"
    while (!(in.fd.Valid() && out.fd.Valid())) {
      pollfd fds[5] = {{cancel_.Get(), POLLIN, 0}, {listenIn_.Get(), POLLIN, 0}, {listenOut_.Get(), POLLIN, 0},
                       {in.fd.Get(), 0, 0}, {out.fd.Get(), 0, 0}};
      if (PollFor(fds, 5, PairingWait(in, out)) < 0 || Readable(fds[0])) return nullptr;
      if (in.fd.Valid() && HungUp(fds[3])) in.fd.Reset(); // a half session whose host went away
      if (out.fd.Valid() && HungUp(fds[4])) out.fd.Reset();
      if (Readable(fds[1])) TakeNext(listenIn_.Get(), &in);
      if (Readable(fds[2])) TakeNext(listenOut_.Get(), &out);
      if (in.fd.Valid() && out.fd.Valid()) DropEnded(&in.fd, &out.fd);
      DropUnpaired(&in, &out);
    }
    return std::make_unique<SocketSession>(std::move(in.fd), std::move(out.fd), listenIn_.Get(),
                                           listenOut_.Get(), cancel_.Get(), limits_.stalledHostMs);
  }

  void Cancel() override {
    uint64_t one = 1;
    ssize_t written = ::write(cancel_.Get(), &one, sizeof one);
    (void)written; // the counter cannot overflow from one signal
  }

private:
  // How long Accept's poll may wait: without limit while no half waits,
  // else until the waiting half's pairing time is out.
  int PairingWait(const Half &in, const Half &out) const {
    if (in.fd.Valid() == out.fd.Valid()) return -1;
    return RemainingMs((in.fd.Valid() ? in.since : out.since) + std::chrono::milliseconds(limits_.pairingMs));
  }

  // Takes the next connection waiting on the pipe. While an older one waits
  // there for its partner and its host is still connected, the newer one is
  // refused: the phone pairs the first host's own two pipes, however late
  // its thread takes them, never one host's "10" with another's "11". Once
  // the older one's host has left, the newer one takes its place.
  static void TakeNext(int listenFd, Half *slot) {
    FileDescriptor taken(accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!taken.Valid() || (slot->fd.Valid() && !Gone(slot->fd.Get()))) return; // closed: refused
    slot->fd = std::move(taken);
    slot->since = Clock::now();
  }

  // Whether the host of a connection has closed it. Never blocks.
  static bool Gone(int fd) {
    pollfd p{fd, 0, 0};
    return PollFor(&p, 1, 0) > 0 && HungUp(p);
  }

  // A half whose partner has not come within the pairing time holds the
  // phone for nobody: it is dropped.
  void DropUnpaired(Half *in, Half *out) const {
    if (in->fd.Valid() == out->fd.Valid()) return;
    Half &waiting = in->fd.Valid() ? *in : *out;
    if (RemainingMs(waiting.since + std::chrono::milliseconds(limits_.pairingMs)) == 0) waiting.fd.Reset();
  }

  // A connection whose host left while it waited in the backlog is no half
  // of a session. Never blocks.
  static void DropEnded(FileDescriptor *in, FileDescriptor *out) {
    if (Gone(in->Get())) in->Reset();
    if (Gone(out->Get())) out->Reset();
  }

  std::string devicePath_;
  FileDescriptor listenIn_;
  FileDescriptor listenOut_;
  FileDescriptor cancel_;
  HostLimits limits_;
  bool withdrawn_ = false;
};

// A socket address for path, or false when the path is too long for one.
bool AddressOf(const std::string &path, sockaddr_un *address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether a listening socket answers at the address: another phone is live
// there (a full backlog counts as live). Never blocks.
bool SocketAnswers(const sockaddr_un &address) {
  FileDescriptor probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe.Valid()) return false;
  return ::connect(probe.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 ||
         errno == EAGAIN;
}

// Whether path is free for a socket of this phone: missing, or a socket
// left behind by a phone that is gone (which the rename replaces).
bool PlaceFree(const std::string &path, std::string *error) {
  sockaddr_un address;
  struct stat info;
  if (!AddressOf(path, &address) || ::lstat(path.c_str(), &info) != 0) return true;
  if (!S_ISSOCK(info.st_mode)) {
    *error = path + " exists and is not a socket";
    return false;
  }
  if (SocketAnswers(address)) {
    *error = "a phone is already published at " + path;
    return false;
  }
  return true;
}

// Binds and listens on path (replacing a file left there). Returns an
// invalid descriptor with *error on failure.
FileDescriptor Listen(const std::string &path, std::string *error) {
  sockaddr_un address;
  if (!AddressOf(path, &address)) {
    *error = "socket path " + path + " is longer than " + std::to_string(sizeof address.sun_path - 1) + " bytes";
    return FileDescriptor();
  }
  ::unlink(path.c_str());
  FileDescriptor fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.Valid() || ::bind(fd.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(fd.Get(), kListenBacklog) != 0) {
    *error = SystemText("cannot listen on " + path);
    ::unlink(path.c_str());
    return FileDescriptor();
  }
  return fd;
}

// The name a pipe's socket listens under before it is published: never one
// that discovery lists, nor the socket of another phone's name (a name holds
// no "\").
std::string Unpublished(const std::string &socketPath) { return socketPath + ".new"; }

// Listens on both pipes under their unpublished names, then renames them
// into place, "11" first: a host that finds "10" finds "11" beside it, and
// both already listen. Returns false with *error, leaving nothing behind.
bool ListenAndPublish(const std::string &devicePath, FileDescriptor *listenIn, FileDescriptor *listenOut,
                      std::string *error) {
  const std::string in = devicePath + "\\10", out = devicePath + "\\11";
  if (!PlaceFree(in, error) || !PlaceFree(out, error)) return false;
  *listenOut = Listen(Unpublished(out), error);
  if (listenOut->Valid()) *listenIn = Listen(Unpublished(in), error);
  if (listenIn->Valid()) {
    if (::rename(Unpublished(out).c_str(), out.c_str()) == 0 && ::rename(Unpublished(in).c_str(), in.c_str()) == 0)
      return true;
    *error = SystemText("cannot publish " + devicePath);
    ::unlink(out.c_str());
  }
  ::unlink(Unpublished(in).c_str());
  ::unlink(Unpublished(out).c_str());
  return false;
}

} // namespace

std::string PhoneDevicePath(const std::string &deviceFolder, const std::string &name) {
  return deviceFolder + "/" + name;
}

std::unique_ptr<PhonePublication> PublishPhone(const std::string &deviceFolder, const std::string &name,
                                               std::string *error, const HostLimits &limits) {
  if (!ValidPhoneName(name)) {
    *error = BadPhoneNameText(name);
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
  FileDescriptor listenIn, listenOut;
  if (!ListenAndPublish(devicePath, &listenIn, &listenOut, error)) return nullptr;
  return std::make_unique<SocketPublication>(devicePath, std::move(listenIn), std::move(listenOut),
                                             std::move(cancel), limits);
}

} // namespace wqx
