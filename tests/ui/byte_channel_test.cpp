#include "ui/byte_channel.h"

#include <gtest/gtest.h>

#include <future>
#include <numeric>

namespace wqxui {
namespace {

using namespace std::chrono_literals;

TEST(ByteChannel, HandsOverEveryByteInOrderWithinItsCapacity) {
  ByteChannel channel(4096);
  std::vector<uint8_t> sent(100000);
  std::iota(sent.begin(), sent.end(), 0);
  auto producer = std::async(std::launch::async, [&] {
    for (size_t at = 0; at < sent.size(); at += 1000) {
      if (!channel.Push(sent.data() + at, 1000)) return false;
    }
    channel.Finish(true);
    return true;
  });
  std::vector<uint8_t> received;
  for (std::vector<uint8_t> chunk = channel.Pop(); !chunk.empty(); chunk = channel.Pop()) {
    received.insert(received.end(), chunk.begin(), chunk.end());
  }
  EXPECT_TRUE(producer.get());
  EXPECT_TRUE(channel.Whole());
  EXPECT_EQ(received, sent);
}

TEST(ByteChannel, AFullChannelHoldsTheProducerUntilTheConsumerGoes) {
  ByteChannel channel(1000);
  std::vector<uint8_t> bytes(800);
  ASSERT_TRUE(channel.Push(bytes.data(), bytes.size()));
  auto blocked = std::async(std::launch::async, [&] { return channel.Push(bytes.data(), bytes.size()); });
  EXPECT_EQ(blocked.wait_for(100ms), std::future_status::timeout);
  channel.Close();
  ASSERT_EQ(blocked.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(blocked.get());
}

TEST(ByteChannel, AnEndWithoutAllTheBytesIsNotWhole) {
  ByteChannel channel(1000);
  uint8_t byte = 7;
  channel.Push(&byte, 1);
  channel.Finish(false);
  EXPECT_EQ(channel.Pop().size(), 1u);
  EXPECT_TRUE(channel.Pop().empty());
  EXPECT_FALSE(channel.Whole());
}

} // namespace
} // namespace wqxui
