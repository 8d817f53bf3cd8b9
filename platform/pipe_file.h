// One open bulk pipe of the phone, as the operating system sees it: on Windows
// a file opened with overlapped input and output below the device path, on
// POSIX systems a connection to the stand-in driver's socket. This is the
// table of operations each backend provides; every failure comes back as a
// LinkError made right at the failing call, so that an unplugged phone reads
// as Gone on every system.
//
// One reader and one writer may be inside the pipe at the same time, from two
// threads; never two readers or two writers. The object owns its handles and
// releases them when destroyed; its owner destroys it only once no thread is
// inside Read or Write any more (TUSBPipe sees to that).
#pragma once

#include "platform/link_error.h"

#include <cstdint>
#include <memory>
#include <string>

namespace wqx {

// How a write ended.
struct PipeWriteResult {
  int32_t bytes = -1;          // bytes taken, or -1 on failure
  bool rejectedAtOnce = false; // the system refused the write before it started
  LinkError error;             // why a write failed
};

class PipeFile {
public:
  virtual ~PipeFile() = default;

  // Reads one transfer of at most count bytes. Blocks, with no time limit,
  // until the transfer completes or the read is cancelled. Returns the bytes
  // delivered (0 up to count) or -1; on -1 *error says why (Gone when the
  // phone is gone, Cancelled after a cancel). Called by the one reading
  // thread. While reads are cancelled (CancelReads, Cancel) it returns -1 at
  // once.
  virtual int32_t Read(uint8_t *buffer, uint32_t count, LinkError *error) = 0;

  // Writes one transfer. Returns the bytes taken or -1, with why in the
  // result. Blocks until the system has taken the bytes, at most for
  // timeLimitMs; a write whose wait runs out is cancelled, waited for until
  // the system has let go of it, and fails as TimedOut. Cancel ends a
  // waiting write as Cancelled, and after Cancel writes fail at once
  // (neither counts as "rejected at once"). Called by one writing thread at
  // a time.
  virtual PipeWriteResult Write(const uint8_t *data, uint32_t count, uint32_t timeLimitMs) = 0;

  // Makes a pending Read end with -1 soon, and every later Read until
  // AllowReads. Any thread; returns at once, without waiting for the reader.
  virtual void CancelReads() = 0;

  // Lets Read work again after CancelReads. Any thread, but only once no
  // thread is inside Read. Returns at once.
  virtual void AllowReads() = 0;

  // Makes a pending Write end with -1 soon (the kind Cancelled), and every
  // later Write until AllowWrites. Any thread; returns at once.
  virtual void CancelWrites() = 0;

  // Lets Write work again after CancelWrites. Any thread; returns at once.
  virtual void AllowWrites() = 0;

  // Makes pending and later transfers in both directions fail for good
  // (before the pipe is released). Any thread; returns at once.
  virtual void Cancel() = 0;
};

// Opens the pipe file at fullPath (the device path, "\" and the pipe name).
// Returns null when it cannot be opened. Blocks only for the open itself;
// any thread may call it.
std::unique_ptr<PipeFile> OpenPipeFile(const std::string &fullPath);

} // namespace wqx
