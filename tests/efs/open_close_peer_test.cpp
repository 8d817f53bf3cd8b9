// Open, close and reset against a scripted phone.
#include "efs/usb_wqxefs.h"

#include "base/time_limits.h"
#include "protocol/wire.h"
#include "tests/support/answering_phone.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace wqx {
namespace {

using Bytes = std::vector<uint8_t>;
using wqxtest::AnsweringPhone;
using Commands = std::vector<uint16_t>;

// Drives a client through opening, closing and resetting against a scripted phone that answers by
// command number and records each request it receives. A test scripts the normal answers with
// AnswerOpen, may then replace one of them or have the phone stay silent or unplug, and calls
// Open. It then checks the recorded commands against the client's state, such as the digest mode,
// the buffer lengths and the last error. The client is declared last, so it is destroyed before
// the phone, and the phone before the directory whose path it was given.
class OpenClosePeerTest : public ::testing::Test {
protected:
  // Time limits are set through free functions, outside the fixture, so a limit shortened by one
  // test would carry over into the next if it were not restored here.
  void TearDown() override {
    client->Close();
    RestoreTimeLimits();
  }
  bool Open() { return client->Open(phone.DevicePath().c_str()) != 0; }

  wqxtest::TempDir dir;
  AnsweringPhone phone{dir.Path()};
  std::unique_ptr<TUSBWQXEFS> client = std::make_unique<TUSBWQXEFS>();
};

TEST_F(OpenClosePeerTest, SolutionVersion1AsksNoBufferInformation) {
  phone.AnswerOpen(1, 4096);
  ASSERT_TRUE(Open());
  EXPECT_TRUE(client->IsOpen());
  EXPECT_EQ(client->GetLastError(), 0);
  EXPECT_EQ(phone.Commands(), (Commands{13, 5, 7}));
  ASSERT_NE(client->Config.get(), nullptr);
  EXPECT_EQ(client->GetWQXBufferLength(0), 4096u);
  EXPECT_EQ(client->GetWQXBufferLength(1), 4096u);
  EXPECT_FALSE(client->DigestOn);
}

TEST_F(OpenClosePeerTest, SolutionVersion2ReadsBufferInformation) {
  phone.AnswerOpen(2, 4096, 3000, 2000);
  ASSERT_TRUE(Open());
  EXPECT_EQ(phone.Commands(), (Commands{13, 5, 7, 15}));
  // Index 0 gives the last argument of AnswerOpen and index 1 the one before it. The three lengths
  // differ, so a swap, or falling back to 4096, would show.
  EXPECT_EQ(client->GetWQXBufferLength(0), 2000u);
  EXPECT_EQ(client->GetWQXBufferLength(1), 3000u);
}

TEST_F(OpenClosePeerTest, KeyAnswerTurnsSigningOn) {
  phone.AnswerOpen(2);
  phone.Answer(13, AnsweringPhone::Packet(14, AnsweringPhone::U32(0xBEEF0001)));
  ASSERT_TRUE(Open());
  EXPECT_TRUE(client->DigestOn);
  EXPECT_EQ(client->DigestKey, 0xBEEF0001u);
  std::vector<AnsweringPhone::Request> requests = phone.Requests();
  ASSERT_EQ(requests.size(), 4u);
  // The key is not known until this request is answered, so the first request goes out as a bare
  // six-byte header. The three after it carry the authentication block.
  EXPECT_FALSE(requests[0].signedRequest);
  EXPECT_EQ(requests[0].wire, (Bytes{13, 0, 0, 0, 0, 0}));
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_TRUE(requests[i].blockValid) << i;
    EXPECT_EQ(requests[i].wire.size(), kHeaderSize + kAuthBlockSize) << i;
  }
}

// The next Open's key request goes out signed with the earlier key; a phone
// that then answers otherwise turns digest mode off.
TEST_F(OpenClosePeerTest, DigestModeOutlivesClose) {
  phone.AnswerOpen(1);
  phone.Answer(13, AnsweringPhone::Packet(14, AnsweringPhone::U32(0x0A0B0C0D)));
  ASSERT_TRUE(Open());
  EXPECT_TRUE(client->Close());
  EXPECT_TRUE(client->DigestOn);
  phone.ClearRequests();
  // Any answer code but 14 would do here; this one carries no key.
  phone.Answer(13, AnsweringPhone::Packet(1));
  ASSERT_TRUE(Open());
  std::vector<AnsweringPhone::Request> requests = phone.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0].signedRequest);
  EXPECT_TRUE(requests[0].blockValid);
  EXPECT_FALSE(requests[1].signedRequest);
  EXPECT_FALSE(client->DigestOn);
  EXPECT_EQ(phone.Peer().Sessions(), 2);
}

TEST_F(OpenClosePeerTest, SilentKeyExchangeLeavesDigestOffAndOpenGoesOn) {
  // Only the key request runs out; the requests after it keep their limits.
  ASSERT_TRUE(SetTimeLimit(limits::kDigestKey.name, 50));
  phone.AnswerOpen(1);
  phone.Silence(13);
  ASSERT_TRUE(Open());
  EXPECT_FALSE(client->DigestOn);
  EXPECT_EQ(client->GetLastError(), 0);
}

// Every failure after the pipes opened is EFS_ERR_OPEN_FAILED, with the link closed.
struct FailCase {
  const char *name;
  // Request 15 is sent only for version 2, so the cases that spoil its answer need a 2 here.
  uint16_t sv;
  uint16_t cmd;   // the request answered badly
  Bytes answer;   // empty: the phone is unplugged when it arrives
};

TEST_F(OpenClosePeerTest, FailuresAfterThePipesOpened) {
  // The packet header takes six bytes, so a body of 76 makes 82 in all. Bodies of 11 and 13 make
  // 17 and 19, one byte either side of 18.
  const FailCase cases[] = {
      {"reset error answer", 1, 5, AnsweringPhone::Packet(0, AnsweringPhone::U32(0x1234))},
      {"device information of 82 bytes", 1, 7, AnsweringPhone::Packet(8, Bytes(76, 0))},
      {"buffer information of 17 bytes", 2, 15, AnsweringPhone::Packet(16, Bytes(11, 1))},
      {"buffer information of 19 bytes", 2, 15, AnsweringPhone::Packet(16, Bytes(13, 1))},
      {"unplugged at the device information", 1, 7, {}},
  };
  for (const FailCase &c : cases) {
    SCOPED_TRACE(c.name);
    client.reset(); // one client at a time: the newest is the registered one
    client = std::make_unique<TUSBWQXEFS>();
    phone.AnswerOpen(c.sv);
    if (c.answer.empty())
      phone.UnplugOn(c.cmd);
    else
      phone.Answer(c.cmd, c.answer);
    EXPECT_FALSE(Open());
    // The phone's own code, such as 0x1234 in the first case, does not come through Open.
    EXPECT_EQ(client->GetLastError(), EFS_ERR_OPEN_FAILED);
    EXPECT_FALSE(client->IsOpen());
    EXPECT_EQ(uint32_t{client->Buffers.Rx}, 0u);
    ASSERT_TRUE(phone.Peer().WaitDisconnected());
  }
}

TEST_F(OpenClosePeerTest, ReopenAfterClose) {
  phone.AnswerOpen(2);
  ASSERT_TRUE(Open());
  EXPECT_TRUE(client->Close());
  EXPECT_TRUE(client->Close());
  EXPECT_FALSE(client->IsOpen());
  // Waiting until the phone has seen the disconnect keeps the two sessions apart, so the count
  // below is 2.
  ASSERT_TRUE(phone.Peer().WaitDisconnected());
  ASSERT_TRUE(Open());
  EXPECT_TRUE(client->IsOpen());
  EXPECT_EQ(phone.Peer().Sessions(), 2);
}

TEST_F(OpenClosePeerTest, InitWithAPhoneOpenSendsDefaultMode) {
  phone.AnswerOpen(1);
  ASSERT_TRUE(Open());
  phone.ClearRequests();
  EXPECT_TRUE(client->Init());
  // The phone records requests on its own side, so the test waits for the arrival before it reads
  // the list.
  ASSERT_TRUE(phone.WaitRequests(1));
  EXPECT_EQ(phone.Commands(), (Commands{2}));
  EXPECT_EQ(client->Link.OnRecvEvent.load(), &client->evtRecv);
}

// The receive thread had no memory for the reset's answer (it counts the
// dropped bytes and wakes the request; done here as it does it): Open fails
// for memory, not as a phone that did not open, and the next Open works.
TEST_F(OpenClosePeerTest, AnswerTheReceiveThreadCouldNotKeepFailsOpenForMemory) {
  phone.AnswerOpen(2);
  phone.Silence(WQX_CMD_REQ_WQX_RESET);
  auto opened = std::async(std::launch::async, [&] { return Open(); });
  ASSERT_TRUE(phone.WaitRequests(2));
  client->Link.RxLostBytes += kHeaderSize;
  client->evtRecv.Set();
  ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(opened.get());
  EXPECT_EQ(client->GetLastError(), EFS_ERR_NOT_ENOUGH_MEMORY);
  phone.AnswerOpen(2);
  EXPECT_TRUE(Open()) << client->GetLastError();
}

// Called directly, Reset passes on the phone's code and leaves the link open, whereas the same
// failure inside Open closes it and reports EFS_ERR_OPEN_FAILED.
TEST_F(OpenClosePeerTest, ResetAnsweredWithAnErrorKeepsThePhonesCode) {
  phone.AnswerOpen(1);
  ASSERT_TRUE(Open());
  phone.Answer(5, AnsweringPhone::Packet(0, AnsweringPhone::U32(0x1005)));
  EXPECT_FALSE(client->Reset());
  EXPECT_EQ(client->GetLastError(), 0x1005);
  EXPECT_TRUE(client->IsOpen());
}

TEST_F(OpenClosePeerTest, FailedDeviceInformationLeavesNoRecord) {
  phone.AnswerOpen(1);
  ASSERT_TRUE(Open());
  phone.Answer(7, AnsweringPhone::Packet(0, AnsweringPhone::U32(5)));
  EXPECT_EQ(client->GetWQXInfo(), nullptr);
  EXPECT_EQ(client->Config.get(), nullptr);
  EXPECT_EQ(client->GetLastError(), 5);
  EXPECT_EQ(client->GetWQXBufferLength(0), 0u);
}

} // namespace
} // namespace wqx
