// The raw reference: the stand-in driver's two sockets ("10" from the phone,
// "11" to the phone) moving the bytes of a flow with no protocol at all. A
// thread plays the phone's end through the phone's own transport (the
// emulator's sockets and settings); the host's end is a plain socket with
// the library's settings. Its figures are the transport's own limit.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_placement_posix.h"
#include "bench/seqpacket_posix.h"
#include "phone/platform/phone_transport.h"

namespace wqxbench {

// The message sizes of a stream: total bytes in messages of at most chunk.
std::vector<uint32_t> Chunked(uint64_t total, uint32_t chunk);

// The messages that a host's writes of the given pieces make: each piece goes
// out in messages of at most 65,536 bytes, as the stand-in driver takes them.
std::vector<uint32_t> AsHostWrites(const std::vector<uint32_t> &pieces);

uint64_t TotalOf(const std::vector<uint32_t> &sizes);

// One session: a phone published in the device folder, both host
// connections, and the thread at the phone's end.
class RawLink {
public:
  explicit RawLink(const std::string &deviceFolder);
  ~RawLink();
  RawLink(const RawLink &) = delete;
  RawLink &operator=(const RawLink &) = delete;

  // Starts the phone's end on the phone's processor; it runs until the link
  // ends.
  template <class Body> void RunPhone(Body body) {
    phone_ = std::thread([body] {
      PlaceOnPhone();
      body();
    });
  }

  // The phone's end: sends on "10", receives from "11".
  bool PhoneSend(const uint8_t *data, uint32_t count);
  // One message from the host, or -1 once the link has ended.
  int32_t PhoneReceive(std::vector<uint8_t> &buffer);

  SeqPacketSocket hostIn;  // "10", host end: receives what the phone sends
  SeqPacketSocket hostOut; // "11", host end: sends to the phone

private:
  std::unique_ptr<wqx::PhonePublication> publication_;
  std::unique_ptr<wqx::PhoneSession> session_;
  std::thread phone_;
};

// A one-way stream from the phone: each Run asks with a 6-byte message and
// receives the messages of sizes, as a read or a listing does.
class RawStreamToHost {
public:
  RawStreamToHost(const std::string &deviceFolder, std::vector<uint32_t> sizes);
  void Run();
  uint64_t Bytes() const { return total_; }

private:
  std::vector<uint32_t> sizes_;
  uint64_t total_;
  std::vector<uint8_t> buffer_;
  RawLink link_;
};

// A one-way stream to the phone: each Run sends the messages of sizes and
// waits for the phone's 6-byte word that it has all of them, as a write does.
class RawStreamToPhone {
public:
  RawStreamToPhone(const std::string &deviceFolder, std::vector<uint32_t> sizes);
  void Run();
  uint64_t Bytes() const { return total_; }

private:
  std::vector<uint32_t> sizes_;
  uint64_t total_;
  std::vector<uint8_t> buffer_;
  RawLink link_;
};

// Ping-pong: each Run sends a 6-byte message and receives a 10-byte answer.
class RawPingPong {
public:
  explicit RawPingPong(const std::string &deviceFolder);
  void Run();

private:
  std::vector<uint8_t> buffer_;
  RawLink link_;
};

// Stop-and-wait without the protocol: each Run makes rounds exchanges in
// which the phone sends phoneMessage (a block, or a 6-byte RESUME) and the
// host, once it has it whole, sends hostMessages (a 6-byte RESUME, or a
// chunk). The phone's end times each turnaround: from its send to the
// arrival of the host's next message.
class RawLockstep {
public:
  RawLockstep(const std::string &deviceFolder, uint32_t phoneMessage, std::vector<uint32_t> hostMessages,
              uint32_t rounds);
  void Run();
  // The turnarounds timed since the last call, in microseconds.
  std::vector<double> TakeTurnarounds();

private:
  void Phone();
  uint32_t phoneMessage_;
  std::vector<uint32_t> hostMessages_;
  uint32_t rounds_;
  std::vector<uint8_t> buffer_;
  std::mutex lock_;
  std::vector<double> turnarounds_; // guarded by lock_
  RawLink link_;
};

} // namespace wqxbench
