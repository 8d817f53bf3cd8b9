// TUSBPipe: one bulk pipe of the phone, opened below a device path. Every
// operation blocks its caller until the transfer has ended; one read and one
// write may be in flight together, from two threads.
#pragma once

#include "platform/pipe_file.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace wqx {

class TUSBPipe {
public:
  TUSBPipe() = default;
  ~TUSBPipe();
  TUSBPipe(const TUSBPipe &) = delete;
  TUSBPipe &operator=(const TUSBPipe &) = delete;

  // Opens devicePath + "\" + pipeName. True when the pipe is ready.
  bool Open(const std::string &devicePath, const char *pipeName);
  // One transfer of at most count bytes: the bytes delivered, or -1.
  // After -1, ReadError() holds the system's code.
  int32_t Read(uint8_t *buffer, uint32_t count);
  // One write: the bytes taken, or -1. A write the system rejects at once
  // shows the alert; a closed pipe gives -1 at once without one.
  int32_t Write(const uint8_t *data, uint32_t count);
  // Ends a pending transfer, waits until no thread is inside one, and
  // releases the pipe. Any number of calls; safe from any thread.
  void Close();
  // True while the pipe holds an open file.
  bool IsOpen() const;
  // The system's code of the last failed Read.
  uint32_t ReadError() const;

private:
  // (implementation members)
};

} // namespace wqx
