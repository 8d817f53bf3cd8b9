// Which chunks of a stream of blocks the receive thread answers itself.
#include "link/auto_resume.h"

#include <gtest/gtest.h>

#include <vector>

namespace wqx {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kAnswer = {1, 2, 0, 0, 0, 0};

// Data blocks of 4 data bytes (5 with the marker).
constexpr uint32_t kBlock = 5;

// Puts a marker at offsets 0, 5, 10 and so on, with 0x11 as data between them. stopAt takes effect
// only if it is a multiple of kBlock below n; SIZE_MAX matches no offset, so every marker is then
// 0x00.
Bytes Stream(size_t n, size_t stopAt = SIZE_MAX) {
  Bytes bytes(n, 0x11);
  for (size_t i = 0; i < n; i += kBlock) bytes[i] = i == stopAt ? 0xFF : 0x00;
  return bytes;
}

// due needs one entry per chunk, since the test compares the whole vectors.
struct Case {
  const char *name;
  uint32_t blocksToAnswer;
  std::vector<size_t> chunks; // lengths, cut from the stream in order
  size_t stopAt;              // where a stop marker begins a block
  std::vector<bool> due;      // per chunk
  uint32_t answered;
};

TEST(AutoResume, AnswersOnlyWhatAWaitingPhoneSends) {
  // In the last case the chunks end at bytes 7, 11 and 15: the first two complete the blocks
  // ending at 5 and 10, and the third completes another block after both answers are spent. With
  // {5, 6} and stopAt 10, the second chunk completes a block but also carries the stop marker at
  // byte 10, so it is not due.
  const Case cases[] = {
      {"one block per chunk, the last unanswered", 2, {5, 5, 3}, SIZE_MAX, {true, true, false}, 2},
      {"a block in pieces is answered by the piece that completes it", 2, {2, 3, 1, 4}, SIZE_MAX,
       {false, true, false, true}, 2},
      {"two blocks in one chunk disarm", 3, {10, 5}, SIZE_MAX, {false, false}, 0},
      {"a stop marker disarms", 3, {5, 5, 5}, 5, {true, false, false}, 1},
      {"a stop marker in the completing chunk disarms", 3, {5, 6}, 10, {true, false}, 1},
      {"the end of the blocks to answer disarms", 1, {5, 5, 5}, SIZE_MAX, {true, false, false}, 1},
      {"the completing chunk may begin the next block", 2, {7, 4, 4}, SIZE_MAX, {true, true, false}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    size_t total = 0;
    for (size_t n : c.chunks) total += n;
    Bytes stream = Stream(total, c.stopAt);
    TAutoResume resume;
    resume.Arm(kAnswer.data(), static_cast<uint32_t>(kAnswer.size()), kBlock, c.blocksToAnswer);
    std::vector<bool> due;
    size_t at = 0;
    for (size_t n : c.chunks) {
      bool now = resume.Due(stream.data() + at, static_cast<uint32_t>(n));
      // Reports the send only after a true Due; Answered() is expected to equal the number of
      // these successful reports.
      if (now) resume.Sent(true);
      due.push_back(now);
      at += n;
    }
    EXPECT_EQ(due, c.due);
    EXPECT_EQ(resume.Answered(), c.answered);
    // The answer must stay readable even in the cases that end disarmed.
    EXPECT_EQ(Bytes(resume.Answer(), resume.Answer() + resume.AnswerLength()), kAnswer);
  }
}

TEST(AutoResume, AFailedSendDisarmsAndDisarmedAnswersNothing) {
  Bytes stream = Stream(15);
  TAutoResume resume;
  resume.Arm(kAnswer.data(), static_cast<uint32_t>(kAnswer.size()), kBlock, 3);
  ASSERT_TRUE(resume.Due(stream.data(), 5));
  resume.Sent(false);
  EXPECT_FALSE(resume.Armed());
  // These bytes complete the second block, so only the disarming explains the false.
  EXPECT_FALSE(resume.Due(stream.data() + 5, 5));
  EXPECT_EQ(resume.Answered(), 0u);

  // Arms again so that Disarm() is tested on an armed object; the same first chunk was due above.
  resume.Arm(kAnswer.data(), static_cast<uint32_t>(kAnswer.size()), kBlock, 3);
  resume.Disarm();
  EXPECT_FALSE(resume.Due(stream.data(), 5));
}

TEST(AutoResume, NothingToAnswerIsNotArmed) {
  TAutoResume resume;
  resume.Arm(kAnswer.data(), static_cast<uint32_t>(kAnswer.size()), kBlock, 0); // a file of one block
  EXPECT_FALSE(resume.Armed());
  resume.Arm(kAnswer.data(), static_cast<uint32_t>(kAnswer.size()), 0, 3); // L + 1 overflowed
  EXPECT_FALSE(resume.Armed());
  // One byte over the longest accepted answer, with block length and count valid, so only the size
  // can cause the refusal.
  Bytes tooLong(TAutoResume::kMaxAnswer + 1);
  resume.Arm(tooLong.data(), static_cast<uint32_t>(tooLong.size()), kBlock, 3);
  EXPECT_FALSE(resume.Armed());
}

} // namespace
} // namespace wqx
