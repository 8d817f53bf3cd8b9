// A long stream from the phone through the link: 64 MiB in transfers of
// 256 KiB, handed to OnDLLRecv as in packet mode, and Close in the middle
// of such a stream, many times in a row.
#include "link/usb_link.h"

#include "platform/alert.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t kMessage = 262144;
constexpr size_t kStream = 64u << 20;
constexpr size_t kMessages = kStream / kMessage;

// The stream's content: every 8-byte word holds a value of its own position,
// so a lost, doubled or reordered transfer shows.
const std::vector<uint8_t> &StreamBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> all(kStream);
    for (size_t word = 0; word < kStream / 8; ++word) {
      uint64_t value = word * 0x9E3779B97F4A7C15ull;
      std::memcpy(all.data() + word * 8, &value, 8);
    }
    return all;
  }();
  return bytes;
}

// What the consumer saw (OnDLLRecv has no context argument).
struct Consumer {
  std::atomic<size_t> received{0};
  std::atomic<size_t> chunks{0};
  std::atomic<bool> mismatch{false};
} g_consumer;

// Runs on ComThread with the accumulation the link has taken out of
// RxBuffer: checks everything.
void Consume(const uint8_t *data, int32_t length) {
  size_t at = g_consumer.received.load();
  size_t n = static_cast<size_t>(length);
  if (at + n > kStream || std::memcmp(data, StreamBytes().data() + at, n) != 0) g_consumer.mismatch = true;
  g_consumer.received = at + n;
  ++g_consumer.chunks;
}

class LinkStreamTest : public ::testing::Test {
protected:
  void SetUp() override {
    wqx::SetAlertHook([](const std::string &) {});
    StreamBytes();
    Reset();
    link_.OnDLLRecv = Consume;
  }
  void TearDown() override {
    link_.Close();
    wqx::SetAlertHook({});
  }
  static void Reset() {
    g_consumer.received = 0;
    g_consumer.chunks = 0;
    g_consumer.mismatch = false;
  }
  // Sends the stream's messages until all are out or the link went away.
  void SendStream() {
    for (size_t k = 0; k < kMessages; ++k)
      if (!peer_.Send(StreamBytes().data() + k * kMessage, kMessage)) return;
  }
  static bool WaitReceived(size_t bytes, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (g_consumer.received.load() < bytes) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  wqxtest::TempDir dir_;
  wqxtest::ScriptedPeer peer_{dir_.Path()};
  wqx::TUSBLowThreadReal link_;
};

TEST_F(LinkStreamTest, SixtyFourMebibytesArriveCompleteAndInOrder) {
  ASSERT_TRUE(link_.Open(peer_.DevicePath()));
  ASSERT_TRUE(peer_.WaitConnected());
  SendStream();
  ASSERT_TRUE(WaitReceived(kStream, 60000));
  EXPECT_EQ(g_consumer.received.load(), kStream);
  EXPECT_FALSE(g_consumer.mismatch.load());
  EXPECT_EQ(g_consumer.chunks.load(), kMessages); // one transfer, one chunk
  EXPECT_EQ(link_.LastRecvLen.load(), static_cast<int32_t>(kMessage));
  EXPECT_EQ(link_.RxLength(), 0u);
}

TEST_F(LinkStreamTest, CloseDuringTheStreamReturnsEveryTime) {
  for (int round = 1; round <= 100; ++round) {
    SCOPED_TRACE(round);
    Reset();
    ASSERT_TRUE(link_.Open(peer_.DevicePath()));
    ASSERT_TRUE(peer_.WaitSession(round));
    std::thread sender([this] { SendStream(); });
    // Close after a few chunks, at varying points of the stream.
    ASSERT_TRUE(WaitReceived(kMessage * static_cast<size_t>(round % 8 + 1), 10000));
    link_.Close();
    sender.join();
    EXPECT_FALSE(link_.IsOpen());
    EXPECT_EQ(link_.FailureSystemCode.load(), 0u);
    EXPECT_FALSE(g_consumer.mismatch.load());
    ASSERT_TRUE(peer_.WaitDisconnected());
  }
}

} // namespace
