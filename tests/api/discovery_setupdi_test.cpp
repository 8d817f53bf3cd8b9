// Discovery through the Windows device installation functions, linked
// against the DLL. Under Wine no driver publishes the phone's interface
// class, so SetupDi lists no phone: the emulator's named pipes are reached
// by their device path alone, never through discovery.
#include "wqxefs.h"

#include "tests/api/call_at.h"

#include <gtest/gtest.h>

namespace {

TEST(DiscoveryThroughSetupDi, FindsNoPhoneUnderWine) {
  uint32_t count = 999;
  EXPECT_EQ(WQXEFS_GetConnectionString(&count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST(DiscoveryThroughSetupDi, ByPositionFindsNoPhoneUnderWineEither) {
  uint32_t count = 7;
  EXPECT_EQ(wqxtest::CallAt<char *>(1, &count), nullptr);
  EXPECT_EQ(count, 0u);
}

} // namespace
