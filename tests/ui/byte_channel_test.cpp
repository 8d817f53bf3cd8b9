/*
 * Drives a channel that carries bytes from a producer to a consumer, often on two threads, and
 * checks order, blocking and how either side ends. The constructor takes the capacity and then the
 * batch that Drain waits for. Push blocks while there is no room, and Finish or Close releases the
 * side that waits.
 */
#include "ui/byte_channel.h"

#include <gtest/gtest.h>

#include <future>
#include <numeric>

namespace wqxui {
namespace {

using namespace std::chrono_literals;

// Everything the consumer is handed until the end, and the largest piece.
struct Drained {
  std::vector<uint8_t> bytes;
  size_t largest = 0;
};
// The loop needs no body: each Drain hands over what is ready and returns false once the end has
// come, so the producer must call Finish.
Drained DrainAll(ByteChannel &channel) {
  Drained got;
  while (channel.Drain([&](const uint8_t *data, size_t length) {
    got.bytes.insert(got.bytes.end(), data, data + length);
    got.largest = std::max(got.largest, length);
    return true;
  })) {
  }
  return got;
}

// Pieces of the phone's size, and pieces larger than the whole ring.
TEST(ByteChannel, HandsOverEveryByteInOrderWithinItsCapacity) {
  for (size_t piece : {1000u, 10000u}) {
    ByteChannel channel(4096, 1024);
    std::vector<uint8_t> sent(100000);
    // The values wrap at 256, so byte 300 holds 44.
    std::iota(sent.begin(), sent.end(), 0);
    // The 100000 bytes exceed the 4096 of the ring, so a Push on this thread would block before
    // DrainAll could start.
    auto producer = std::async(std::launch::async, [&] {
      for (size_t at = 0; at < sent.size(); at += piece) {
        if (!channel.Push(sent.data() + at, std::min(piece, sent.size() - at))) return false;
      }
      channel.Finish(true);
      return true;
    });
    Drained got = DrainAll(channel);
    EXPECT_TRUE(producer.get());
    EXPECT_TRUE(channel.Whole());
    EXPECT_EQ(got.bytes, sent) << "pieces of " << piece;
    EXPECT_LE(got.largest, 4096u);
  }
}

TEST(ByteChannel, TheConsumerWaitsForABatchUnlessTheEndCame) {
  ByteChannel channel(4096, 1024);
  std::vector<uint8_t> bytes(600, 1);
  ASSERT_TRUE(channel.Push(bytes.data(), bytes.size()));
  size_t handed = 0;
  auto consumer = std::async(std::launch::async, [&] {
    return channel.Drain([&](const uint8_t *, size_t length) { handed += length; return true; });
  });
  // 600 bytes are below the batch of 1024, so Drain still waits; the second push makes 1200 and
  // releases it.
  EXPECT_EQ(consumer.wait_for(100ms), std::future_status::timeout);
  ASSERT_TRUE(channel.Push(bytes.data(), bytes.size()));
  ASSERT_EQ(consumer.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(consumer.get());
  EXPECT_EQ(handed, 1200u);

  ASSERT_TRUE(channel.Push(bytes.data(), 10));
  channel.Finish(true);
  EXPECT_EQ(DrainAll(channel).bytes.size(), 10u);
}

TEST(ByteChannel, AFullChannelHoldsTheProducerUntilTheConsumerGoes) {
  ByteChannel channel(1000, 500);
  std::vector<uint8_t> bytes(800);
  ASSERT_TRUE(channel.Push(bytes.data(), bytes.size()));
  // 800 of 1000 bytes are taken, so another 800 cannot fit.
  auto blocked = std::async(std::launch::async, [&] { return channel.Push(bytes.data(), bytes.size()); });
  EXPECT_EQ(blocked.wait_for(100ms), std::future_status::timeout);
  channel.Close();
  ASSERT_EQ(blocked.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(blocked.get());
}

TEST(ByteChannel, AFailedSendOrAShortEndEndsTheConsumer) {
  ByteChannel channel(1000, 100);
  std::vector<uint8_t> bytes(200, 7);
  ASSERT_TRUE(channel.Push(bytes.data(), bytes.size()));
  EXPECT_FALSE(channel.Drain([](const uint8_t *, size_t) { return false; }));

  ASSERT_TRUE(channel.Push(bytes.data(), 1));
  channel.Finish(false);
  // Only the last byte comes: the 200 offered to the failed send are not handed over again.
  EXPECT_EQ(DrainAll(channel).bytes.size(), 1u);
  EXPECT_FALSE(channel.Whole());
}

} // namespace
} // namespace wqxui
