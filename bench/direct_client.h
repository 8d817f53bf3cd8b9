// The direct client: the least a host needs to speak the phone's protocol on
// the stand-in driver's sockets, written without the library. It is the
// reference for what the protocol itself costs on this transport: blocking
// receives with a time limit, no receive thread, no copies beyond the one a
// write chunk needs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/seqpacket_posix.h"
#include "include/wqxefs.h"

namespace wqxbench {

class DirectClient {
public:
  // Receives the data of a read in place, as the library's callback does.
  using Sink = std::function<void(const uint8_t *data, uint32_t length)>;

  // Connects to the phone at devicePath (the folder and the phone's name) and
  // runs the steps a session needs: reset, device information and, for a
  // phone of solution version 2 or more, the buffer information. Throws
  // std::runtime_error when the phone does not answer as it should.
  explicit DirectClient(const std::string &devicePath);

  uint16_t SolutionVersion() const { return config_.SolutionVersion; }
  uint32_t ReadChunk() const;  // L of a read
  uint32_t WriteChunk() const; // L of a write

  // Reads the file at path; returns its size. The data goes to sink.
  uint32_t ReadFile(const std::string &path, const Sink &sink);
  void WriteFile(const std::string &path, const uint8_t *data, uint32_t length);
  uint32_t GetFreeMemSize(const std::string &path);
  // The same, waiting at most timeoutMs; none when no answer came in time.
  std::optional<uint32_t> GetFreeMemSize(const std::string &path, int timeoutMs);
  // Lists folder; returns the phone's count. The records stay where they
  // arrived, count times 141 bytes at Listed(), until the next request.
  uint32_t GetFileList(const std::string &folder);
  const uint8_t *Listed() const { return rx_.data(); }

private:
  void SendPacket(uint16_t cmd, const void *payload = nullptr, uint32_t length = 0);
  void SendBytes(const uint8_t *data, uint32_t length);
  // Receives until at least count bytes wait; throws when the phone is silent
  // for the receive time limit or gone.
  void ReceiveAtLeast(size_t count);
  void Consume(size_t count);
  // Awaits one answer of exactly length bytes with the given code (0 for any
  // code but the error answer); returns where its payload starts.
  const uint8_t *Answer(uint16_t cmd, uint32_t length);
  void Open();
  uint32_t ReadStreamed(uint32_t size, const Sink &sink);
  uint32_t ReadBlocks(uint32_t size, const Sink &sink);

  SeqPacketSocket in_;  // "10"
  SeqPacketSocket out_; // "11"
  std::vector<uint8_t> rx_;
  size_t have_ = 0;
  std::vector<uint8_t> chunk_;
  WQXConfig config_{};
  BufferInfo buffers_{};
};

// A FileEntry naming path (its first 128 characters), with size at 129.
FileEntry EntryFor(const std::string &path, uint32_t size = 0);

} // namespace wqxbench
