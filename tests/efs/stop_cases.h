// The ways a host stops a transfer, for the read's and the write's table of
// stop tests: from the transfer's own callback or from another thread, with
// or without digest mode, and with the phone answering the stop or not.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace wqxtest {

struct StopCase {
  const char *name;
  bool fromAnotherThread; // otherwise from the callback of the first block or chunk
  bool digest;
  bool answered; // the phone answers the stop
};

inline const StopCase kStopCases[] = {
    {"FromTheCallback", false, false, true},
    {"FromAnotherThread", true, false, true},
    {"WithoutAnAnswer", false, false, false},
    {"FromAnotherThreadWithoutAnAnswer", true, false, false},
    {"InDigestModeUnsigned", false, true, true},
    {"FromAnotherThreadInDigestModeUnsigned", true, true, true},
};

inline std::string StopCaseName(const ::testing::TestParamInfo<StopCase> &info) { return info.param.name; }

} // namespace wqxtest
