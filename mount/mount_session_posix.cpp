#include "mount/mount_session.h"

#include "cli/cli_failure.h"
#include "mount/request_rooms.h"
#include "platform/file_descriptor_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <thread>
#include <vector>

namespace wqxmount {
namespace {

// Raised once: every serving thread sees it readable and stops. Made
// before the first mount, so that a signal handler only writes to it.
int EndEvent() {
  static const int event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return event;
}
std::atomic<int> endReason{static_cast<int>(MountEnd::Unmounted)};
// Once the mount left the tree: the time (of the steady clock, in ms) by
// which the serving threads stop in any case.
std::atomic<int64_t> leaveDeadline{0};
// The folder mounted, for LeaveTree.
std::string mountedFolder;
std::atomic<bool> mountedNow{false};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// How long a serving thread may wait for the next request.
int WaitLimit() {
  int64_t deadline = leaveDeadline.load();
  if (deadline == 0) return -1;
  return static_cast<int>(std::max<int64_t>(0, deadline - NowMs()));
}

void Raise(MountEnd reason) {
  int expected = static_cast<int>(MountEnd::Unmounted);
  endReason.compare_exchange_strong(expected, static_cast<int>(reason));
  uint64_t one = 1;
  ssize_t ignored = ::write(EndEvent(), &one, sizeof one);
  (void)ignored;
}

void OnSignal(int) { Raise(MountEnd::Signal); }

void CatchSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
}

// Mount options: the phone's name as the source, and no other user.
std::string Options(const std::string &source) {
  std::string safe;
  for (char c : source) safe += (c == ',' || c == '\\' || c == ' ') ? '_' : c;
  return "fsname=wqxefs:" + safe + ",subtype=wqxefs,max_read=" + std::to_string(kLargestTransfer);
}

} // namespace

MountSession::MountSession(const std::string &folder, const std::string &source, void *data) {
  if (EndEvent() < 0) throw wqxcli::CliFailure("cannot mount: no event for the end of the mount");
  std::string options = Options(source);
  const char *argv[] = {"wqxefs", "-o", options.c_str(), nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, const_cast<char **>(argv));
  fuse_ = fuse_new(&args, &MountOperations(), sizeof(fuse_operations), data);
  fuse_opt_free_args(&args);
  if (fuse_ == nullptr) throw wqxcli::CliFailure("cannot mount " + folder + ": FUSE refused the options");
  if (fuse_mount(fuse_, folder.c_str()) != 0) {
    fuse_destroy(fuse_);
    throw wqxcli::CliFailure("cannot mount " + folder + " (is /dev/fuse there, and the folder an empty folder?)");
  }
  mounted_ = true;
  mountedFolder = folder;
  mountedNow = true;
  CatchSignals();
  int fd = fuse_session_fd(fuse_get_session(fuse_));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

MountSession::~MountSession() {
  mountedNow = false;
  if (mounted_) fuse_unmount(fuse_);
  fuse_destroy(fuse_);
}

void MountSession::Prepare() { EndEvent(); }

// A lazy unmount keeps the connection while files are open in the folder;
// the serving threads see its end when the last one is closed. Without the
// right to unmount (not root) the mount ends as on a signal.
void MountSession::LeaveTree() {
  int expected = static_cast<int>(MountEnd::Unmounted);
  endReason.compare_exchange_strong(expected, static_cast<int>(MountEnd::Left));
  bool left = mountedNow && ::umount2(mountedFolder.c_str(), MNT_DETACH) == 0;
  leaveDeadline = NowMs() + (left ? kLeaveLimitMs : 0);
  // The threads' waits take the deadline from this wake on.
  uint64_t one = 1;
  ssize_t ignored = ::write(EndEvent(), &one, sizeof one);
  (void)ignored;
}

MountEnd MountSession::Serve(int threads, std::function<void()> onSignal) {
  onSignal_ = std::move(onSignal);
  std::vector<std::thread> serving;
  for (int i = 0; i < threads; ++i) serving.emplace_back([this] { ServeRequests(); });
  for (std::thread &thread : serving) thread.join();
  return static_cast<MountEnd>(endReason.load());
}

// Each thread waits on its own epoll set: the device, which wakes only one
// waiting thread per request (EPOLLEXCLUSIVE; a plain poll woke all of them
// for each), and the end event, which wakes every one. The device is
// non-blocking: a thread that finds its request taken by another goes back
// to waiting. The threads read the device themselves (rather than through
// libfuse, which prints why a read failed): a connection that ended,
// because the folder was unmounted or the kernel aborted it once the folder
// had left the tree, ends the serving quietly.
void MountSession::ServeRequests() {
  fuse_session *session = fuse_get_session(fuse_);
  int fd = fuse_session_fd(session);
  wqx::FileDescriptor waits(::epoll_create1(EPOLL_CLOEXEC));
  epoll_event device{};
  device.events = EPOLLIN | EPOLLEXCLUSIVE;
  device.data.fd = fd;
  epoll_event end{};
  end.events = EPOLLIN;
  end.data.fd = EndEvent();
  if (!waits.Valid() || ::epoll_ctl(waits.Get(), EPOLL_CTL_ADD, fd, &device) != 0 ||
      ::epoll_ctl(waits.Get(), EPOLL_CTL_ADD, EndEvent(), &end) != 0) {
    Raise(MountEnd::Unmounted);
    return;
  }
  bool watchingEnd = true;
  for (;;) {
    epoll_event ready{};
    int count = ::epoll_wait(waits.Get(), &ready, 1, WaitLimit());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    if (ready.data.fd != fd) {
      // After LeaveTree the end event stays raised: only the deadline counts.
      if (leaveDeadline.load() != 0) {
        if (watchingEnd) ::epoll_ctl(waits.Get(), EPOLL_CTL_DEL, EndEvent(), nullptr);
        watchingEnd = false;
        continue;
      }
      if (endReason.load() == static_cast<int>(MountEnd::Signal)) std::call_once(signalled_, onSignal_);
      break;
    }
    // A write may have kept the buffer of the request before (RequestRooms).
    char *room = ThisThreadsRoom();
    if (room == nullptr) break;
    ssize_t received = ::read(fd, room, kRequestRoom);
    // EAGAIN: another thread took it; ENOENT: the request was interrupted.
    if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
    if (received <= 0 || fuse_session_exited(session)) break;
    fuse_buf request{};
    request.size = static_cast<size_t>(received);
    request.mem = room;
    fuse_session_process_buf(session, &request);
  }
  // The first thread to stop stops the others.
  Raise(MountEnd::Unmounted);
}

} // namespace wqxmount
