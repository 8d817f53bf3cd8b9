// Digest mode (the AuthBlock of every signed request checked) and packet
// mode (the host's bytes echoed until SET_DEFAULT_MODE).
#include "base/time_limits.h"
#include "protocol/device_errors.h"
#include "protocol/wire.h"
#include "tests/phone/phone_fixture.h"

using namespace wqx;
using namespace wqx::phone;

namespace wqxtest {
namespace {

constexpr uint32_t kKey = 0x12345678;

Bytes KeyAnswer(uint32_t key) {
  Bytes payload(4);
  PutU32(payload.data(), key);
  return Answer(WQX_CMD_RSP_GET_DIGEST_KEY, payload);
}

// The packet with another code in its header, its block unchanged.
Bytes WithCmd(Bytes packet, uint16_t cmd) {
  PutU16(packet.data(), cmd);
  return packet;
}

class PhoneDigest : public PhoneFixture {
protected:
  // A request without its block is judged once the rest of it is overdue.
  void SetUp() override {
    SetTimeLimitDivisor(10);
    PhoneOptions options = Options();
    options.digestKey = kKey;
    options.tx = 512;
    Start(options);
  }
  void TearDown() override { SetTimeLimitDivisor(1); }
  void Reconnect() {
    host_.Close();
    ASSERT_TRUE(host_.Connect(phone_->DevicePath()));
  }
};

TEST_F(PhoneDigest, TheKeyAnswerTurnsDigestModeOn) {
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET)); // off until the key is handed out
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_DIGEST_KEY), KeyAnswer(kKey));
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET, {}, kKey), Answer(WQX_CMD_RSP_WQX_RESET));
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_FREE_MEM_SIZE, Entry(""), kKey).size(), 10u);

  struct Case {
    const char *what;
    Bytes packet;
  } refused[] = {
      {"no block", Packet(WQX_CMD_REQ_WQX_RESET)},
      {"no block before a record", Packet(WQX_CMD_REQ_GET_FREE_MEM_SIZE, Entry(""))},
      {"another key", Packet(WQX_CMD_REQ_WQX_RESET, {}, kKey + 1)},
      {"a block for another header", WithCmd(Packet(WQX_CMD_REQ_WQX_RESET, {}, kKey), WQX_CMD_REQ_GET_WQX_INFO)},
  };
  for (const Case &c : refused) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(host_.Send(c.packet));
    EXPECT_EQ(Next(), ErrorAnswer(PHONE_ERR_BAD_DIGEST));
    EXPECT_TRUE(Quiet(50));
    EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET, {}, kKey), Answer(WQX_CMD_RSP_WQX_RESET));
  }
}

TEST_F(PhoneDigest, SignedFlowsAndTheUnsignedStop) {
  Put("f", Pattern(2000));
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_DIGEST_KEY), KeyAnswer(kKey));
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_READ, Entry("f"), kKey).size(), 147u);
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_TRANSFER_START, {}, kKey));
  EXPECT_EQ(Next().size(), 513u);
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_RESUME, {}, kKey));
  EXPECT_EQ(Next().size(), 513u);
  // The stop never carries a block.
  EXPECT_EQ(Ask(WQX_CMD_REQ_STOP), Answer(WQX_CMD_RSP_STOP));

  // Write chunks carry none either.
  EXPECT_EQ(Ask(WQX_CMD_REQ_FILE_WRITE, Entry("g", 3), kKey), Answer(WQX_CMD_TRANSFER_START));
  ASSERT_TRUE(host_.Send(Bytes{0, 'a', 'b', 'c'}));
  EXPECT_EQ(Next(), Answer(WQX_CMD_TRANSFER_END));
  EXPECT_EQ(Get("g"), "abc");
}

// A host that kept digest mode from an earlier connection signs its key
// request with the key it had.
TEST_F(PhoneDigest, KeyRequestSignedFromAnEarlierConnection) {
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_DIGEST_KEY, {}, kKey), KeyAnswer(kKey));
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET, {}, kKey), Answer(WQX_CMD_RSP_WQX_RESET));

  Reconnect(); // digest mode is the session's: off again
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_DIGEST_KEY, {}, kKey + 1), ErrorAnswer(PHONE_ERR_BAD_DIGEST));
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET));
}

TEST(PhoneWithoutKey, RefusesTheKeyRequestSignedOrNot) {
  TempDir root, devices;
  PhoneOptions options;
  options.root = root.Path();
  options.deviceFolder = devices.Path();
  Phone phone(options);
  RawHost host;
  ASSERT_TRUE(host.Connect(phone.DevicePath()));
  for (std::optional<uint32_t> key : {std::optional<uint32_t>(), std::optional<uint32_t>(kKey)}) {
    ASSERT_TRUE(host.SendRequest(WQX_CMD_REQ_GET_DIGEST_KEY, {}, key));
    EXPECT_EQ(host.Receive().value_or(Bytes{}), ErrorAnswer(PHONE_ERR_NO_DIGEST_KEY));
    // The block of a signed request is taken with it, not read as a request.
    ASSERT_TRUE(host.SendRequest(WQX_CMD_REQ_WQX_RESET));
    EXPECT_EQ(host.Receive().value_or(Bytes{}), Answer(WQX_CMD_RSP_WQX_RESET));
  }
}

class PhonePacketMode : public PhoneFixture {};

TEST_F(PhonePacketMode, EchoesUntilSetDefaultMode) {
  Start();
  EXPECT_EQ(Ask(WQX_CMD_REQ_CHANGE_PKT_MODE), Answer(21));
  for (const Bytes &data : {Bytes{1, 2, 3}, Packet(WQX_CMD_REQ_WQX_RESET), Concat(Packet(2), Bytes{9}),
                            Bytes(65536, 0x5A)}) {
    ASSERT_TRUE(host_.Send(data));
    EXPECT_EQ(host_.ReceiveBytes(data.size()), data);
  }
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_REQ_SET_DEFAULT_MODE));
  EXPECT_TRUE(Quiet()); // returned to its default mode without an answer
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET), Answer(WQX_CMD_RSP_WQX_RESET));
}

TEST_F(PhonePacketMode, InDigestModeOnlyTheSignedPacketEndsIt) {
  PhoneOptions options = Options();
  options.digestKey = kKey;
  Start(options);
  EXPECT_EQ(Ask(WQX_CMD_REQ_GET_DIGEST_KEY), KeyAnswer(kKey));
  EXPECT_EQ(Ask(WQX_CMD_REQ_CHANGE_PKT_MODE, {}, kKey), Answer(21));
  EXPECT_EQ(Ask(WQX_CMD_REQ_SET_DEFAULT_MODE), Packet(WQX_CMD_REQ_SET_DEFAULT_MODE)); // echoed
  ASSERT_TRUE(host_.SendRequest(WQX_CMD_REQ_SET_DEFAULT_MODE, {}, kKey));
  EXPECT_TRUE(Quiet());
  EXPECT_EQ(Ask(WQX_CMD_REQ_WQX_RESET, {}, kKey), Answer(WQX_CMD_RSP_WQX_RESET));
}

} // namespace
} // namespace wqxtest
