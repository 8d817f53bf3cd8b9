#include "protocol/validators.h"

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

// An answer: header with cmd and len = the payload's size, then the payload.
Bytes Answer(uint16_t cmd, const Bytes &payload = {}) {
  Bytes out(kHeaderSize);
  WriteHeader(out.data(), PacketHeader{cmd, static_cast<uint32_t>(payload.size())});
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes U32(uint32_t v) {
  Bytes out(4);
  PutU32(out.data(), v);
  return out;
}

Bytes Filled(size_t n, uint8_t first) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

Bytes ErrorAnswer(uint32_t code) { return Answer(WQX_CMD_RSP_ERROR, U32(code)); }

class ValidatorTest : public ::testing::Test {
protected:
  void Receive(const Bytes &bytes) {
    std::lock_guard<std::recursive_mutex> hold(client->Link.RxGuard());
    client->Link.RxBuffer.Free();
    if (!bytes.empty()) client->Link.RxBuffer.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  uint32_t Waiting() { return client->Link.RxLength(); }

  std::unique_ptr<TRequestEngine> client = std::make_unique<TRequestEngine>();
};

struct Case {
  const char *name;
  Validator validator;
  Bytes received;
  int32_t verdict;
  int32_t lastError;
  std::function<void(TRequestEngine &)> check; // what the validator stored
  int32_t waitingAfter = -1;                    // -1: as received
};

void NoCheck(TRequestEngine &) {}

std::vector<Case> Cases() {
  Bytes info = Filled(kWQXConfigSize, 1);
  Bytes entry = Filled(kFileEntrySize, 3);
  return {
      {"reset accepted", CompareReqWQXReset, Answer(1), 1, 0, NoCheck},
      {"reset error answer", CompareReqWQXReset, ErrorAnswer(5), -1, 5, NoCheck},
      {"reset other code is an error", CompareReqWQXReset, Answer(6, U32(0x1002)), -1, 0x1002, NoCheck},
      {"delete accepted", CompareReqFileDelete, Answer(39), 1, 0, NoCheck},
      {"delete answered 41 with code 7", CompareReqFileDelete, Answer(41, U32(7)), -1, 7, NoCheck},
      {"rename accepted", CompareReqFileRename, Answer(41), 1, 0, NoCheck},
      {"rename answered 39", CompareReqFileRename, Answer(39, U32(9)), -1, 9, NoCheck},
      {"app info accepted", CompareReqGetAppInfo, Answer(12, {'h', 'e', 'l', 'l', 'o'}), 1, 0,
       [](TRequestEngine &c) {
         ASSERT_NE(c.AppInfo, nullptr);
         EXPECT_EQ(std::memcmp(c.AppInfo.get(), "hello", 6), 0);
       }},
      {"app info shorter than len", CompareReqGetAppInfo, Bytes{12, 0, 5, 0, 0, 0, 'h', 'e', 'l', 'l'}, -1, 0,
       [](TRequestEngine &c) { EXPECT_EQ(c.AppInfo, nullptr); }},
      {"app info answered 39", CompareReqGetAppInfo, Answer(39, U32(0x1003)), -1, 0x1003, NoCheck},
      {"app info len near 4 GiB", CompareReqGetAppInfo, Bytes{12, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, -1, 0,
       [](TRequestEngine &c) { EXPECT_EQ(c.AppInfo, nullptr); }},
      {"make dir any code", CompareReqWQXMakeDir, Answer(54, Filled(14, 0)), 1, 0, NoCheck},
      {"make dir error", CompareReqWQXMakeDir, ErrorAnswer(0x1001), -1, 0x1001, NoCheck},
      {"delete dir any code", CompareReqWQXDeleteDir, Answer(56), 1, 0, NoCheck},
      {"delete dir error", CompareReqWQXDeleteDir, ErrorAnswer(0x1004), -1, 0x1004, NoCheck},
      {"packet mode any code", CompareReqWQXChangePacketMode, Answer(21), 1, 0, NoCheck},
      {"packet mode error", CompareReqWQXChangePacketMode, ErrorAnswer(3), -1, 3, NoCheck},
      {"free size accepted", CompareReqGetFreeMemSize, Answer(43, U32(123456)), 1, 0,
       [](TRequestEngine &c) { EXPECT_EQ(c.FreeSize, 123456u); }},
      {"free size one byte more", CompareReqGetFreeMemSize, Answer(43, Filled(5, 9)), -1, 0,
       [](TRequestEngine &c) { EXPECT_EQ(c.FreeSize, 0u); }},
      {"free size error", CompareReqGetFreeMemSize, ErrorAnswer(0x1005), -1, 0x1005, NoCheck},
      {"file list accepted", CompareReqGetFileList, Answer(37, {7, 1}), 1, 0,
       [](TRequestEngine &c) { EXPECT_EQ(c.FileListTable.FileCount, 0x0107); }},
      {"file list 9 bytes", CompareReqGetFileList, Answer(37, {7, 1, 0}), -1, 0,
       [](TRequestEngine &c) { EXPECT_EQ(c.FileListTable.FileCount, 0); }},
      {"file list error", CompareReqGetFileList, ErrorAnswer(0x1006), -1, 0x1006, NoCheck},
      {"buffer info accepted", CompareReqGetBufferInfo, Answer(16, Filled(12, 1)), 1, 0,
       [](TRequestEngine &c) {
         EXPECT_EQ(uint32_t{c.Buffers.First}, 0x04030201u);
         EXPECT_EQ(uint32_t{c.Buffers.Rx}, 0x08070605u);
         EXPECT_EQ(uint32_t{c.Buffers.Tx}, 0x0C0B0A09u);
       }},
      {"buffer info 17 bytes", CompareReqGetBufferInfo, Answer(16, Filled(11, 1)), -1, 0,
       [](TRequestEngine &c) { EXPECT_EQ(uint32_t{c.Buffers.Tx}, 0u); }},
      {"buffer info 19 bytes", CompareReqGetBufferInfo, Answer(16, Filled(13, 1)), -1, 0,
       [](TRequestEngine &c) { EXPECT_EQ(uint32_t{c.Buffers.Rx}, 0u); }},
      {"buffer info error", CompareReqGetBufferInfo, ErrorAnswer(0x1007), -1, 0x1007, NoCheck},
      {"device info accepted", CompareReqGetWQXInfo, Answer(8, info), 1, 0,
       [info](TRequestEngine &c) {
         ASSERT_NE(c.Config, nullptr);
         EXPECT_EQ(std::memcmp(c.Config.get(), info.data(), kWQXConfigSize), 0);
       }},
      {"device info 82 bytes", CompareReqGetWQXInfo, Answer(8, Filled(76, 1)), -1, 0,
       [](TRequestEngine &c) { EXPECT_EQ(c.Config, nullptr); }},
      {"device info error 5", CompareReqGetWQXInfo, ErrorAnswer(5), -1, 5,
       [](TRequestEngine &c) { EXPECT_EQ(c.Config, nullptr); }},
      {"file read accepted", CompareReqFileRead, Answer(33, entry), 1, 0,
       [entry](TRequestEngine &c) { EXPECT_EQ(std::memcmp(&c.ReadEntry, entry.data(), kFileEntrySize), 0); }},
      {"file read 146 bytes", CompareReqFileRead, Answer(33, Filled(140, 3)), -1, 0,
       [](TRequestEngine &c) { EXPECT_EQ(uint32_t{c.ReadEntry.size}, 0u); }},
      {"file read error", CompareReqFileRead, ErrorAnswer(0x1008), -1, 0x1008, NoCheck},
      {"battery accepted and cleared", CompareReqBattLevel, Answer(52, U32(80)), 1, 0,
       [](TRequestEngine &c) { EXPECT_EQ(c.BatteryLevel, 80); }, 0},
      {"battery answer of 8 bytes", CompareReqBattLevel, Answer(52, {0x34, 0x12}), 1, 0,
       [](TRequestEngine &c) { EXPECT_EQ(c.BatteryLevel, 0x1234); }, 0},
      {"battery bare header", CompareReqBattLevel, Answer(52), 1, 0,
       [](TRequestEngine &c) { EXPECT_EQ(c.BatteryLevel, 0); }, 0},
      {"battery error", CompareReqBattLevel, ErrorAnswer(0x1009), -1, 0x1009, NoCheck},
      {"user command accepted and cleared", CompareReqWQXSendUserCmd, Answer(9, Filled(20, 0)), 1, 0, NoCheck, 0},
      {"user command error", CompareReqWQXSendUserCmd, ErrorAnswer(0x100A), -1, 0x100A, NoCheck},
      {"file write go-ahead", CompareReqFileWrite, Answer(256), 1, 0, NoCheck},
      {"file write answered 257", CompareReqFileWrite, Answer(257, U32(4)), -1, 0, NoCheck},
      {"file write error", CompareReqFileWrite, ErrorAnswer(0x100B), -1, 0x100B, NoCheck},
      {"resume accepted, header consumed", CompareResume, Answer(513, {1, 2}), 1, 0, NoCheck, 2},
      {"resume other code, header consumed", CompareResume, Answer(514), -1, 0, NoCheck, 0},
      {"resume error", CompareResume, ErrorAnswer(0x100C), -1, 0x100C, NoCheck},
      {"write done accepted, header consumed", CompareWriteDone, Answer(257), 1, 0, NoCheck, 0},
      {"write done code 0 has no device code", CompareWriteDone, ErrorAnswer(0x100D), -1, 0, NoCheck, 4},
      {"write stop accepted", CompareWriteStop, Answer(45), 1, 0, NoCheck},
      {"write stop code 0 has no device code", CompareWriteStop, ErrorAnswer(0x100E), -1, 0, NoCheck},
      // Error answers that stop short of their u32: only what arrived counts.
      {"error answer of 8 bytes", CompareReqFileDelete, Bytes{0, 0, 4, 0, 0, 0, 0x34, 0x12}, -1, 0x1234, NoCheck},
      {"error answer of 6 bytes", CompareReqWQXReset, Bytes{0, 0, 4, 0, 0, 0}, -1, 0, NoCheck},
  };
}

TEST_F(ValidatorTest, Table) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    client.reset(); // one client at a time: the newest is the registered one
    client = std::make_unique<TRequestEngine>();
    Receive(c.received);
    EXPECT_EQ(c.validator(*client), c.verdict);
    EXPECT_EQ(client->LastError, c.lastError);
    EXPECT_EQ(client->rcvHdr.cmd, GetU16(c.received.data()));
    c.check(*client);
    uint32_t expectedWaiting = c.waitingAfter < 0 ? static_cast<uint32_t>(c.received.size()) : c.waitingAfter;
    EXPECT_EQ(Waiting(), expectedWaiting);
  }
}

TEST_F(ValidatorTest, FiveBytesDecideNothingAndChangeNothing) {
  const Validator all[] = {CompareReqWQXReset,    CompareReqFileDelete,       CompareReqFileRename,
                           CompareReqGetAppInfo,  CompareReqWQXMakeDir,       CompareReqWQXDeleteDir,
                           CompareReqWQXChangePacketMode, CompareReqGetFreeMemSize, CompareReqGetFileList,
                           CompareReqGetBufferInfo, CompareReqGetWQXInfo,     CompareReqFileRead,
                           CompareReqBattLevel,   CompareReqWQXSendUserCmd,   CompareReqFileWrite,
                           CompareResume,         CompareWriteDone,           CompareWriteStop,
                           CompareReqGetDigestKey};
  for (Validator v : all) {
    client->LastError = 77;
    client->rcvHdr = PacketHeader{3, 4};
    Receive({0, 0, 1, 0, 0});
    EXPECT_EQ(v(*client), 0);
    EXPECT_EQ(client->LastError, 77);
    EXPECT_EQ(client->rcvHdr.cmd, 3);
    EXPECT_EQ(Waiting(), 5u);
  }
  EXPECT_FALSE(client->DigestOn);
}

TEST_F(ValidatorTest, AppInfoHoldsPayloadThenZeroAndReplacesTheEarlierText) {
  Bytes text = Filled(20, 'a');
  Receive(Answer(12, text));
  ASSERT_EQ(CompareReqGetAppInfo(*client), 1);
  EXPECT_EQ(std::string(client->AppInfo.get()), std::string(text.begin(), text.end()));
  Receive(Answer(12, {'x'}));
  ASSERT_EQ(CompareReqGetAppInfo(*client), 1);
  EXPECT_STREQ(client->AppInfo.get(), "x");
}

TEST_F(ValidatorTest, AppInfoWithFurtherBytesTakesOnlyLen) {
  Bytes answer = Answer(12, {'a', 'b', 'c', 'd', 'e'});
  answer.push_back('!');
  Receive(answer);
  ASSERT_EQ(CompareReqGetAppInfo(*client), 1);
  EXPECT_STREQ(client->AppInfo.get(), "abcde");
}

// The key exchange.
struct KeyCase {
  const char *name;
  Bytes received;
  int32_t verdict;
  bool digestOn;
  uint32_t key;
};

TEST_F(ValidatorTest, DigestKeyTable) {
  Bytes strayThenKey = Answer(1);
  Bytes key = Answer(14, U32(0xA1B2C3D4));
  strayThenKey.insert(strayThenKey.end(), key.begin(), key.end());
  const KeyCase cases[] = {
      {"key answer", Answer(14, U32(0xA1B2C3D4)), 1, true, 0xA1B2C3D4},
      {"stray packet before the key answer", strayThenKey, 1, true, 0xA1B2C3D4},
      {"error answer switches digest off", ErrorAnswer(0x1010), 1, false, 0},
      {"other code switches digest off", Answer(1), 1, false, 0},
      {"len 8 with 10 bytes keeps the earlier state", Bytes{14, 0, 8, 0, 0, 0, 1, 2, 3, 4}, -1, true, 0x55},
      {"len 2 keeps the earlier state", Answer(14, {1, 2}), -1, true, 0x55},
      {"len 0 keeps the earlier state", Answer(14), -1, true, 0x55},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.name);
    client->DigestOn = true;
    client->DigestKey = 0x55;
    client->LastError = 0;
    Receive(c.received);
    EXPECT_EQ(CompareReqGetDigestKey(*client), c.verdict);
    EXPECT_EQ(client->DigestOn, c.digestOn);
    EXPECT_EQ(client->DigestKey, c.key);
    EXPECT_EQ(client->LastError, 0);
  }
}

TEST_F(ValidatorTest, ParseRcvHdrCopiesTheHeader) {
  Receive({5});
  EXPECT_FALSE(ParseRcvHdr(*client));
  Receive({0x58, 0x01, 0x2C, 0x00, 0x00, 0x01, 0xEE});
  ASSERT_TRUE(ParseRcvHdr(*client));
  EXPECT_EQ(client->rcvHdr.cmd, 344);
  EXPECT_EQ(client->rcvHdr.len, 0x0100002Cu);
}

} // namespace
} // namespace wqx
