// The request engine against an in-process fake phone.
#include "protocol/request_engine.h"

#include "base/time_limits.h"
#include "platform/alert.h"
#include "protocol/validators.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wqx {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Packet(uint16_t cmd, const Bytes &payload = {}) {
  Bytes out(kHeaderSize);
  WriteHeader(out.data(), PacketHeader{cmd, static_cast<uint32_t>(payload.size())});
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Validators and receive callbacks are plain functions: these forward to
// what the running test set.
std::function<Verdict(TAnswer &)> g_validator;
Verdict Judge(TAnswer &answer) { return g_validator(answer); }

std::mutex g_receivedLock;
std::vector<Bytes> g_received;                        // guarded by g_receivedLock
std::function<void(const Bytes &)> g_onReceived;      // set before the bytes can come
void WQXEFS_CALL Received(const uint8_t *data, int32_t length) {
  Bytes chunk(data, data + length);
  {
    std::lock_guard<std::mutex> hold(g_receivedLock);
    g_received.push_back(chunk);
  }
  if (g_onReceived) g_onReceived(chunk);
}

std::vector<Bytes> ReceivedChunks() {
  std::lock_guard<std::mutex> hold(g_receivedLock);
  return g_received;
}

// Waits, at most 5 s, until done() holds.
bool Eventually(const std::function<bool()> &done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class RequestEngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> hold(g_receivedLock);
      g_received.clear();
    }
    SetAlertHook([this](const std::string &text) {
      std::lock_guard<std::mutex> hold(alertLock);
      alerts.push_back(text);
    });
    ASSERT_TRUE(client->Link.Open(peer.DevicePath()));
    ASSERT_TRUE(peer.WaitConnected());
  }

  void TearDown() override {
    client->Link.Close();
    peer.SetResponder(nullptr);
    g_onReceived = nullptr;
    g_validator = nullptr;
    RestoreTimeLimits();
    SetAlertHook(nullptr);
  }

  // The phone answers the first whole request of `requestSize` bytes with
  // `messages`, one message each.
  void AnswerWith(size_t requestSize, std::vector<Bytes> messages) {
    peer.SetResponder([requestSize, messages](wqxtest::ScriptedPeer &p) {
      if (p.Available() < requestSize) return;
      p.TakeAll();
      for (const Bytes &m : messages) p.Send(m);
    });
  }

  std::vector<std::string> Alerts() {
    std::lock_guard<std::mutex> hold(alertLock);
    return alerts;
  }

  wqxtest::TempDir dir;
  wqxtest::ScriptedPeer peer{dir.Path()};
  std::unique_ptr<TRequestEngine> client = std::make_unique<TRequestEngine>();
  std::mutex alertLock;
  std::vector<std::string> alerts; // guarded by alertLock
};

// A 10-byte answer in one chunk: one validator call, RxBuffer empty after.
TEST_F(RequestEngineTest, AnswerInOneChunk) {
  AnswerWith(kHeaderSize + kFileEntrySize, {Packet(43, {0x88, 0x13, 0, 0})});
  std::vector<uint32_t> seen;
  uint32_t freeSize = 0;
  g_validator = [&](TAnswer &answer) {
    seen.push_back(answer.Received.Length());
    return CompareReqGetFreeMemSize(answer, freeSize);
  };
  FileEntry record{};
  client->SetCmd(WQX_CMD_REQ_GET_FREE_MEM_SIZE);
  client->AppendData(&record, sizeof record);
  EXPECT_TRUE(client->SendPacket(limits::kFreeMemSize, Judge, true));
  EXPECT_EQ(seen, (std::vector<uint32_t>{10}));
  EXPECT_EQ(freeSize, 5000u);
  EXPECT_EQ(client->LastError, 0);
  EXPECT_EQ(client->Link.RxLength(), 0u);
  EXPECT_FALSE(BusyGuard().load());
  EXPECT_EQ(client->Link.OnRecvEvent.load(), &client->evtRecv);
  EXPECT_EQ(client->Link.OnDLLRecv.load(), nullptr);
}

// The same answer as 4 bytes and then 6: the 4 decide nothing and are
// delivered and removed; the 6 are judged as an answer of their own.
TEST_F(RequestEngineTest, FourThenSixBytesAreJudgedApart) {
  const Bytes answer = Packet(43, {0x10, 0, 0, 0});
  AnswerWith(kHeaderSize, {Bytes(answer.begin(), answer.begin() + 4)});
  std::vector<uint32_t> seen;
  std::vector<Verdict> verdicts;
  uint32_t freeSize = 0;
  g_validator = [&](TAnswer &judged) {
    seen.push_back(judged.Received.Length());
    Verdict verdict = CompareReqGetFreeMemSize(judged, freeSize);
    verdicts.push_back(verdict);
    if (seen.size() == 1) peer.Send(Bytes(answer.begin() + 4, answer.end()));
    return verdict;
  };
  client->ActiveRcvCallBack = Received;
  client->SetCmd(WQX_CMD_REQ_GET_FREE_MEM_SIZE);
  EXPECT_FALSE(client->SendPacket(limits::kFreeMemSize, Judge, true));
  EXPECT_EQ(seen, (std::vector<uint32_t>{4, 6}));
  EXPECT_EQ(verdicts, (std::vector<Verdict>{Verdict::Pending, Verdict::Reject}));
  EXPECT_EQ(client->LastError, 0); // a code 0 answer without its u32
  EXPECT_EQ(ReceivedChunks(), (std::vector<Bytes>{Bytes(answer.begin(), answer.begin() + 4),
                                                  Bytes(answer.begin() + 4, answer.end())}));
  EXPECT_EQ(client->Link.RxLength(), 0u);
}

TEST_F(RequestEngineTest, LinkClosingEndsTheWait) {
  peer.SetResponder([](wqxtest::ScriptedPeer &p) {
    if (p.Available() >= kHeaderSize) p.Unplug();
  });
  client->SetCmd(WQX_CMD_REQ_WQX_RESET);
  EXPECT_FALSE(client->SendPacket(limits::kReset, CompareReqWQXReset, true));
  EXPECT_EQ(client->LastError, EFS_ERR_DISCONNECTED);
  EXPECT_FALSE(BusyGuard().load());
}

TEST_F(RequestEngineTest, SilentPhoneEndsAtTheTimeLimit) {
  ASSERT_TRUE(SetTimeLimit(limits::kBatteryLevel.name, 100)); // 10 s become 100 ms
  client->SetCmd(WQX_CMD_REQ_BATT_REVEL);
  int32_t level = 0;
  EXPECT_FALSE(client->SendPacket(limits::kBatteryLevel, TValidator(CompareReqBattLevel, level), true));
  EXPECT_EQ(client->LastError, EFS_ERR_TIMEOUT);
  EXPECT_FALSE(BusyGuard().load());
  EXPECT_TRUE(client->Link.IsOpen());
}

// A request made from inside the receive callback while one waits: the
// alert is shown once, that request fails, the first goes on to its answer.
TEST_F(RequestEngineTest, RequestFromTheReceiveCallbackIsRefused) {
  AnswerWith(kHeaderSize + kFileEntrySize, {Bytes{9, 9, 9, 9}});
  int nestedCalls = 0;
  bool nestedResult = true;
  g_onReceived = [&](const Bytes &) {
    if (nestedCalls++ > 0) return;
    client->SetCmd(WQX_CMD_REQ_WQX_RESET);
    nestedResult = client->SendPacket(limits::kReset, CompareReqWQXReset, true);
    peer.Send(Packet(WQX_CMD_RSP_FILE_DELETE));
  };
  client->ActiveRcvCallBack = Received;
  FileEntry record{};
  client->SetCmd(WQX_CMD_REQ_FILE_DELETE);
  client->AppendData(&record, sizeof record);
  EXPECT_TRUE(client->SendPacket(limits::kFileDelete, CompareReqFileDelete, true));
  EXPECT_FALSE(nestedResult);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"WQXFileManager DLL Error! Duplicate SendPacket called"}));
  EXPECT_EQ(client->LastError, 0);
  EXPECT_FALSE(BusyGuard().load());
  EXPECT_EQ(ReceivedChunks().size(), 2u); // the stray bytes, then the answer
}

// The refused call from the callback begins a request of its own (SetCmd
// clears the last error); the waiting request still ends with its answer's code.
TEST_F(RequestEngineTest, CallbackDoesNotChangeTheWaitingRequestsError) {
  AnswerWith(kHeaderSize, {Packet(WQX_CMD_RSP_ERROR, {0x34, 0x12, 0, 0})});
  g_onReceived = [&](const Bytes &) {
    client->SetCmd(WQX_CMD_REQ_WQX_RESET);
    client->SendPacket(limits::kReset, CompareReqWQXReset, true);
  };
  client->ActiveRcvCallBack = Received;
  client->SetCmd(WQX_CMD_REQ_FILE_DELETE);
  EXPECT_FALSE(client->SendPacket(limits::kFileDelete, CompareReqFileDelete, true));
  EXPECT_EQ(client->LastError, 0x1234);
  EXPECT_EQ(Alerts().size(), 1u);
}

// Without storage in TxBuffer nothing is written and the bytes already
// waiting go to the validator.
TEST_F(RequestEngineTest, EmptyTxBufferOnlyAwaits) {
  ASSERT_TRUE(peer.Send(Packet(WQX_CMD_TRANSFER_END)));
  ASSERT_TRUE(Eventually([&] { return client->Link.RxLength() == kHeaderSize; }));
  client->TxBuffer.Free();
  EXPECT_TRUE(client->SendPacket(limits::kWriteDone, CompareWriteDone, false));
  // The next thing the phone receives is the next request.
  client->SetCmd(WQX_CMD_REQ_SET_DEFAULT_MODE);
  client->PostPacket();
  ASSERT_TRUE(peer.WaitForBytes(kHeaderSize));
  EXPECT_EQ(peer.TakeAll(), (Bytes{2, 0, 0, 0, 0, 0}));
}

TEST_F(RequestEngineTest, PostPacketEndsPacketModeDelivery) {
  client->ActiveRcvCallBack = Received;
  client->Link.OnDLLRecv = TRequestEngine::DeliverRaw;
  client->DigestOn = true;
  client->DigestKey = 0x1234;
  client->SetCmd(WQX_CMD_TRANSFER_START);
  client->PostPacket();
  EXPECT_EQ(client->ActiveRcvCallBack.load(), nullptr);
  EXPECT_EQ(client->Link.OnDLLRecv.load(), nullptr);
  ASSERT_TRUE(peer.WaitForBytes(kHeaderSize + kAuthBlockSize));
  Bytes wire = peer.TakeAll();
  ASSERT_EQ(wire.size(), kHeaderSize + kAuthBlockSize);
  EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 6), (Bytes{0, 1, 0, 0, 0, 0}));
}

// In packet mode ComThread hands every chunk over in place and it is removed.
TEST_F(RequestEngineTest, DeliverRawOnTheReceiveThread) {
  client->ActiveRcvCallBack = Received;
  client->Link.OnDLLRecv = TRequestEngine::DeliverRaw;
  ASSERT_TRUE(peer.Send(Bytes{1, 2, 3}));
  ASSERT_TRUE(Eventually([] { return ReceivedChunks().size() == 1; }));
  EXPECT_EQ(ReceivedChunks()[0], (Bytes{1, 2, 3}));
  EXPECT_TRUE(Eventually([&] { return client->Link.RxLength() == 0; }));
}

TEST_F(RequestEngineTest, DeliverRawOfNothingCallsAndRemovesNothing) {
  ASSERT_TRUE(peer.Send(Bytes{'a', 'b', 'c'}));
  ASSERT_TRUE(Eventually([&] { return client->Link.RxLength() == 3; }));
  client->ActiveRcvCallBack = Received;
  client->Link.ExamineRx([](TReceivedBytes &rx) { TRequestEngine::DeliverRaw(rx.Data(), 0); });
  EXPECT_EQ(client->Link.RxLength(), 3u);
  EXPECT_TRUE(ReceivedChunks().empty());
}

} // namespace
} // namespace wqx
