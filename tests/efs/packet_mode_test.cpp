// Packet mode against a scripted phone: switching raw delivery on, streaming
// the application's bytes, delivery to the receive callback and its end.
#include "tests/efs/stream_fixture.h"

#include <chrono>
#include <mutex>

namespace wqxtest {
namespace {

// One run of the callback. The bytes are copied because the checks happen later, and the thread id
// tells delivery on the receive thread from delivery on the application's thread.
struct RawCall {
  Bytes data;
  std::thread::id thread;
};

// The callback is a plain function without a context argument, so its results go through
// file-level state. The receive thread may append while the test's thread reads, hence the lock.
std::mutex g_lock;
std::vector<RawCall> g_calls;

void WQXEFS_CALL RecordRaw(const uint8_t *data, int32_t length) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.push_back({Bytes(data, data + length), std::this_thread::get_id()});
}

// Returns a copy made under the lock, so a test can examine the calls while the receive thread
// still appends.
std::vector<RawCall> Calls() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_calls;
}

class PacketModeTest : public StreamTest {
protected:
  void SetUp() override {
    {
      // The list outlives each fixture object; without this a test would count the calls of the
      // one before it.
      std::lock_guard<std::mutex> hold(g_lock);
      g_calls.clear();
    }
    client->SetRcvCallBack(RecordRaw);
  }

  // Raw delivery has no flag of its own: it is on exactly while the link's receive handler is
  // DeliverRaw.
  bool RawDeliveryOn() const { return client->Link.OnDLLRecv.load() == &wqx::TRequestEngine::DeliverRaw; }

  // Sends a message and waits until the receive thread has consumed it.
  void SendAndWaitConsumed(const Bytes &message, size_t calls) {
    Send(message);
    for (int i = 0; i < 1000; ++i) {
      // Both conditions are needed. The buffer is also empty before the message arrives, and the
      // callback may have recorded the bytes before they leave the buffer.
      if (Calls().size() >= calls && client->Link.RxLength() == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "the chunk was not consumed";
  }

  void EnterPacketMode() {
    // The script must be running before ChangePacketMode, which waits on this thread for the
    // answer. An accepting answer carries the request's command plus one.
    Phone([&] {
      ExpectRequest(wqx::WQX_CMD_REQ_CHANGE_PKT_MODE);
      Send(PhonePacket(wqx::WQX_CMD_REQ_CHANGE_PKT_MODE + 1));
    });
    EXPECT_TRUE(client->ChangePacketMode());
    JoinPhone();
    EXPECT_TRUE(RawDeliveryOn());
    EXPECT_EQ(client->ActiveRcvCallBack.load(), &RecordRaw);
  }

  // The phone's side of the end of packet mode that comes before the next
  // request: SET_DEFAULT_MODE (unless the host sent it), then the request for
  // the device information, answered after the last bytes of the stream.
  void AnswerEndOfPacketMode(bool defaultModeSent = true, const Bytes &streamTail = {}) {
    if (defaultModeSent) ExpectRequest(wqx::WQX_CMD_REQ_SET_DEFAULT_MODE);
    ExpectRequest(wqx::WQX_CMD_REQ_GET_WQX_INFO);
    if (!streamTail.empty()) Send(streamTail);
    const WQXConfig *info = client->Config.get();
    const auto *bytes = reinterpret_cast<const uint8_t *>(info);
    Send(PhonePacket(wqx::WQX_CMD_REQ_GET_WQX_INFO + 1, Bytes(bytes, bytes + sizeof *info)));
  }
};

TEST_F(PacketModeTest, ChunkGoesToTheCallbackOnTheReceiveThread) {
  Connect(2, 512, 256, 256);
  EnterPacketMode();
  const Bytes chunk = Pattern(20);
  SendAndWaitConsumed(chunk, 1);
  std::vector<RawCall> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].data, chunk);
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());
}

// Bytes that nobody consumed are handed over with the next chunk.
TEST_F(PacketModeTest, WaitingBytesAreDeliveredWithTheNextChunk) {
  Connect(2, 512, 256, 256);
  const Bytes first = Pattern(20), second = Pattern(6, 99);
  Send(first);
  // Waits until the first 20 bytes are in the buffer. Otherwise both messages could arrive as one
  // chunk and the test would prove nothing about waiting bytes.
  for (int i = 0; i < 1000 && client->Link.RxLength() < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(client->Link.RxLength(), 20u);
  EXPECT_TRUE(client->WriteStream(nullptr, 0)); // switches raw delivery on
  // Switching on delivers nothing by itself: the 20 waiting bytes and the 6 new ones reach the
  // callback in a single call of 26.
  SendAndWaitConsumed(second, 1);
  std::vector<RawCall> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].data, Concat(first, second));
}

TEST_F(PacketModeTest, NullCallbackDropsTheBytesUnseen) {
  Connect(2, 512, 256, 256);
  EnterPacketMode();
  client->SetRcvCallBack(nullptr);
  Send(Pattern(20));
  // The arrival is awaited first, through LastRecvLen. The buffer is empty before the bytes come
  // too, so waiting for length zero alone could end at once.
  for (int i = 0; i < 1000 && client->Link.LastRecvLen != 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  for (int i = 0; i < 1000 && client->Link.RxLength() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(client->Link.RxLength(), 0u);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(RawDeliveryOn());
}

TEST_F(PacketModeTest, RefusedChangeStillSwitchesDeliveryOn) {
  Connect(2, 512, 256, 256);
  Phone([&] {
    ExpectRequest(wqx::WQX_CMD_REQ_CHANGE_PKT_MODE);
    Send(PhonePacket(wqx::WQX_CMD_RSP_ERROR, U32Bytes(9)));
  });
  // The call fails and takes the phone's code 9 as the last error, yet delivery is on afterwards.
  // A false result therefore doesn't mean that the old receive handling is still in place.
  EXPECT_FALSE(client->ChangePacketMode());
  JoinPhone();
  EXPECT_EQ(client->LastError, 9);
  EXPECT_TRUE(RawDeliveryOn());
  EXPECT_TRUE(Calls().empty()); // the answer itself came before delivery was on
}

TEST_F(PacketModeTest, RequestOfAnotherOperationEndsDelivery) {
  Connect(2, 512, 256, 256);
  EnterPacketMode();
  Phone([&] {
    AnswerEndOfPacketMode();
    ExpectRequest(wqx::WQX_CMD_REQ_FILE_READ);
    Send(PhonePacket(wqx::WQX_CMD_RSP_ERROR, U32Bytes(0x1001)));
  });
  EXPECT_FALSE(client->ReadFile("/f"));
  JoinPhone();
  EXPECT_FALSE(RawDeliveryOn());
  EXPECT_EQ(client->ActiveRcvCallBack.load(), nullptr);
  Send(Pattern(20));
  for (int i = 0; i < 1000 && client->Link.RxLength() < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(client->Link.RxLength(), 20u);
  EXPECT_TRUE(Calls().empty());
}

// GetFreeMemSize leaves the callback active: its answer also reaches it, on
// the application's thread; the receive thread delivers no more.
TEST_F(PacketModeTest, FreeSizeAnswerReachesTheCallback) {
  Connect(2, 512, 256, 256);
  EnterPacketMode();
  const Bytes answer = PhonePacket(wqx::WQX_CMD_REQ_GET_FREE_MEM_SIZE + 1, U32Bytes(123456));
  Phone([&] {
    AnswerEndOfPacketMode();
    ExpectRequest(wqx::WQX_CMD_REQ_GET_FREE_MEM_SIZE);
    Send(answer);
  });
  EXPECT_EQ(client->GetFreeMemSize("/"), 123456u);
  JoinPhone();
  std::vector<RawCall> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].data, answer);
  EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
  EXPECT_FALSE(RawDeliveryOn());
}

// After the host's SET_DEFAULT_MODE the phone may still be sending bytes of
// the stream: the next request waits until the answer to the device
// information request ends what arrived, and drops it all, so those bytes
// never become its answer.
TEST_F(PacketModeTest, StreamBytesStillOnTheirWayAreNotTheNextAnswer) {
  Connect(2, 512, 256, 256);
  EnterPacketMode();
  const Bytes data = Pattern(700);
  EXPECT_TRUE(client->WriteStream(data.data(), static_cast<uint32_t>(data.size())));
  EXPECT_EQ(Expect(700), data);
  EXPECT_TRUE(client->SetDefaultMode());
  EXPECT_EQ(ExpectRequest(wqx::WQX_CMD_REQ_SET_DEFAULT_MODE), Bytes{});
  Phone([&] {
    AnswerEndOfPacketMode(false, Bytes(data.begin(), data.begin() + 300));
    ExpectRequest(wqx::WQX_CMD_REQ_WQX_RESET);
    Send(PhonePacket(wqx::WQX_CMD_RSP_WQX_RESET));
  });
  EXPECT_TRUE(client->Reset()) << client->LastError;
  JoinPhone();
  EXPECT_EQ(client->PhoneMode, wqx::TRequestEngine::TPhoneMode::Default);
  EXPECT_TRUE(NothingMoreWritten());
}

// A phone in packet mode that the library did not know of sends the request
// back: that is not its answer. The library ends packet mode and sends the
// request again.
TEST_F(PacketModeTest, RequestSentBackIsNotItsAnswer) {
  Connect(2, 512, 256, 256);
  Phone([&] {
    Bytes request = Expect(wqx::kHeaderSize + wqx::kFileEntrySize);
    Send(request);
    AnswerEndOfPacketMode();
    ExpectRequest(wqx::WQX_CMD_REQ_FILE_READ);
    Send(PhonePacket(wqx::WQX_CMD_RSP_ERROR, U32Bytes(0x1001)));
  });
  EXPECT_FALSE(client->ReadFile("/f"));
  JoinPhone();
  EXPECT_EQ(client->LastError, 0x1001);
  EXPECT_TRUE(NothingMoreWritten());
}

TEST_F(PacketModeTest, StreamGoesOutInPiecesUnchanged) {
  Connect(2, 512, 256, 256);
  SignRequests(0x77);
  const Bytes data = Pattern(1000);
  EXPECT_TRUE(client->WriteStream(data.data(), static_cast<uint32_t>(data.size())));
  EXPECT_EQ(Expect(1000), data);
  EXPECT_TRUE(NothingMoreWritten());
  EXPECT_TRUE(RawDeliveryOn());
  EXPECT_EQ(client->ActiveRcvCallBack.load(), &RecordRaw);
}

TEST_F(PacketModeTest, EmptyStreamSendsNothing) {
  Connect(2, 512, 256, 256);
  EXPECT_TRUE(client->WriteStream(nullptr, 0));
  EXPECT_TRUE(NothingMoreWritten());
  EXPECT_TRUE(RawDeliveryOn());
}

// Connect is not called, so the client holds no device information. The call then fails before it
// switches delivery on, and leaves the last error at the marker value 42.
TEST_F(PacketModeTest, StreamWithoutDeviceInformation) {
  client->LastError = 42;
  EXPECT_FALSE(client->WriteStream("abc", 3));
  EXPECT_EQ(client->LastError, 42);
  EXPECT_FALSE(RawDeliveryOn());
}

TEST_F(PacketModeTest, StreamAfterClose) {
  Connect(2, 512, 256, 256);
  client->Close();
  client->LastError = 42;
  EXPECT_FALSE(client->WriteStream("abc", 3));
  EXPECT_EQ(client->LastError, 42);
  // Unlike the case without device information, delivery is on after this failure, so the switch
  // comes before the attempt to write.
  EXPECT_TRUE(RawDeliveryOn());
}

TEST_F(PacketModeTest, StreamPieceSizeZeroIsRefused) {
  Connect(2, 0, 256, 256);
  EXPECT_FALSE(client->WriteStream("abc", 3));
  EXPECT_EQ(client->LastError, EFS_ERR_INVALID_ARG);
  EXPECT_TRUE(client->WriteStream("abc", 0));
  EXPECT_TRUE(NothingMoreWritten());
}

} // namespace
} // namespace wqxtest
