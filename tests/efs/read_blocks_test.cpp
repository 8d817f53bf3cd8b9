// An SV2 read's stream of blocks: which chunks the receive thread answers
// itself, and how the reading thread cuts the blocks and learns which of
// them it must still answer.
#include "efs/read_blocks.h"

#include "tests/support/received_bytes_for_tests.h"

#include <gtest/gtest.h>

#include <vector>

namespace wqx {
namespace {

using Bytes = std::vector<uint8_t>;
using TCut = TReadBlocks::TCut;

const Bytes kAnswer = {1, 2, 0, 0, 0, 0};

// Blocks of 4 data bytes (5 with the marker).
constexpr uint32_t kData = 4;
constexpr uint32_t kBlock = kData + 1;

Bytes Stream(size_t n, size_t stopAt = SIZE_MAX) {
  Bytes bytes(n, 0x11);
  for (size_t i = 0; i < n; i += kBlock) bytes[i] = i == stopAt ? 0xFF : 0x00;
  return bytes;
}

// A stream of blocks of a file of size bytes, armed with kAnswer.
struct ArmedBlocks {
  explicit ArmedBlocks(uint32_t size) : blocks(kData, size) {
    blocks.Arm(kAnswer.data(), static_cast<uint32_t>(kAnswer.size()));
  }
  operator TReadBlocks &() { return blocks; }
  TReadBlocks blocks;
};

// Inspects one chunk as the receive thread does, with nothing waiting in
// RxBuffer, and reports a written answer; true when the chunk was answered.
bool Answers(TReadBlocks &blocks, const uint8_t *chunk, uint32_t n, uint32_t waiting = 0) {
  TChunkHook::TReply reply = blocks.Inspect(chunk, n, waiting);
  if (reply.length == 0) return false;
  EXPECT_EQ(Bytes(reply.data, reply.data + reply.length), kAnswer);
  blocks.Replied(static_cast<int32_t>(reply.length));
  return true;
}

uint32_t AnsweredCount(const TReadBlocks &blocks) {
  uint32_t n = 0;
  while (blocks.Answered(n)) ++n;
  return n;
}

struct InspectCase {
  const char *name;
  uint32_t size;              // the file's length
  std::vector<size_t> chunks; // lengths, cut from the stream in order
  size_t stopAt;              // where a stop marker begins a block
  std::vector<bool> answered; // per chunk
};

TEST(ReadBlocks, TheReceiveThreadAnswersOnlyWhatAWaitingPhoneSends) {
  const InspectCase cases[] = {
      {"one block per chunk, the last unanswered", 11, {5, 5, 3}, SIZE_MAX, {true, true, false}},
      {"a block in pieces is answered by the piece that completes it", 11, {2, 3, 1, 4}, SIZE_MAX,
       {false, true, false, true}},
      {"two blocks in one chunk disarm", 13, {10, 5}, SIZE_MAX, {false, false}},
      {"a stop marker disarms", 13, {5, 5, 5}, 5, {true, false, false}},
      {"a stop marker in the completing chunk disarms", 13, {5, 6}, 10, {true, false}},
      {"the end of the blocks to answer disarms", 8, {5, 5, 5}, SIZE_MAX, {true, false, false}},
      {"a completing chunk that begins the next block disarms", 11, {7, 4, 4}, SIZE_MAX, {false, false, false}},
  };
  for (const InspectCase &c : cases) {
    SCOPED_TRACE(c.name);
    size_t total = 0;
    for (size_t n : c.chunks) total += n;
    Bytes stream = Stream(total, c.stopAt);
    ArmedBlocks blocks(c.size);
    std::vector<bool> answered;
    size_t at = 0;
    for (size_t n : c.chunks) {
      answered.push_back(Answers(blocks, stream.data() + at, static_cast<uint32_t>(n)));
      at += n;
    }
    EXPECT_EQ(answered, c.answered);
    uint32_t count = 0;
    for (bool a : c.answered) count += a ? 1 : 0;
    EXPECT_EQ(AnsweredCount(blocks), count);
  }
}

TEST(ReadBlocks, AFailedWriteOrAReaderBehindLeavesTheRestToTheReader) {
  Bytes stream = Stream(15);
  {
    ArmedBlocks blocks(14);
    TChunkHook::TReply reply = blocks.blocks.Inspect(stream.data(), kBlock, 0);
    ASSERT_GT(reply.length, 0u);
    blocks.blocks.Replied(-1);
    EXPECT_FALSE(Answers(blocks, stream.data() + kBlock, kBlock));
    EXPECT_EQ(AnsweredCount(blocks), 0u);
  }
  {
    // The first block still waits in RxBuffer when the second completes.
    ArmedBlocks blocks(14);
    ASSERT_TRUE(Answers(blocks, stream.data(), kBlock));
    EXPECT_FALSE(Answers(blocks, stream.data() + kBlock, kBlock, kBlock));
    EXPECT_FALSE(Answers(blocks, stream.data() + 2 * kBlock, kBlock));
    EXPECT_EQ(AnsweredCount(blocks), 1u);
  }
}

TEST(ReadBlocks, NothingToAnswerIsNotArmed) {
  Bytes stream = Stream(10);
  ArmedBlocks oneBlock(kData); // a file of one block
  EXPECT_FALSE(Answers(oneBlock, stream.data(), kBlock));
  TReadBlocks unarmed(kData, 9);
  EXPECT_FALSE(Answers(unarmed, stream.data(), kBlock));
  TReadBlocks tooLong(kData, 9);
  Bytes longAnswer(TReadBlocks::kMaxAnswer + 1);
  tooLong.Arm(longAnswer.data(), static_cast<uint32_t>(longAnswer.size()));
  EXPECT_FALSE(tooLong.Inspect(stream.data(), kBlock, 0).length > 0);
}

struct CutCase {
  const char *name;
  uint32_t size;
  Bytes waiting;           // RxBuffer before the cuts
  uint32_t answeredBefore; // blocks the receive thread answered first
  std::vector<TCut> cuts;  // one per Cut, in order
  Bytes data;              // the data bytes of every cut, in order
  uint32_t left;           // bytes left in RxBuffer
};

TEST(ReadBlocks, TheReaderCutsBlockByBlockAndAnswersWhatTheReceiveThreadDidNot) {
  const Bytes two = {0, 1, 2, 3, 4, 0, 5, 6, 7, 8};
  const CutCase cases[] = {
      {"nothing waits", 9, {}, 0, {TCut::Wait}, {}, 0},
      {"a block in part waits for the rest", 9, {0, 1, 2}, 0, {TCut::Wait}, {}, 3},
      {"an answered block, then one to answer", 9, two, 1, {TCut::Answered, TCut::ToAnswer, TCut::Wait},
       {1, 2, 3, 4, 5, 6, 7, 8}, 0},
      {"a short last block ends the file", 6, {0, 1, 2, 3, 4, 0, 5, 6}, 1, {TCut::Answered, TCut::Last},
       {1, 2, 3, 4, 5, 6}, 0},
      {"a full last block ends the file and leaves what follows", 4, two, 0, {TCut::Last}, {1, 2, 3, 4}, 5},
      {"an empty file is one marker", 0, {0}, 0, {TCut::Last}, {}, 0},
      {"a stop marker stops, before anything is cut", 9, {0xFF, 0, 0, 0, 0, 0}, 0, {TCut::PhoneStopped}, {}, 6},
  };
  for (const CutCase &c : cases) {
    SCOPED_TRACE(c.name);
    ArmedBlocks blocks(c.size);
    Bytes stream = Stream(c.answeredBefore * kBlock);
    for (uint32_t i = 0; i < c.answeredBefore; ++i) ASSERT_TRUE(Answers(blocks, stream.data() + i * kBlock, kBlock));
    TByteBuffer rx;
    if (!c.waiting.empty()) rx.Append(c.waiting.data(), static_cast<uint32_t>(c.waiting.size()));
    TReceivedBytes view = TReceivedBytesForTests::Of(rx);
    std::vector<TCut> cuts;
    Bytes data;
    for (size_t i = 0; i < c.cuts.size(); ++i) {
      TByteBuffer out;
      cuts.push_back(blocks.blocks.Cut(view, out));
      data.insert(data.end(), out.Data(), out.Data() + out.Length());
    }
    EXPECT_EQ(cuts, c.cuts);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(view.Length(), c.left);
  }
}

} // namespace
} // namespace wqx
