// Open on an open link, against a phone that serves one session at a time
// and refuses any connection while a pipe of its session is still open. The
// old connection must be over, both pipes closed, before the new one
// connects.
#include "efs/usb_wqxefs.h"
#include "link/usb_link.h"

#include "tests/support/strict_phone.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkReopen, OpenOnAnOpenLinkEndsTheOldSessionFirst) {
  wqxtest::TempDir dir;
  wqxtest::StrictPhone phone(dir.Path());
  wqx::TUSBLowThreadReal link;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(link.Open(phone.DevicePath())) << "Open " << i;
    ASSERT_EQ(phone.Refused(), 0) << "Open " << i << " connected while the old session was open";
  }
  link.Close();
}

// The same through the client: 200 Opens without a Close between them, each
// a whole Open (the key request, the reset, the device information).
TEST(LinkReopen, TwoHundredOpensWithoutCloseAllSucceed) {
  wqxtest::TempDir dir;
  wqxtest::StrictPhone phone(dir.Path());
  wqx::TUSBWQXEFS client;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(client.Open(phone.DevicePath().c_str())) << "Open " << i << ": " << client.GetLastError();
    ASSERT_EQ(phone.Refused(), 0) << "Open " << i << " connected while the old session was open";
  }
  client.Close();
}

} // namespace
