#include "base/deadline.h"

#include <gtest/gtest.h>

namespace {

using wqx::TDeadline;

TEST(DeadlineTest, ZeroHasPassed) {
  const TDeadline deadline(0);
  EXPECT_TRUE(deadline.Passed());
  EXPECT_EQ(deadline.MsLeft(), 0u);
}

// What is left rounds up: a wait of MsLeft never ends before the deadline.
TEST(DeadlineTest, WhatIsLeftRoundsUp) {
  const TDeadline deadline(5000);
  EXPECT_FALSE(deadline.Passed());
  const uint32_t left = deadline.MsLeft();
  EXPECT_GE(left, 1u);
  EXPECT_LE(left, 5000u);
  EXPECT_GE(TDeadline::Clock::now() + std::chrono::milliseconds(left), deadline.At());
}

} // namespace
