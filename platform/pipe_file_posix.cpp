// The stand-in driver's pipes: a pipe file is a connection to the phone's
// SOCK_SEQPACKET socket at the pipe path. One message is one transfer. A
// cancel is an eventfd polled beside the socket, never a signal.
#include "base/deadline.h"
#include "platform/file_descriptor_posix.h"
#include "platform/pipe_file.h"
#include "platform/read_spin.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace wqx {
namespace {

constexpr uint32_t kMaxWrite = 65536;        // one message to the phone at most
constexpr int kSocketBuffer = 2 * 262144;    // room for the largest transfers

// A failed socket call as the link sees it: the phone is gone when the
// connection ended or was reset (the stand-in driver then reports code 31, as
// the phone's driver does), a wait ran out or was cut short; otherwise the
// system's own number.
LinkError SocketError(int error) {
  switch (error) {
  case EPIPE:
  case ECONNRESET:
  case ENOTCONN:
  case ECONNREFUSED:
  case ESHUTDOWN:
    return kLinkGone;
  case ETIMEDOUT:
    return LinkError{LinkErrorKind::TimedOut, static_cast<uint32_t>(error)};
  default:
    return LinkError{LinkErrorKind::Other, static_cast<uint32_t>(error)};
  }
}

// An eventfd that is either set (readable) or clear, for a wait to poll, with
// an atomic copy of its state for a test that makes no system call.
class CancelFlag {
public:
  CancelFlag() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  bool Valid() const { return fd_.Valid(); }
  int Fd() const { return fd_.Get(); }
  bool IsSet() const { return set_.load(); }
  // Sets the flag; returns at once.
  void Set() {
    set_.store(true);
    uint64_t one = 1;
    ssize_t ignored = ::write(fd_.Get(), &one, sizeof one);
    (void)ignored;
  }
  // Clears the flag; returns at once.
  void Clear() {
    uint64_t count;
    ssize_t ignored = ::read(fd_.Get(), &count, sizeof count);
    (void)ignored;
    set_.store(false);
  }

private:
  FileDescriptor fd_;
  std::atomic<bool> set_{false};
};

class PosixPipeFile final : public PipeFile {
public:
  explicit PosixPipeFile(FileDescriptor socket) : socket_(std::move(socket)) {}
  bool Valid() const {
    return socket_.Valid() && readCancel_.Valid() && writeCancel_.Valid() && allCancel_.Valid();
  }

  int32_t Read(uint8_t *buffer, uint32_t count, LinkError *error) override;
  PipeWriteResult Write(const uint8_t *data, uint32_t count, uint32_t timeLimitMs) override;
  void CancelReads() override { readCancel_.Set(); }
  void AllowReads() override { readCancel_.Clear(); }
  void CancelWrites() override { writeCancel_.Set(); }
  void AllowWrites() override { writeCancel_.Clear(); }
  void Cancel() override { allCancel_.Set(); }

private:
  LinkError WaitReadable();

  FileDescriptor socket_;
  CancelFlag readCancel_;
  CancelFlag writeCancel_;
  CancelFlag allCancel_;
  ReadSpin spin_; // the reader's own
};

// Sleeps until the socket has a message or has ended, or a cancel is set; a
// wait cut short by a signal returns no failure, for the read to try again.
LinkError PosixPipeFile::WaitReadable() {
  pollfd fds[3] = {{socket_.Get(), POLLIN, 0}, {readCancel_.Fd(), POLLIN, 0}, {allCancel_.Fd(), POLLIN, 0}};
  if (poll(fds, 3, -1) < 0) return errno == EINTR ? LinkError{} : SocketError(errno);
  if (fds[1].revents != 0 || fds[2].revents != 0) return kLinkCancelled;
  return LinkError{};
}

// Blocks until a message arrives, the connection ends, or a cancel is set.
// The read tries for a message without sleeping as long as its spin lets it
// (ReadSpin), then polls. The cancels are tested by their atomic copies
// before every try, so a set cancel still wins.
int32_t PosixPipeFile::Read(uint8_t *buffer, uint32_t count, LinkError *error) {
  spin_.Start();
  for (bool first = true;; first = false) {
    if (readCancel_.IsSet() || allCancel_.IsSet()) {
      *error = kLinkCancelled;
      return -1;
    }
    if (!first && !spin_.TryAgain()) {
      if (LinkError failed = WaitReadable(); failed.kind != LinkErrorKind::None) {
        *error = failed;
        return -1;
      }
    }
    ssize_t n = recv(socket_.Get(), buffer, count, MSG_DONTWAIT);
    if (n > 0) return static_cast<int32_t>(n);
    if (n == 0) {
      // The phone never sends an empty message: this is the end of the connection.
      *error = kLinkGone;
      return -1;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
    *error = SocketError(errno);
    return -1;
  }
}

// Waits until the socket takes more (no failure, also when it has an error
// the next send reports), or the time limit or a cancel ends the wait.
LinkError WaitWritable(int socket, int writeCancel, int allCancel, const TDeadline &deadline) {
  for (;;) {
    const uint32_t left = deadline.MsLeft();
    if (left == 0) return kLinkTimedOut;
    pollfd fds[3] = {{socket, POLLOUT, 0}, {writeCancel, POLLIN, 0}, {allCancel, POLLIN, 0}};
    int ready = poll(fds, 3, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return SocketError(errno);
    if (fds[1].revents != 0 || fds[2].revents != 0) return kLinkCancelled;
    if (ready > 0) return LinkError{};
  }
}

// Sends at most kMaxWrite bytes as one message. A send that fails before any
// wait is "rejected at once"; a wait that runs out or is cancelled fails plainly.
PipeWriteResult PosixPipeFile::Write(const uint8_t *data, uint32_t count, uint32_t timeLimitMs) {
  PipeWriteResult result;
  if (count == 0) {
    result.bytes = 0; // an empty message would read as the end of the connection
    return result;
  }
  const size_t size = count < kMaxWrite ? count : kMaxWrite;
  const TDeadline deadline(timeLimitMs);
  if (writeCancel_.IsSet() || allCancel_.IsSet()) {
    result.error = kLinkCancelled;
    return result;
  }
  for (bool first = true;; first = false) {
    ssize_t sent = send(socket_.Get(), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) {
      result.bytes = static_cast<int32_t>(sent);
      return result;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      result.error = SocketError(errno);
      result.rejectedAtOnce = first;
      return result;
    }
    result.error = WaitWritable(socket_.Get(), writeCancel_.Fd(), allCancel_.Fd(), deadline);
    if (result.error.kind != LinkErrorKind::None) return result;
  }
}

// Connects a SOCK_SEQPACKET socket to path; an invalid descriptor on failure.
FileDescriptor Connect(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return FileDescriptor();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  FileDescriptor socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) return socket;
  int size = kSocketBuffer;
  setsockopt(socket.Get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  setsockopt(socket.Get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  if (connect(socket.Get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0) socket.Reset();
  return socket;
}

} // namespace

std::unique_ptr<PipeFile> OpenPipeFile(const std::string &fullPath) {
  FileDescriptor socket = Connect(fullPath);
  if (!socket.Valid()) return nullptr;
  auto file = std::make_unique<PosixPipeFile>(std::move(socket));
  if (!file->Valid()) return nullptr;
  return file;
}

} // namespace wqx
