#include "protocol/validators.h"
#include "tests/support/received_bytes_for_tests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wqx {
namespace {

using Bytes = std::vector<uint8_t>;

// An answer: header with cmd and len = the payload's size, then the payload.
Bytes Answer(uint16_t cmd, const Bytes &payload = {}) {
  // len is taken from the payload, so header and size agree here. Cases that need a len that
  // disagrees with the bytes write the packet out by hand.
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
  // Rising values show a shifted or swapped field, which equal bytes would hide. The cast wraps
  // after 255.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

// Code 0 with a u32 payload is the form in which the phone reports a failure; validators that take
// the device code put that u32 into LastError.
Bytes ErrorAnswer(uint32_t code) { return Answer(WQX_CMD_RSP_ERROR, U32(code)); }

// Everything a validator may store into: the request's header copy and last
// error, and each validator's own context.
struct Results {
  PacketHeader rcvHdr;
  std::atomic<int32_t> LastError{0};
  std::unique_ptr<char[]> AppInfo;
  uint32_t FreeSize = 0;
  uint16_t FileCount = 0;
  BufferInfo Buffers{};
  WQXConfig Config{};
  FileEntry ReadEntry{};
  int32_t BatteryLevel = 0;
  TDigestState Digest;
};

// A validator of the table, bound to its context in Results.
using Judge = std::function<Verdict(TAnswer &, Results &)>;
// Drops the Results argument, as these validators store nothing beyond the header copy and the
// last error that TAnswer carries.
Judge Plain(Verdict (*validator)(TAnswer &)) {
  return [validator](TAnswer &answer, Results &) { return validator(answer); };
}
// Keeps a pointer to the member rather than a reference to an object. The context is looked up at
// each call, so one Judge works on whichever Results the fixture holds then, even though the
// tables are built before that object exists.
template <typename Context> Judge With(Verdict (*validator)(TAnswer &, Context &), Context Results::*context) {
  return [validator, context](TAnswer &answer, Results &r) { return validator(answer, r.*context); };
}

class ValidatorTest : public ::testing::Test {
protected:
  void Receive(const Bytes &bytes) {
    received.Free();
    if (!bytes.empty()) received.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  uint32_t Waiting() { return received.Length(); }
  Verdict Run(const Judge &judge) {
    TReceivedBytes view = TReceivedBytesForTests::Of(received);
    TAnswer answer{view, results->rcvHdr, results->LastError};
    return judge(answer, *results);
  }

  TByteBuffer received;
  std::unique_ptr<Results> results = std::make_unique<Results>();
};

constexpr Verdict kAccept = Verdict::Accept;
constexpr Verdict kReject = Verdict::Reject;

// One run of a validator: the bytes it gets and all that must hold afterwards. waitingAfter needs
// -1 as its default because 0 is a real expectation, that of a buffer left empty.
struct Case {
  const char *name;
  Judge validator;
  Bytes received;
  Verdict verdict;
  int32_t lastError;
  std::function<void(Results &)> check; // what the validator stored
  int32_t waitingAfter = -1;             // -1: as received
};

// Stands in where nothing stored is worth checking. The table test calls check for every case, and
// calling an empty std::function would throw.
void NoCheck(Results &) {}

// Shows that a rejected answer left a record untouched, since Results starts with its records
// zeroed.
bool Zero(const void *record, size_t size) {
  const uint8_t *bytes = static_cast<const uint8_t *>(record);
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

std::vector<Case> Cases() {
  // The checks below capture these by value, because they run after this function has returned and
  // its locals are gone.
  Bytes info = Filled(kWQXConfigSize, 1);
  Bytes entry = Filled(kFileEntrySize, 3);
  // Validators differ in what they take from an unexpected answer. Reset, delete, rename and app
  // info read a device code from it whatever its command is, while file write does so only for
  // command 0, and write done and write stop never do. The app info case with len 0xFFFFFFFF
  // guards the size arithmetic: in 32 bits, 6 + len wraps to 5, which would look covered by the 7
  // bytes received.
  return {
      {"reset accepted", Plain(CompareReqWQXReset), Answer(1), kAccept, 0, NoCheck},
      {"reset error answer", Plain(CompareReqWQXReset), ErrorAnswer(5), kReject, 5, NoCheck},
      {"reset other code is an error", Plain(CompareReqWQXReset), Answer(6, U32(0x1002)), kReject, 0x1002, NoCheck},
      {"delete accepted", Plain(CompareReqFileDelete), Answer(39), kAccept, 0, NoCheck},
      {"delete answered 41 with code 7", Plain(CompareReqFileDelete), Answer(41, U32(7)), kReject, 7, NoCheck},
      {"rename accepted", Plain(CompareReqFileRename), Answer(41), kAccept, 0, NoCheck},
      {"rename answered 39", Plain(CompareReqFileRename), Answer(39, U32(9)), kReject, 9, NoCheck},
      {"app info accepted", With(CompareReqGetAppInfo, &Results::AppInfo), Answer(12, {'h', 'e', 'l', 'l', 'o'}),
       kAccept, 0,
       [](Results &c) {
         // A fatal assertion leaves just this lambda, but that is enough to keep the memcmp below
         // from reading through null.
         ASSERT_NE(c.AppInfo, nullptr);
         // Compares 6 bytes for 5 letters, so the closing zero is checked as well.
         EXPECT_EQ(std::memcmp(c.AppInfo.get(), "hello", 6), 0);
       }},
      {"app info shorter than len", With(CompareReqGetAppInfo, &Results::AppInfo),
       Bytes{12, 0, 5, 0, 0, 0, 'h', 'e', 'l', 'l'}, kReject, 0, [](Results &c) { EXPECT_EQ(c.AppInfo, nullptr); }},
      {"app info answered 39", With(CompareReqGetAppInfo, &Results::AppInfo), Answer(39, U32(0x1003)), kReject, 0x1003,
       NoCheck},
      {"app info len near 4 GiB", With(CompareReqGetAppInfo, &Results::AppInfo),
       Bytes{12, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, kReject, 0, [](Results &c) { EXPECT_EQ(c.AppInfo, nullptr); }},
      {"make dir any code", Plain(CompareReqWQXMakeDir), Answer(54, Filled(14, 0)), kAccept, 0, NoCheck},
      {"make dir error", Plain(CompareReqWQXMakeDir), ErrorAnswer(0x1001), kReject, 0x1001, NoCheck},
      {"delete dir any code", Plain(CompareReqWQXDeleteDir), Answer(56), kAccept, 0, NoCheck},
      {"delete dir error", Plain(CompareReqWQXDeleteDir), ErrorAnswer(0x1004), kReject, 0x1004, NoCheck},
      {"packet mode any code", Plain(CompareReqWQXChangePacketMode), Answer(21), kAccept, 0, NoCheck},
      {"packet mode error", Plain(CompareReqWQXChangePacketMode), ErrorAnswer(3), kReject, 3, NoCheck},
      {"free size accepted", With(CompareReqGetFreeMemSize, &Results::FreeSize), Answer(43, U32(123456)), kAccept, 0,
       [](Results &c) { EXPECT_EQ(c.FreeSize, 123456u); }},
      {"free size one byte more", With(CompareReqGetFreeMemSize, &Results::FreeSize), Answer(43, Filled(5, 9)), kReject,
       0, [](Results &c) { EXPECT_EQ(c.FreeSize, 0u); }},
      {"free size error", With(CompareReqGetFreeMemSize, &Results::FreeSize), ErrorAnswer(0x1005), kReject, 0x1005,
       NoCheck},
      {"file list accepted", With(CompareReqGetFileList, &Results::FileCount), Answer(37, {7, 1}), kAccept, 0,
       [](Results &c) { EXPECT_EQ(c.FileCount, 0x0107); }},
      {"file list 9 bytes", With(CompareReqGetFileList, &Results::FileCount), Answer(37, {7, 1, 0}), kReject, 0,
       [](Results &c) { EXPECT_EQ(c.FileCount, 0); }},
      {"file list error", With(CompareReqGetFileList, &Results::FileCount), ErrorAnswer(0x1006), kReject, 0x1006,
       NoCheck},
      {"buffer info accepted", With(CompareReqGetBufferInfo, &Results::Buffers), Answer(16, Filled(12, 1)), kAccept, 0,
       [](Results &c) {
         // The payload bytes 1 to 12 are read as three little-endian values, the first from 1, 2,
         // 3, 4. The braces make a temporary, so EXPECT_EQ binds its reference to that and not to
         // the record's field.
         EXPECT_EQ(uint32_t{c.Buffers.First}, 0x04030201u);
         EXPECT_EQ(uint32_t{c.Buffers.Rx}, 0x08070605u);
         EXPECT_EQ(uint32_t{c.Buffers.Tx}, 0x0C0B0A09u);
       }},
      {"buffer info 17 bytes", With(CompareReqGetBufferInfo, &Results::Buffers), Answer(16, Filled(11, 1)), kReject, 0,
       [](Results &c) { EXPECT_EQ(uint32_t{c.Buffers.Tx}, 0u); }},
      {"buffer info 19 bytes", With(CompareReqGetBufferInfo, &Results::Buffers), Answer(16, Filled(13, 1)), kReject, 0,
       [](Results &c) { EXPECT_EQ(uint32_t{c.Buffers.Rx}, 0u); }},
      {"buffer info error", With(CompareReqGetBufferInfo, &Results::Buffers), ErrorAnswer(0x1007), kReject, 0x1007,
       NoCheck},
      {"device info accepted", With(CompareReqGetWQXInfo, &Results::Config), Answer(8, info), kAccept, 0,
       [info](Results &c) { EXPECT_EQ(std::memcmp(&c.Config, info.data(), kWQXConfigSize), 0); }},
      {"device info 82 bytes", With(CompareReqGetWQXInfo, &Results::Config), Answer(8, Filled(76, 1)), kReject, 0,
       [](Results &c) { EXPECT_TRUE(Zero(&c.Config, sizeof c.Config)); }},
      {"device info error 5", With(CompareReqGetWQXInfo, &Results::Config), ErrorAnswer(5), kReject, 5,
       [](Results &c) { EXPECT_TRUE(Zero(&c.Config, sizeof c.Config)); }},
      {"file read accepted", With(CompareReqFileRead, &Results::ReadEntry), Answer(33, entry), kAccept, 0,
       [entry](Results &c) { EXPECT_EQ(std::memcmp(&c.ReadEntry, entry.data(), kFileEntrySize), 0); }},
      {"file read 146 bytes", With(CompareReqFileRead, &Results::ReadEntry), Answer(33, Filled(140, 3)), kReject, 0,
       [](Results &c) { EXPECT_EQ(uint32_t{c.ReadEntry.size}, 0u); }},
      {"file read error", With(CompareReqFileRead, &Results::ReadEntry), ErrorAnswer(0x1008), kReject, 0x1008, NoCheck},
      {"battery accepted and cleared", With(CompareReqBattLevel, &Results::BatteryLevel), Answer(52, U32(80)), kAccept,
       0, [](Results &c) { EXPECT_EQ(c.BatteryLevel, 80); }, 0},
      {"battery answer of 8 bytes", With(CompareReqBattLevel, &Results::BatteryLevel), Answer(52, {0x34, 0x12}),
       kAccept, 0, [](Results &c) { EXPECT_EQ(c.BatteryLevel, 0x1234); }, 0},
      {"battery bare header", With(CompareReqBattLevel, &Results::BatteryLevel), Answer(52), kAccept, 0,
       [](Results &c) { EXPECT_EQ(c.BatteryLevel, 0); }, 0},
      {"battery error", With(CompareReqBattLevel, &Results::BatteryLevel), ErrorAnswer(0x1009), kReject, 0x1009,
       NoCheck},
      {"user command accepted and cleared", Plain(CompareReqWQXSendUserCmd), Answer(9, Filled(20, 0)), kAccept, 0,
       NoCheck, 0},
      {"user command error", Plain(CompareReqWQXSendUserCmd), ErrorAnswer(0x100A), kReject, 0x100A, NoCheck},
      {"file write go-ahead", Plain(CompareReqFileWrite), Answer(256), kAccept, 0, NoCheck},
      {"file write answered 257", Plain(CompareReqFileWrite), Answer(257, U32(4)), kReject, 0, NoCheck},
      {"file write error", Plain(CompareReqFileWrite), ErrorAnswer(0x100B), kReject, 0x100B, NoCheck},
      {"resume accepted, header consumed", Plain(CompareResume), Answer(513, {1, 2}), kAccept, 0, NoCheck, 2},
      {"resume other code, header consumed", Plain(CompareResume), Answer(514), kReject, 0, NoCheck, 0},
      {"resume error", Plain(CompareResume), ErrorAnswer(0x100C), kReject, 0x100C, NoCheck},
      {"write done accepted, header consumed", Plain(CompareWriteDone), Answer(257), kAccept, 0, NoCheck, 0},
      {"write done code 0 has no device code", Plain(CompareWriteDone), ErrorAnswer(0x100D), kReject, 0, NoCheck, 4},
      {"write stop accepted", Plain(CompareWriteStop), Answer(45), kAccept, 0, NoCheck},
      {"write stop code 0 has no device code", Plain(CompareWriteStop), ErrorAnswer(0x100E), kReject, 0, NoCheck},
      // Error answers that stop short of their u32: only what arrived counts.
      {"error answer of 8 bytes", Plain(CompareReqFileDelete), Bytes{0, 0, 4, 0, 0, 0, 0x34, 0x12}, kReject, 0x1234,
       NoCheck},
      {"error answer of 6 bytes", Plain(CompareReqWQXReset), Bytes{0, 0, 4, 0, 0, 0}, kReject, 0, NoCheck},
  };
}

TEST_F(ValidatorTest, Table) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    // A new Results for each case, so that a value stored by an earlier one cannot make a later
    // check pass.
    results = std::make_unique<Results>();
    Receive(c.received);
    EXPECT_EQ(Run(c.validator), c.verdict);
    EXPECT_EQ(results->LastError, c.lastError);
    // The header copy is expected on rejection too. GetU16 reads the first two bytes, so a case
    // added to the table needs at least those; a header of 6 is needed for a verdict other than
    // Pending.
    EXPECT_EQ(results->rcvHdr.cmd, GetU16(c.received.data()));
    c.check(*results);
    // Most validators leave the answer in the buffer. Battery and user command empty it when they
    // accept. Resume and write done remove the 6 header bytes, also when they reject some answers:
    // the code 0 answer to write done has 10 bytes and leaves 4.
    uint32_t expectedWaiting = c.waitingAfter < 0 ? static_cast<uint32_t>(c.received.size()) : c.waitingAfter;
    EXPECT_EQ(Waiting(), expectedWaiting);
  }
}

// Five bytes are one short of a header, so each validator has to wait for more without storing
// anything.
TEST_F(ValidatorTest, FiveBytesDecideNothingAndChangeNothing) {
  const Judge all[] = {Plain(CompareReqWQXReset),
                       Plain(CompareReqFileDelete),
                       Plain(CompareReqFileRename),
                       With(CompareReqGetAppInfo, &Results::AppInfo),
                       Plain(CompareReqWQXMakeDir),
                       Plain(CompareReqWQXDeleteDir),
                       Plain(CompareReqWQXChangePacketMode),
                       With(CompareReqGetFreeMemSize, &Results::FreeSize),
                       With(CompareReqGetFileList, &Results::FileCount),
                       With(CompareReqGetBufferInfo, &Results::Buffers),
                       With(CompareReqGetWQXInfo, &Results::Config),
                       With(CompareReqFileRead, &Results::ReadEntry),
                       With(CompareReqBattLevel, &Results::BatteryLevel),
                       Plain(CompareReqWQXSendUserCmd),
                       Plain(CompareReqFileWrite),
                       Plain(CompareResume),
                       Plain(CompareWriteDone),
                       Plain(CompareWriteStop),
                       With(CompareReqGetDigestKey, &Results::Digest)};
  for (const Judge &v : all) {
    // Marks that a validator would overwrite if it went on with the short header: the bytes below
    // begin with command 0, so a copied header would change cmd from 3 to 0.
    results->LastError = 77;
    results->rcvHdr = PacketHeader{3, 4};
    Receive({0, 0, 1, 0, 0});
    EXPECT_EQ(Run(v), Verdict::Pending);
    EXPECT_EQ(results->LastError, 77);
    EXPECT_EQ(results->rcvHdr.cmd, 3);
    EXPECT_EQ(Waiting(), 5u);
  }
  EXPECT_FALSE(results->Digest.On);
}

TEST_F(ValidatorTest, AppInfoHoldsPayloadThenZeroAndReplacesTheEarlierText) {
  const Judge appInfo = With(CompareReqGetAppInfo, &Results::AppInfo);
  Bytes text = Filled(20, 'a');
  Receive(Answer(12, text));
  ASSERT_EQ(Run(appInfo), kAccept);
  EXPECT_EQ(std::string(results->AppInfo.get()), std::string(text.begin(), text.end()));
  // The second text is shorter than the first. Reading back just "x" shows that the zero follows
  // the new payload and that nothing of the 20 earlier letters remains behind it.
  Receive(Answer(12, {'x'}));
  ASSERT_EQ(Run(appInfo), kAccept);
  EXPECT_STREQ(results->AppInfo.get(), "x");
}

TEST_F(ValidatorTest, AppInfoWithFurtherBytesTakesOnlyLen) {
  Bytes answer = Answer(12, {'a', 'b', 'c', 'd', 'e'});
  // Now 12 bytes wait while header and len account for 11. Bytes beyond len are no reason to
  // reject, unlike too few, and must not end up in the text.
  answer.push_back('!');
  Receive(answer);
  ASSERT_EQ(Run(With(CompareReqGetAppInfo, &Results::AppInfo)), kAccept);
  EXPECT_STREQ(results->AppInfo.get(), "abcde");
}

// The key exchange.
struct KeyCase {
  // Expected outcome of one key answer. Accept does not mean that a key came: it also covers a
  // phone that answers without one, which turns digest mode off.
  const char *name;
  Bytes received;
  Verdict verdict;
  bool digestOn;
  uint32_t key;
};

TEST_F(ValidatorTest, DigestKeyTable) {
  // A bare header of 6 bytes followed by the key answer of 10. The first header alone would switch
  // digest off, as the case "other code" shows, so the key must be found behind it.
  Bytes strayThenKey = Answer(1);
  Bytes key = Answer(14, U32(0xA1B2C3D4));
  strayThenKey.insert(strayThenKey.end(), key.begin(), key.end());
  const KeyCase cases[] = {
      {"key answer", Answer(14, U32(0xA1B2C3D4)), kAccept, true, 0xA1B2C3D4},
      {"stray packet before the key answer", strayThenKey, kAccept, true, 0xA1B2C3D4},
      {"error answer switches digest off", ErrorAnswer(0x1010), kAccept, false, 0},
      {"other code switches digest off", Answer(1), kAccept, false, 0},
      {"len 8 with 10 bytes keeps the earlier state", Bytes{14, 0, 8, 0, 0, 0, 1, 2, 3, 4}, kReject, true, 0x55},
      {"len 2 keeps the earlier state", Answer(14, {1, 2}), kReject, true, 0x55},
      {"len 0 keeps the earlier state", Answer(14), kReject, true, 0x55},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with digest on and a key that no answer contains. That tells the three outcomes
    // apart: a new key, off with key 0, or the old 0x55 kept because the answer was rejected.
    results->Digest = TDigestState{true, 0x55};
    results->LastError = 0;
    Receive(c.received);
    EXPECT_EQ(Run(With(CompareReqGetDigestKey, &Results::Digest)), c.verdict);
    EXPECT_EQ(results->Digest.On, c.digestOn);
    EXPECT_EQ(results->Digest.Key, c.key);
    // Stays 0 even for the error answer with 0x1010: here a refusal is a valid outcome and its
    // code is not reported.
    EXPECT_EQ(results->LastError, 0);
  }
}

TEST_F(ValidatorTest, ParseRcvHdrCopiesTheHeader) {
  TReceivedBytes view = TReceivedBytesForTests::Of(received);
  TAnswer answer{view, results->rcvHdr, results->LastError};
  Receive({5});
  EXPECT_FALSE(ParseRcvHdr(answer));
  Receive({0x58, 0x01, 0x2C, 0x00, 0x00, 0x01, 0xEE});
  ASSERT_TRUE(ParseRcvHdr(answer));
  EXPECT_EQ(results->rcvHdr.cmd, 344);
  EXPECT_EQ(results->rcvHdr.len, 0x0100002Cu);
}

} // namespace
} // namespace wqx
