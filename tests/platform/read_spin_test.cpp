#include "platform/read_spin.h"

#include <gtest/gtest.h>

namespace {

using wqx::ReadSpin;

// The tries one read gets before it sleeps, when it finds nothing.
int TriesUntilSleep(ReadSpin &spin) {
  spin.Start();
  int tries = 0;
  while (spin.TryAgain()) ++tries;
  return tries;
}

// A read that finds its message after one try.
void FindAfterOneTry(ReadSpin &spin) {
  spin.Start();
  ASSERT_TRUE(spin.TryAgain());
}

TEST(ReadSpinTest, ReadsThatFindTheirMessageKeepSpinning) {
  ReadSpin spin;
  for (int i = 0; i < 100; ++i) FindAfterOneTry(spin);
  EXPECT_EQ(TriesUntilSleep(spin), ReadSpin::kTries);
}

// Every spin that runs out doubles the reads that sleep at once after it.
TEST(ReadSpinTest, SpinsThatRunOutAreFollowedByDoublingSleepingReads) {
  ReadSpin spin;
  for (uint32_t expected : {1u, 2u, 4u, 8u}) {
    ASSERT_EQ(TriesUntilSleep(spin), ReadSpin::kTries);
    ASSERT_EQ(spin.SleepingReads(), expected);
    for (uint32_t i = 0; i < expected; ++i) ASSERT_EQ(TriesUntilSleep(spin), 0) << "sleeping read " << i;
    EXPECT_EQ(spin.SleepingReads(), 0u);
  }
}

TEST(ReadSpinTest, SleepingReadsStopGrowingAtTheirMost) {
  ReadSpin spin;
  for (int round = 0; round < 20; ++round) {
    TriesUntilSleep(spin);
    ASSERT_LE(spin.SleepingReads(), ReadSpin::kMaxSleepingReads);
    while (spin.SleepingReads() > 0) TriesUntilSleep(spin);
  }
  TriesUntilSleep(spin);
  EXPECT_EQ(spin.SleepingReads(), ReadSpin::kMaxSleepingReads);
}

// A spin that finds its message halves what the next run-out costs.
TEST(ReadSpinTest, ASpinThatFindsItsMessageHalvesTheNextSleepingReads) {
  ReadSpin spin;
  for (int i = 0; i < 4; ++i) { // run-outs: 1, 2, 4, 8 sleeping reads
    TriesUntilSleep(spin);
    while (spin.SleepingReads() > 0) TriesUntilSleep(spin);
  }
  FindAfterOneTry(spin); // 8 halved to 4
  FindAfterOneTry(spin); // to 2
  TriesUntilSleep(spin); // doubled to 4
  EXPECT_EQ(spin.SleepingReads(), 4u);
}

} // namespace
