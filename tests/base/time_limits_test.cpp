#include "base/time_limits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using namespace wqx;

class TimeLimitsTest : public ::testing::Test {
protected:
  void TearDown() override {
    RestoreTimeLimits();
    SetTimeLimitDivisor(1);
  }
};

TEST_F(TimeLimitsTest, TheTableNamesEachLimitOnce) {
  std::set<std::string> names;
  for (const TNamedLimit *limit : limits::kAll) {
    EXPECT_GT(limit->nominalMs, 0u) << limit->name;
    EXPECT_TRUE(names.insert(limit->name).second) << limit->name;
  }
}

// A name the table does not hold (a typo) sets nothing and says so.
TEST_F(TimeLimitsTest, AnUnknownNameIsRefused) {
  EXPECT_FALSE(SetTimeLimit("WAIT READ DATA ", 100));
  EXPECT_FALSE(SetTimeLimit("SEND battery", 100));
  EXPECT_FALSE(SetTimeLimit(nullptr, 100));
  EXPECT_EQ(TimeLimit(limits::kReadData), 10000u);
  for (const TNamedLimit *limit : limits::kAll) EXPECT_EQ(TimeLimit(*limit), limit->nominalMs) << limit->name;
}

TEST_F(TimeLimitsTest, ANamedLimitChangesThatLimitOnly) {
  ASSERT_TRUE(SetTimeLimit(limits::kReadData.name, 100));
  EXPECT_EQ(TimeLimit(limits::kReadData), 100u);
  EXPECT_EQ(TimeLimit(limits::kReadStopAll), limits::kReadStopAll.nominalMs);
  ASSERT_TRUE(SetTimeLimit(limits::kReadData.name, 0));
  EXPECT_EQ(TimeLimit(limits::kReadData), limits::kReadData.nominalMs);
}

// The divisor shortens every limit, never below 1 ms; a named limit holds its own length.
TEST_F(TimeLimitsTest, TheDivisorShortensTheRest) {
  ASSERT_TRUE(SetTimeLimit(limits::kWriteDone.name, 7));
  SetTimeLimitDivisor(1000);
  EXPECT_EQ(TimeLimit(limits::kResumeDone), 60u);
  EXPECT_EQ(TimeLimit(limits::kWriteDone), 7u);
  SetTimeLimitDivisor(100000);
  EXPECT_EQ(TimeLimit(limits::kReset), 1u);
}

} // namespace
