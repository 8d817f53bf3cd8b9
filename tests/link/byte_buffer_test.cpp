#include "link/byte_buffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// n bytes counting up from first.
Bytes Run(uint8_t first, uint32_t n) {
  Bytes bytes(n);
  for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Case {
  const char *name;
  std::function<void(wqx::TByteBuffer &)> steps;
  bool storage;   // Data() non-null afterwards
  Bytes expected; // the content afterwards
};

const Bytes kSix = Run(0, 6), kTen = Run(100, 10), kSixteen = Run(0, 16), kTwentyFour = Run(200, 24);

const Case kCases[] = {
    {"new buffer", [](wqx::TByteBuffer &) {}, false, {}},
    {"append 6 then 10",
     [](wqx::TByteBuffer &b) {
       b.Append(kSix.data(), 6);
       b.Append(kTen.data(), 10);
     },
     true, Concat({kSix, kTen})},
    {"append 0 to a new buffer gives storage", [](wqx::TByteBuffer &b) { b.Append(kSix.data(), 0); }, true, {}},
    {"insert 24 at 6 of 16",
     [](wqx::TByteBuffer &b) {
       b.Append(kSixteen.data(), 16);
       b.Insert(6, kTwentyFour.data(), 24);
     },
     true, Concat({Run(0, 6), kTwentyFour, Run(6, 10)})},
    {"insert at 0 puts bytes in front",
     [](wqx::TByteBuffer &b) {
       b.Append(kSix.data(), 6);
       b.Insert(0, kTen.data(), 10);
     },
     true, Concat({kTen, kSix})},
    {"insert at the length appends",
     [](wqx::TByteBuffer &b) {
       b.Append(kSix.data(), 6);
       b.Insert(6, kTen.data(), 10);
     },
     true, Concat({kSix, kTen})},
    {"insert without storage appends whatever the position",
     [](wqx::TByteBuffer &b) { b.Insert(5, kTen.data(), 10); }, true, kTen},
    {"remove all keeps storage",
     [](wqx::TByteBuffer &b) {
       b.Append(kSixteen.data(), 16);
       b.RemoveFront(16);
     },
     true, {}},
    {"append after removing all",
     [](wqx::TByteBuffer &b) {
       b.Append(kSixteen.data(), 16);
       b.RemoveFront(16);
       b.Append(kTen.data(), 10);
     },
     true, kTen},
    {"remove front drops the first bytes",
     [](wqx::TByteBuffer &b) {
       b.Append(kSixteen.data(), 16);
       b.RemoveFront(6);
     },
     true, Run(6, 10)},
    {"remove 0 leaves the content",
     [](wqx::TByteBuffer &b) {
       b.Append(kSixteen.data(), 16);
       b.RemoveFront(0);
     },
     true, kSixteen},
    {"free twice",
     [](wqx::TByteBuffer &b) {
       b.Append(kSixteen.data(), 16);
       b.Free();
       b.Free();
     },
     false, {}},
};

TEST(ByteBuffer, Cases) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    wqx::TByteBuffer buffer;
    c.steps(buffer);
    EXPECT_EQ(buffer.Data() != nullptr, c.storage);
    ASSERT_EQ(buffer.Length(), c.expected.size());
    if (!c.expected.empty()) {
      EXPECT_EQ(Bytes(buffer.Data(), buffer.Data() + buffer.Length()), c.expected);
    }
  }
}

} // namespace

namespace {

// The hand-over moves the block itself: the receiver's content pointer is the
// one the giver had, its earlier storage is released, the giver is empty.
TEST(ByteBuffer, HandOverMovesTheStorageWithoutACopy) {
  const Bytes content{1, 2, 3, 4, 5};
  wqx::TByteBuffer giver, receiver;
  giver.Append(content.data(), 5);
  receiver.Append(content.data(), 2);
  const uint8_t *block = giver.Data();
  giver.HandOver(receiver);
  EXPECT_EQ(giver.Data(), nullptr);
  EXPECT_EQ(giver.Length(), 0u);
  EXPECT_EQ(receiver.Data(), block);
  EXPECT_EQ(Bytes(receiver.Data(), receiver.Data() + receiver.Length()), content);
  giver.Append(content.data(), 1); // the giver is usable again
  EXPECT_EQ(giver.Length(), 1u);
  giver.HandOver(giver);
  EXPECT_EQ(giver.Length(), 1u);
}

} // namespace
