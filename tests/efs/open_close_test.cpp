// Open, close and the device information without a phone.
#include "efs/usb_wqxefs.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wqx {
namespace {

// Checks what a client does when no phone is connected: which calls still succeed, which fail and
// with what code. The later tests go round the link altogether, writing the device information or
// the link's error fields straight into the client and then calling the method that reads them.
class OpenCloseClosedTest : public ::testing::Test {
protected:
  std::unique_ptr<TUSBWQXEFS> client = std::make_unique<TUSBWQXEFS>();
};

TEST_F(OpenCloseClosedTest, FreshClientIsClosedWithLastErrorZero) {
  EXPECT_EQ(client->GetLastError(), 0);
  EXPECT_FALSE(client->IsOpen());
  EXPECT_EQ(client->GetWQXInfo(), nullptr);
  EXPECT_EQ(client->GetLastError(), EFS_ERR_DISCONNECTED);
  EXPECT_EQ(client->Config.get(), nullptr);
}

TEST_F(OpenCloseClosedTest, OpenWithoutAPhoneIsDriverNotFound) {
  wqxtest::TempDir dir;
  EXPECT_FALSE(client->Open((dir.Path() + "/nobody").c_str()));
  EXPECT_EQ(client->GetLastError(), EFS_ERR_DRIVER_NOT_FOUND);
  EXPECT_FALSE(client->IsOpen());
}

TEST_F(OpenCloseClosedTest, OpenWithANullPathIsAnInvalidArgument) {
  EXPECT_FALSE(client->Open(nullptr));
  EXPECT_EQ(client->GetLastError(), EFS_ERR_INVALID_ARG);
}

TEST_F(OpenCloseClosedTest, CloseBeforeOpenAndTwice) {
  EXPECT_TRUE(client->Close());
  EXPECT_TRUE(client->Close());
  EXPECT_FALSE(client->IsOpen());
}

// Both calls succeed on a closed link, and the client's own receive event is in place afterwards.
TEST_F(OpenCloseClosedTest, InitAndSetDefaultModeWithoutAPhone) {
  EXPECT_TRUE(client->Init());
  EXPECT_TRUE(client->SetDefaultMode());
  EXPECT_EQ(client->Link.OnRecvEvent.load(), &client->evtRecv);
}

TEST_F(OpenCloseClosedTest, ResetAndBufferInfoWithoutAPhone) {
  EXPECT_FALSE(client->Reset());
  EXPECT_EQ(client->GetLastError(), EFS_ERR_DISCONNECTED);
  EXPECT_EQ(client->GetWQXBufferInfo(), nullptr);
}

// Without device information there is no chunk length.
TEST_F(OpenCloseClosedTest, BufferLengthWithoutDeviceInformationIsZero) {
  EXPECT_EQ(client->GetWQXBufferLength(0), 0u);
  EXPECT_EQ(client->GetWQXBufferLength(1), 0u);
}

TEST_F(OpenCloseClosedTest, BufferLengthBySolutionVersion) {
  WQXConfig info{};
  info.BufferLength = 4096;
  info.SolutionVersion = 1;
  client->Config.Set(info);
  client->Buffers = BufferInfo{1, 2048, 1024};
  EXPECT_EQ(client->GetWQXBufferLength(0), 4096u);
  EXPECT_EQ(client->GetWQXBufferLength(1), 4096u);
  info.SolutionVersion = 2;
  client->Config.Set(info);
  EXPECT_EQ(client->GetWQXBufferLength(0), 1024u);
  EXPECT_EQ(client->GetWQXBufferLength(1), 2048u);
  EXPECT_EQ(client->GetWQXBufferLength(7), 2048u);
}

// Only a phone that is gone becomes EFS_ERR_DISCONNECTED, whatever number
// the system gave for it; any other failure leaves the code as it was.
TEST_F(OpenCloseClosedTest, AdjustLastErrorTurnsAGonePhoneIntoDisconnected) {
  const struct {
    LinkErrorKind kind;
    uint32_t systemCode;
    int32_t lastError;
  } cases[] = {
      {LinkErrorKind::None, 0, 7},
      {LinkErrorKind::Cancelled, 995, 7},
      {LinkErrorKind::TimedOut, 1460, 7},
      {LinkErrorKind::Other, 31, 7},
      {LinkErrorKind::Gone, 31, EFS_ERR_DISCONNECTED},
      {LinkErrorKind::Gone, 109, EFS_ERR_DISCONNECTED},
  };
  for (const auto &c : cases) {
    client->LastError = 7;
    client->Link.FailureKind = c.kind;
    client->Link.FailureSystemCode = c.systemCode;
    client->AdjustLastError();
    EXPECT_EQ(client->LastError, c.lastError) << static_cast<int>(c.kind) << " " << c.systemCode;
  }
}

} // namespace
} // namespace wqx
