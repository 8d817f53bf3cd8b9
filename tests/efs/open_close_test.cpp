// Open, close and the device information without a phone.
#include "efs/usb_wqxefs.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wqx {
namespace {

class OpenCloseClosedTest : public ::testing::Test {
protected:
  std::unique_ptr<TUSBWQXEFS> client = std::make_unique<TUSBWQXEFS>();
};

TEST_F(OpenCloseClosedTest, FreshClientIsClosedWithLastErrorZero) {
  EXPECT_EQ(client->GetLastError(), 0);
  EXPECT_FALSE(client->IsOpen());
  EXPECT_EQ(client->GetWQXInfo(), nullptr);
  EXPECT_EQ(client->GetLastError(), EFS_ERR_DISCONNECTED);
  EXPECT_EQ(client->Config, nullptr);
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
  client->Config = std::make_unique<WQXConfig>();
  client->Config->BufferLength = 4096;
  client->Config->SolutionVersion = 1;
  client->Buffers = BufferInfo{1, 2048, 1024};
  EXPECT_EQ(client->GetWQXBufferLength(0), 4096u);
  EXPECT_EQ(client->GetWQXBufferLength(1), 4096u);
  client->Config->SolutionVersion = 2;
  EXPECT_EQ(client->GetWQXBufferLength(0), 1024u);
  EXPECT_EQ(client->GetWQXBufferLength(1), 2048u);
  EXPECT_EQ(client->GetWQXBufferLength(7), 2048u);
}

TEST_F(OpenCloseClosedTest, AdjustLastErrorTurnsCode31IntoDisconnected) {
  client->LastError = 0;
  client->Link.LastError = 5;
  client->AdjustLastError();
  EXPECT_EQ(client->LastError, 0);
  client->Link.LastError = 31;
  client->AdjustLastError();
  EXPECT_EQ(client->LastError, EFS_ERR_DISCONNECTED);
}

} // namespace
} // namespace wqx
