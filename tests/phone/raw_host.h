// A host written for the tests: it speaks to the emulator over the stand-in
// sockets directly, without the library, so that every byte on the wire is
// the test's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wqxtest {

using Bytes = std::vector<uint8_t>;

// A request packet: header, the AuthBlock when a key is given, payload.
Bytes Packet(uint16_t cmd, const Bytes &payload = {}, std::optional<uint32_t> key = std::nullopt);
// A 141-byte FileEntry record holding name, with size at 129.
Bytes Entry(const std::string &name, uint32_t size = 0);
// The bytes of an answer the phone sends.
Bytes Answer(uint16_t cmd, const Bytes &payload = {});
Bytes ErrorAnswer(uint32_t code);
Bytes Concat(const Bytes &a, const Bytes &b);

class RawHost {
public:
  RawHost() = default;
  ~RawHost() { Close(); }
  RawHost(const RawHost &) = delete;
  RawHost &operator=(const RawHost &) = delete;

  // Connects "10" then "11" below the device path.
  bool Connect(const std::string &devicePath) { return ConnectIn(devicePath) && ConnectOut(devicePath); }
  // Connects only "10", closing what was open; ConnectOut then adds "11".
  bool ConnectIn(const std::string &devicePath);
  bool ConnectOut(const std::string &devicePath);
  void Close();

  // One message on "11".
  bool Send(const Bytes &bytes);
  bool SendRequest(uint16_t cmd, const Bytes &payload = {}, std::optional<uint32_t> key = std::nullopt) {
    return Send(Packet(cmd, payload, key));
  }

  // The next message on "10"; none when none arrives within timeoutMs or the
  // phone closed the connection (then Ended() is true).
  std::optional<Bytes> Receive(int timeoutMs = 5000);
  // Messages gathered until count bytes are in; fewer when the wait runs out.
  Bytes ReceiveBytes(size_t count, int timeoutMs = 5000);
  // Whether the phone closed "10" (waiting at most timeoutMs for it).
  bool WaitEnded(int timeoutMs = 5000);
  bool Ended() const { return ended_; }

private:
  int toPhone_ = -1;   // "11"
  int fromPhone_ = -1; // "10"
  bool ended_ = false;
};

} // namespace wqxtest
