// The host's end of the stand-in driver's pipes without the library: a
// connected Unix SOCK_SEQPACKET socket, one message per send, one message per
// receive. The raw reference and the direct client both use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/file_descriptor_posix.h"

namespace wqxbench {

// The most the stand-in driver takes from the host as one message: a longer
// write goes out in several.
constexpr uint32_t kHostWriteMax = 65536;

// One connected socket, closed when the object ends.
class SeqPacketSocket {
public:
  SeqPacketSocket() = default;

  // A connection to the listening socket at path, with the send and receive
  // room the library's pipes ask for. Throws when it cannot be made. Blocks
  // only for the connect itself.
  static SeqPacketSocket Connect(const std::string &path);

  // Sends data as one message. Blocks while the send buffer is full.
  // Returns false when the peer is gone or the system refuses.
  bool Send(const void *data, size_t count);

  // Receives one message into buffer (a longer message is cut). Blocks until
  // one arrives. Returns its length, 0 at the end of the connection, -1 on
  // failure.
  int64_t Receive(void *buffer, size_t capacity);

  // Waits until a message can be received, at most timeoutMs. Returns false
  // when the time ran out (or the wait failed).
  bool WaitReadable(int timeoutMs);

  // Bounds every later Receive: after timeoutMs without a message it fails
  // with -1.
  void SetReceiveTimeout(int timeoutMs);

  // Ends the connection in both directions; a peer blocked in Receive sees
  // its end. Safe from another thread while this socket is in use.
  void Shutdown();

private:
  explicit SeqPacketSocket(wqx::FileDescriptor fd) : fd_(std::move(fd)) {}
  wqx::FileDescriptor fd_;
};

} // namespace wqxbench
