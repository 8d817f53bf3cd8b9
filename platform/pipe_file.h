// One open bulk pipe of the phone, as the operating system sees it: on Windows
// a file opened with overlapped input and output below the device path, on
// POSIX systems a connection to the stand-in driver's socket.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace wqx {

// How a write ended.
struct PipeWriteResult {
  int32_t bytes = -1;        // bytes taken, or -1 on failure
  bool rejectedAtOnce = false; // the system refused the write before it started
  uint32_t osError = 0;      // the system's code of a failed write
};

class PipeFile {
public:
  virtual ~PipeFile() = default;

  // Reads one transfer of at most count bytes. Blocks, with no time limit,
  // until the transfer completes or the read is cancelled. Returns the bytes
  // delivered (0 up to count) or -1; on -1 *osError holds the system's code
  // (31 when the phone is gone). Only one thread reads at a time.
  virtual int32_t Read(uint8_t *buffer, uint32_t count, uint32_t *osError) = 0;

  // Writes one transfer. Blocks until the system has taken the bytes, at most
  // for the write time limit; a write whose wait runs out is cancelled and
  // fails. Only one thread writes at a time.
  virtual PipeWriteResult Write(const uint8_t *data, uint32_t count) = 0;

  // Makes a pending Read (and Write) end with -1 soon. Safe from any thread,
  // also while another thread is inside Read or Write. Returns at once.
  virtual void Cancel() = 0;
};

// Opens the pipe file at fullPath (the device path, "\" and the pipe name).
// Returns null when it cannot be opened. Blocks only for the open itself.
std::unique_ptr<PipeFile> OpenPipeFile(const std::string &fullPath);

} // namespace wqx
