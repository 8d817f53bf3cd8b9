// The fixture of the streamed-transfer tests: a client whose link is
// connected to a scripted phone and which holds the device information of an
// SV1 or SV2 phone, without running Open. The phone's side of a flow is a
// script on its own thread that reads what the library wrote and answers;
// the library's side runs on the test's thread.
#pragma once

#include "base/time_limits.h"
#include "efs/usb_wqxefs.h"
#include "protocol/digest.h"
#include "protocol/wire.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace wqxtest {

using Bytes = std::vector<uint8_t>;

// One request as the library wrote it.
struct WrittenPacket {
  uint16_t cmd = 0xFFFF;
  uint32_t len = 0;
  bool signedRequest = false;
  Bytes payload;
};

inline Bytes Pattern(size_t n, uint8_t seed = 1) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
  return bytes;
}

// A packet from the phone: header and payload.
inline Bytes PhonePacket(uint16_t cmd, const Bytes &payload = {}) {
  Bytes packet(wqx::kHeaderSize);
  wqx::WriteHeader(packet.data(), wqx::PacketHeader{cmd, static_cast<uint32_t>(payload.size())});
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

inline Bytes U32Bytes(uint32_t value) {
  Bytes bytes(4);
  wqx::PutU32(bytes.data(), value);
  return bytes;
}

inline Bytes Concat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A 141-byte record whose name field holds name (at most 128 bytes).
inline Bytes Record(const std::string &name, uint32_t size = 0) {
  Bytes record(wqx::kFileEntrySize, 0);
  std::memcpy(record.data(), name.data(), name.size() < 128 ? name.size() : 128);
  wqx::PutU32(record.data() + wqx::kFileEntrySizeField, size);
  return record;
}

class StreamTest : public ::testing::Test {
protected:
  // The command of the test's marker: no flow of the library writes it.
  static constexpr uint16_t kMarkerCmd = 0x7E7E;

  // SV1 phones use bufferLength for both directions, SV2 phones rx for
  // writes and tx for reads.
  void Connect(uint16_t solutionVersion, uint32_t bufferLength, uint32_t rx = 0, uint32_t tx = 0) {
    SetDevice(solutionVersion, bufferLength, rx, tx);
    ASSERT_TRUE(client->Link.Open(peer.DevicePath()));
    ASSERT_TRUE(peer.WaitConnected());
  }

  void SetDevice(uint16_t solutionVersion, uint32_t bufferLength, uint32_t rx = 0, uint32_t tx = 0) {
    WQXConfig config{};
    config.BufferLength = bufferLength;
    config.SolutionVersion = solutionVersion;
    client->Config.Set(config);
    client->Buffers = BufferInfo{0, rx, tx};
  }

  void SignRequests(uint32_t key) {
    client->DigestOn = true;
    client->DigestKey = key;
  }

  // Runs the phone's side of the flow; joined before the test ends.
  void Phone(std::function<void()> script) { phone = std::thread(std::move(script)); }
  void JoinPhone() {
    if (phone.joinable()) phone.join();
  }

  void TearDown() override {
    JoinPhone();
    client->Link.Close();
    wqx::RestoreTimeLimits();
  }

  // The next n bytes the library wrote; empty when they did not come.
  Bytes Expect(size_t n) {
    if (!peer.WaitForBytes(n, 10000)) {
      ADD_FAILURE() << "the library wrote " << peer.Available() << " of " << n << " bytes";
      return {};
    }
    return peer.Take(n);
  }

  // The next request the library wrote; a signed one must carry the
  // AuthBlock its header and the client's key give.
  WrittenPacket ExpectPacket() {
    WrittenPacket packet;
    if (!peer.WaitForBytes(wqx::kHeaderSize, 10000)) {
      ADD_FAILURE() << "no request came";
      return packet;
    }
    Bytes header = peer.Peek();
    wqx::PacketHeader h = wqx::ReadHeader(header.data());
    packet.cmd = h.cmd;
    packet.len = h.len;
    packet.signedRequest = client->DigestOn;
    size_t block = packet.signedRequest ? wqx::kAuthBlockSize : 0;
    Bytes wire = Expect(wqx::kHeaderSize + block + h.len);
    if (wire.empty()) return packet;
    if (packet.signedRequest) {
      std::array<uint8_t, 30> expected = wqx::BuildAuthBlock(wire.data(), client->DigestKey);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), wire.begin())) << "AuthBlock of cmd " << h.cmd;
    }
    packet.payload.assign(wire.begin() + static_cast<long>(wqx::kHeaderSize + block), wire.end());
    return packet;
  }

  // Expects a request of cmd and returns its payload.
  Bytes ExpectRequest(uint16_t cmd) {
    WrittenPacket packet = ExpectPacket();
    EXPECT_EQ(packet.cmd, cmd);
    EXPECT_EQ(packet.len, packet.payload.size());
    return packet.payload;
  }

  // True when the library has written nothing that the phone's side has not
  // taken: a marker written to the link here must be the next thing on the
  // pipe, since whatever the library wrote before it comes first. Called
  // right after the event that any such write would precede (the link holds
  // the chunk that would have been answered; the operation returned), so it
  // proves the point however busy the machine. The marker is taken.
  bool NothingWrittenSoFar() {
    const Bytes marker = PhonePacket(kMarkerCmd);
    if (client->Link.Write(marker.data(), static_cast<uint32_t>(marker.size())) !=
        static_cast<int32_t>(marker.size())) {
      ADD_FAILURE() << "the marker could not be written";
      return false;
    }
    return Expect(marker.size()) == marker;
  }

  // Once the operation has returned: the phone's script ends first (so that
  // it takes nothing more), then nothing may come before the marker.
  bool NothingMoreWritten() {
    JoinPhone();
    return NothingWrittenSoFar();
  }

  // Waits (bounded) until the link's receive buffer holds n bytes.
  bool WaitRxLength(uint32_t n) {
    for (int i = 0; i < 2000 && client->Link.RxLength() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return client->Link.RxLength() >= n;
  }

  void Send(const Bytes &message) { EXPECT_TRUE(peer.Send(message)); }

  TempDir dir;
  ScriptedPeer peer{dir.Path()};
  std::unique_ptr<wqx::TUSBWQXEFS> client = std::make_unique<wqx::TUSBWQXEFS>();
  std::thread phone;
};

} // namespace wqxtest
