// The short commands against a scripted phone: what goes on the wire, and
// what each answer makes of the result and the last error.
#include "efs/usb_wqxefs.h"

#include "protocol/wire.h"
#include "tests/support/answering_phone.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wqx {
namespace {

using Bytes = std::vector<uint8_t>;
using wqxtest::AnsweringPhone;

// A 141-byte record: the text (with its zero when asked), zeros, and the
// size field at 129.
Bytes Record(const std::string &text, uint32_t size = 0) {
  // The text must fit the record, as nothing here shortens it. The size is written last and would
  // overwrite text reaching byte 129.
  Bytes record(kFileEntrySize, 0);
  std::memcpy(record.data(), text.data(), text.size());
  PutU32(record.data() + kFileEntrySizeField, size);
  return record;
}

Bytes Concat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes TextBytes(const std::string &text) { return Bytes(text.begin(), text.end()); }

// One command with what it must send and the answers to try on it. An empty rejectedNoCode or a
// null check skips that step.
struct ShortCase {
  const char *name;
  std::function<bool(TUSBWQXEFS &)> call; // true when the call reported success
  uint16_t cmd;
  Bytes payload;         // the request's payload
  Bytes accepted;        // an answer the command accepts
  std::function<void(TUSBWQXEFS &)> check; // after the accepted answer
  Bytes rejectedNoCode;  // an answer rejected without a device code, if any
};

class ShortCommandsPhoneTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(client->Link.Open(phone.DevicePath()));
    // Waits for the phone's end as well, so that no test sends a request before the phone is there
    // to read it.
    ASSERT_TRUE(phone.Peer().WaitConnected());
  }
  void TearDown() override { client->Close(); }

  // Sets both ends together: the phone checks signatures with the key the client signs with, so
  // changing one side alone would make valid requests look wrong.
  void SetSigning(bool on) {
    client->DigestOn = on;
    client->DigestKey = on ? 0x5EED1234u : 0;
    phone.ExpectSigned(on, client->DigestKey);
  }

  // The order matters: the phone is built from the folder's path, and the client, declared last,
  // is destroyed before both.
  wqxtest::TempDir dir;
  AnsweringPhone phone{dir.Path()};
  std::unique_ptr<TUSBWQXEFS> client = std::make_unique<TUSBWQXEFS>();
};

class ShortCommandsWireTest : public ShortCommandsPhoneTest, public ::testing::WithParamInterface<bool> {};

// The rows keep references to level and userCmd, so both must outlive the returned table. The
// bytes of userCmd are copied here, as the payload the phone should receive.
std::vector<ShortCase> Cases(int32_t &level, UserCmd &userCmd) {
  Bytes userBytes(reinterpret_cast<const uint8_t *>(&userCmd),
                  reinterpret_cast<const uint8_t *>(&userCmd) + sizeof userCmd);
  // Accepting answers carry the request's command plus one, except for SendUserCmd, where 344 is
  // answered by 9. Folder requests carry the text length in the size field, 5 for "dir01", while
  // path requests leave it 0. The answers rejected without a code are malformed: a free size of 8
  // bytes instead of 4, and an app text whose header announces 20 bytes when only 4 follow.
  return {
      {"RemoveFile", [](TUSBWQXEFS &c) { return c.RemoveFile("docs/a.txt") != 0; }, 38, Record("docs/a.txt"),
       AnsweringPhone::Packet(39), nullptr, {}},
      {"RenameFile", [](TUSBWQXEFS &c) { return c.RenameFile("old.txt", "new.txt") != 0; }, 40,
       Concat(Record("old.txt"), Record("new.txt")), AnsweringPhone::Packet(41), nullptr, {}},
      {"MakeDirectory", [](TUSBWQXEFS &c) { return c.MakeDirectory("dir01") != 0; }, 53, Record("dir01", 5),
       AnsweringPhone::Packet(54), nullptr, {}},
      {"DeleteDirectory", [](TUSBWQXEFS &c) { return c.DeleteDirectory("dir01") != 0; }, 55, Record("dir01", 5),
       AnsweringPhone::Packet(56), nullptr, {}},
      {"GetFreeMemSize", [](TUSBWQXEFS &c) { return c.GetFreeMemSize("/") != 0; }, 42, Record("/"),
       AnsweringPhone::Packet(43, AnsweringPhone::U32(777)),
       [](TUSBWQXEFS &c) { EXPECT_EQ(c.FreeSize, 777u); },
       AnsweringPhone::Packet(43, Bytes(8, 1))},
      {"GetAppInfo", [](TUSBWQXEFS &c) { return c.GetAppInfo("Notes") != nullptr; }, 11,
       Record(std::string("Notes\0", 6)), AnsweringPhone::Packet(12, TextBytes("Notes 1.2")),
       [](TUSBWQXEFS &c) { EXPECT_STREQ(c.AppInfo.get(), "Notes 1.2"); },
       Bytes{12, 0, 20, 0, 0, 0, 'a', 'b', 'c', 'd'}},
      {"GetBatteryLevel", [&level](TUSBWQXEFS &c) { return c.GetBatteryLevel(&level) != 0; }, 51, {},
       AnsweringPhone::Packet(52, AnsweringPhone::U32(80)), [&level](TUSBWQXEFS &) { EXPECT_EQ(level, 80); }, {}},
      {"SendUserCmd", [&userCmd](TUSBWQXEFS &c) { return c.SendUserCmd(&userCmd) != 0; }, 344, userBytes,
       AnsweringPhone::Packet(9, Bytes(12, 3)), nullptr, {}},
  };
}

TEST_P(ShortCommandsWireTest, Table) {
  const bool signing = GetParam();
  int32_t level = -1;
  UserCmd userCmd{1, 2, 5, {'h', 'e', 'l', 'l', 'o'}};
  for (const ShortCase &c : Cases(level, userCmd)) {
    SCOPED_TRACE(c.name);
    SetSigning(signing);
    // Forgets the requests of the previous row, so that the count of one below covers just this
    // call.
    phone.ClearRequests();

    phone.Answer(c.cmd, c.accepted);
    // Success must reset the last error to 0, which only a non-zero start can show.
    client->LastError = 99;
    EXPECT_TRUE(c.call(*client));
    EXPECT_EQ(client->LastError, 0);
    if (c.check) c.check(*client);
    ASSERT_EQ(phone.Requests().size(), 1u);
    AnsweringPhone::Request request = phone.Requests()[0];
    EXPECT_EQ(request.cmd, c.cmd);
    // The header's length counts the payload alone; a signed request has its AuthBlock in
    // addition. RemoveFile announces 141 bytes, which makes 147 on the wire when unsigned.
    EXPECT_EQ(request.len, c.payload.size());
    EXPECT_EQ(request.payload, c.payload);
    EXPECT_EQ(request.wire.size(), kHeaderSize + (signing ? kAuthBlockSize : 0) + c.payload.size());
    EXPECT_EQ(request.blockValid, signing);

    // An error packet fails the call, and the code in its payload becomes the last error.
    phone.Answer(c.cmd, AnsweringPhone::Packet(WQX_CMD_RSP_ERROR, AnsweringPhone::U32(0x1234)));
    EXPECT_FALSE(c.call(*client));
    EXPECT_EQ(client->LastError, 0x1234);

    if (!c.rejectedNoCode.empty()) {
      phone.Answer(c.cmd, c.rejectedNoCode);
      EXPECT_FALSE(c.call(*client));
      // The last error was 0x1234 from the step before, so 0 shows that the call cleared it
      // although it failed.
      EXPECT_EQ(client->LastError, 0);
    }
    // Rejected answers must be consumed too; leftover bytes would be taken for the start of the
    // next answer.
    EXPECT_EQ(client->Link.RxLength(), 0u);
  }
}

// Runs the whole table twice, without and with signing, and names the runs so that a failure tells
// which one it was.
INSTANTIATE_TEST_SUITE_P(Signing, ShortCommandsWireTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Signed" : "Unsigned"; });

TEST_F(ShortCommandsPhoneTest, BatteryLevelKeepsTheLastReportOnFailure) {
  int32_t level = -1;
  phone.Answer(51, AnsweringPhone::Packet(52, AnsweringPhone::U32(80)));
  ASSERT_TRUE(client->GetBatteryLevel(&level));
  // An answer with a command other than 52 is a failure, and its four bytes become the last error.
  // The 80 of the first call must survive it.
  phone.Answer(51, AnsweringPhone::Packet(0, AnsweringPhone::U32(0x1001)));
  // Overwrites the 80 from the first call, so that finding it again proves the failing call wrote
  // it.
  level = -1;
  EXPECT_FALSE(client->GetBatteryLevel(&level));
  EXPECT_EQ(level, 80);
  EXPECT_EQ(client->GetLastError(), 0x1001);
}

TEST_F(ShortCommandsPhoneTest, AppInfoOfAnEarlierCallIsReleasedByTheNext) {
  phone.Answer(11, AnsweringPhone::Packet(12, TextBytes("first")));
  ASSERT_NE(client->GetAppInfo("A"), nullptr);
  // Command 39 is the answer to RemoveFile, so GetAppInfo rejects it and takes the payload as the
  // error code. The first text is gone all the same.
  phone.Answer(11, AnsweringPhone::Packet(39, AnsweringPhone::U32(0x1002)));
  EXPECT_EQ(client->GetAppInfo("A"), nullptr);
  EXPECT_EQ(client->AppInfo, nullptr);
  EXPECT_EQ(client->GetLastError(), 0x1002);
}

// Refused arguments send nothing: the next request is the first the phone sees.
TEST_F(ShortCommandsPhoneTest, RefusedArgumentsSendNothing) {
  const std::string tooLong(129, 'x');
  EXPECT_FALSE(client->RemoveFile(tooLong.c_str()));
  EXPECT_FALSE(client->RenameFile("a", tooLong.c_str()));
  EXPECT_FALSE(client->MakeDirectory(nullptr));
  EXPECT_FALSE(client->GetAppInfo(std::string(141, 'n').c_str()));
  EXPECT_FALSE(client->SendUserCmd(nullptr));
  EXPECT_EQ(client->GetLastError(), EFS_ERR_INVALID_ARG);
  phone.Answer(51, AnsweringPhone::Packet(52, AnsweringPhone::U32(1)));
  int32_t level = 0;
  // This call completes only after its own request was answered, so a request sent earlier by one
  // of the refused calls would be in the phone's list by now.
  ASSERT_TRUE(client->GetBatteryLevel(&level));
  EXPECT_EQ(phone.Commands(), (std::vector<uint16_t>{51}));
}

std::mutex g_rawLock;
// Nothing clears this list, so a second test that records through it would also see the packets of
// the first.
std::vector<Bytes> g_raw; // guarded by g_rawLock
void WQXEFS_CALL RecordRaw(const uint8_t *data, int32_t length) {
  std::lock_guard<std::mutex> hold(g_rawLock);
  g_raw.emplace_back(data, data + length);
}

// RemoveFile and GetFreeMemSize leave the receive callback active, so their
// answers also reach it; the other short commands clear it first.
TEST_F(ShortCommandsPhoneTest, WhichAnswersReachTheReceiveCallback) {
  // The callback is set once, before both commands. The phone's answer to RemoveFile is recorded
  // whole; MakeDirectory then clears the active callback before its own answer comes.
  client->SetRcvCallBack(RecordRaw);
  const Bytes removed = AnsweringPhone::Packet(39);
  phone.Answer(38, removed);
  ASSERT_TRUE(client->RemoveFile("a"));
  EXPECT_EQ(client->ActiveRcvCallBack.load(), RecordRaw);
  phone.Answer(53, AnsweringPhone::Packet(54));
  ASSERT_TRUE(client->MakeDirectory("d"));
  EXPECT_EQ(client->ActiveRcvCallBack.load(), nullptr);
  std::lock_guard<std::mutex> hold(g_rawLock);
  // Exactly one packet is expected: the answer 54 to MakeDirectory must not appear.
  EXPECT_EQ(g_raw, (std::vector<Bytes>{removed}));
}

} // namespace
} // namespace wqx
