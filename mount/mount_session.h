// The mount itself: made on a folder, served by a few threads that take
// FUSE's requests until it ends, unmounted when the object goes.
//
// It ends when the folder is unmounted from outside (fusermount3 -u), or on
// SIGINT, SIGTERM or SIGHUP: each thread finishes the request it serves,
// and the folder is unmounted lazily (one still in use leaves the tree at
// once, and what is open in it fails from then).
//
// LeaveTree() (the phone's loss) takes the folder out of the tree at once
// but goes on serving what is still open there (which then fails with EIO
// rather than with a broken connection) until it is closed, for at most
// kLeaveLimit.
#pragma once

#include "mount/fuse_operations.h"

#include <fuse_lowlevel.h>

#include <functional>
#include <mutex>
#include <string>

namespace wqxmount {

enum class MountEnd { Unmounted, Signal, Left };

constexpr int kLeaveLimitMs = 5000;

class MountSession {
public:
  // Mounts `folder` (an absolute path) with the operations and their private
  // data. Throws CliFailure with the reason when it cannot.
  MountSession(const std::string &folder, const std::string &source, void *data);
  ~MountSession();
  MountSession(const MountSession &) = delete;
  MountSession &operator=(const MountSession &) = delete;

  // Serves requests on `threads` threads until the mount ends; says why.
  // On a signal, `onSignal` runs once, on a serving thread, while others
  // may still be inside their requests (to cut a long transfer short).
  MountEnd Serve(int threads, std::function<void()> onSignal);

  // Makes what LeaveTree needs; call it before anything may call it.
  static void Prepare();
  // Any thread, any time; at most once the mount exists.
  static void LeaveTree();

private:
  void ServeRequests();

  std::function<void()> onSignal_;
  std::once_flag signalled_;
  struct fuse *fuse_ = nullptr;
  bool mounted_ = false;
};

} // namespace wqxmount
