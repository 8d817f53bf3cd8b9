// The file read against a scripted phone: SV1 and SV2 streams, flow control,
// the phone's and the host's stop, time-out, link loss and digest mode.
#include "tests/efs/stop_cases.h"
#include "tests/efs/stream_fixture.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace wqxtest {
namespace {

struct ReadCall {
  int32_t kind, received, size;
  bool hasData;
  Bytes data;
  bool operator==(const ReadCall &o) const {
    return kind == o.kind && received == o.received && size == o.size && hasData == o.hasData && data == o.data;
  }
};

std::ostream &operator<<(std::ostream &out, const ReadCall &c) {
  return out << "(" << c.kind << ", " << c.received << ", " << c.size << ", " << (c.hasData ? "data" : "null")
             << ", " << c.data.size() << ")";
}

// What the read callback saw; `action` runs inside each call.
std::mutex g_lock;
std::vector<ReadCall> g_calls;
std::function<void(const ReadCall &)> g_action;

void WQXEFS_CALL RecordRead(int32_t kind, int32_t received, int32_t size, const uint8_t *data, int32_t length) {
  ReadCall call{kind, received, size, data != nullptr, data ? Bytes(data, data + length) : Bytes(length)};
  std::function<void(const ReadCall &)> action;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_calls.push_back(call);
    action = g_action;
  }
  if (action) action(call);
}

std::vector<ReadCall> Calls() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_calls;
}

size_t CallCount() { return Calls().size(); }

// Waits until the callback was called n times (bounded).
bool WaitCalls(size_t n) {
  for (int i = 0; i < 1000; ++i) {
    if (CallCount() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

ReadCall Start(int32_t size) { return {0, 0, size, false, {}}; }
ReadCall Data(int32_t received, int32_t size, Bytes data) { return {1, received, size, true, std::move(data)}; }
ReadCall End(int32_t received, int32_t size) { return {2, received, size, false, {}}; }

Bytes Slice(const Bytes &b, size_t from, size_t to) { return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to)); }

// An SV2 block: the marker byte, then the data bytes.
Bytes Block(const Bytes &data, uint8_t marker = 0) { return Concat(Bytes{marker}, data); }

Bytes StopPacket() { return PhonePacket(wqx::WQX_CMD_REQ_STOP); }

class FileReadTest : public StreamTest {
protected:
  void SetUp() override {
    std::lock_guard<std::mutex> hold(g_lock);
    g_calls.clear();
    g_action = nullptr;
    client->SetReadFileEvent(RecordRead);
  }
  void TearDown() override {
    StreamTest::TearDown();
    std::lock_guard<std::mutex> hold(g_lock);
    g_action = nullptr;
  }
  void OnCall(std::function<void(const ReadCall &)> action) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_action = std::move(action);
  }

  // The phone's side up to the go-ahead: the request for path is answered
  // with an entry of the file's size.
  void AcceptRead(uint32_t size, const std::string &path = "/f.bin") {
    Bytes record = ExpectRequest(wqx::WQX_CMD_REQ_FILE_READ);
    EXPECT_EQ(record, Record(path));
    Send(PhonePacket(wqx::WQX_CMD_REQ_FILE_READ + 1, Record(path, size)));
    ExpectRequest(wqx::WQX_CMD_TRANSFER_START);
  }

  // Expects the library's stop (never signed) and answers it.
  void AnswerStop() {
    EXPECT_EQ(Expect(wqx::kHeaderSize), StopPacket());
    Send(PhonePacket(wqx::WQX_CMD_RSP_STOP));
  }

  bool Read(const char *path = "/f.bin") {
    bool result = client->ReadFile(path) != 0;
    JoinPhone();
    return result;
  }
};

// One message the phone sends during a read, and what the library answers
// before the next: resumes, or nothing at all once the link holds the
// message, or the callback calls that must have been made.
struct Delivery {
  Bytes message;
  int resumes = 0;
  bool quietAfter = false; // no resume for a part of a block (the first message of the stream)
  size_t callsAfter = 0;   // the calls made before the next message (0: no wait)
};

// A read that completes: the phone's messages after the go-ahead, then the
// library's end packet, and the callback calls they make.
struct ReadCase {
  const char *name;
  uint16_t solutionVersion;
  uint32_t tx; // SV2: the read block
  uint32_t size;
  std::vector<Delivery> deliveries;
  std::vector<ReadCall> calls;
};

const Bytes kFile = Pattern(1000);

std::vector<ReadCase> ReadCases() {
  const Bytes first = Block(Slice(kFile, 0, 512)), surplus = Pattern(12);
  return {
      {"Sv2TwoBlocksWithOneResume", 2, 512, 1000,
       {{Block(Slice(kFile, 0, 512)), 1}, {Block(Slice(kFile, 512, 1000))}},
       {Start(1000), Data(512, 1000, Slice(kFile, 0, 512)), Data(1000, 1000, Slice(kFile, 512, 1000)), End(1000, 1000)}},
      {"Sv2FullFirstBlockIsResumedEvenWhenOneByteRemains", 2, 512, 513,
       {{Block(Slice(kFile, 0, 512)), 1}, {Block(Slice(kFile, 512, 513))}},
       {Start(513), Data(512, 513, Slice(kFile, 0, 512)), Data(513, 513, Slice(kFile, 512, 513)), End(513, 513)}},
      {"Sv2BlockInTwoPiecesIsDeliveredOnceComplete", 2, 512, 1000,
       {{Slice(first, 0, 300), 0, true}, {Slice(first, 300, 513), 1}, {Block(Slice(kFile, 512, 1000))}},
       {Start(1000), Data(512, 1000, Slice(kFile, 0, 512)), Data(1000, 1000, Slice(kFile, 512, 1000)), End(1000, 1000)}},
      // A phone that does not wait for the resume: every data byte is
      // delivered once, block by block, and no marker byte is.
      {"Sv2SeveralBlocksInOneChunkAreSplit", 2, 4, 10,
       {{Concat(Concat(Block(Slice(kFile, 0, 4)), Block(Slice(kFile, 4, 8))), Block(Slice(kFile, 8, 10))), 2}},
       {Start(10), Data(4, 10, Slice(kFile, 0, 4)), Data(8, 10, Slice(kFile, 4, 8)), Data(10, 10, Slice(kFile, 8, 10)),
        End(10, 10)}},
      {"Sv2EmptyFileIsALoneMarker", 2, 512, 0, {{Bytes{0}}}, {Start(0), End(0, 0)}},
      {"Sv1DeliversWhatArrives", 1, 0, 1000,
       {{Slice(kFile, 0, 600), 0, false, 2}, {Slice(kFile, 600, 1000)}},
       {Start(1000), Data(600, 1000, Slice(kFile, 0, 600)), Data(1000, 1000, Slice(kFile, 600, 1000)), End(1000, 1000)}},
      {"Sv1SurplusBytesAreDeliveredToo", 1, 0, 10, {{surplus}}, {Start(10), Data(12, 10, surplus), End(12, 10)}},
      // An SV1 phone sends no byte of an empty file.
      {"Sv1EmptyFileCompletesAtOnce", 1, 0, 0, {}, {Start(0), End(0, 0)}},
  };
}

class CompletedRead : public FileReadTest, public ::testing::WithParamInterface<ReadCase> {};

// Each read, with digest mode off and on: the callback sees the file's bytes
// once, in order, and the read leaves nothing behind.
TEST_P(CompletedRead, DeliversEveryByteOnceAndEnds) {
  const ReadCase &c = GetParam();
  Connect(c.solutionVersion, 4096, 2048, c.tx);
  for (bool digest : {false, true}) {
    SCOPED_TRACE(digest ? "digest on" : "digest off");
    if (digest) SignRequests(0xA5A5F00D);
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_calls.clear();
    }
    Phone([&] {
      AcceptRead(c.size);
      for (const Delivery &d : c.deliveries) {
        Send(d.message);
        for (int i = 0; i < d.resumes; ++i) ExpectRequest(wqx::WQX_CMD_RESUME);
        // The receive thread answers a chunk before it adds it to the
        // receive buffer, so once the buffer holds the part any RESUME for
        // it is on the pipe; the reading thread takes no part of a block.
        if (d.quietAfter) {
          EXPECT_TRUE(WaitRxLength(static_cast<uint32_t>(d.message.size())));
          EXPECT_TRUE(NothingWrittenSoFar()) << "a part of a block was resumed";
        }
        EXPECT_TRUE(d.callsAfter == 0 || WaitCalls(d.callsAfter));
      }
      ExpectRequest(wqx::WQX_CMD_TRANSFER_END);
    });
    EXPECT_TRUE(Read());
    EXPECT_EQ(client->LastError, 0);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(client->Link.OnRecvEvent.load(), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(client->ReadEntry.size), c.size);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, CompletedRead, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

// The RESUME of a block is on the wire before its callback returns: the
// phone reads it while the callback still waits for it (a RESUME sent only
// after the callback would never come). The phone takes nothing until the
// callback has run.
TEST_F(FileReadTest, Sv2ResumeIsOnTheWireBeforeItsBlocksCallback) {
  Connect(2, 4096, 2048, 512);
  std::atomic<bool> looked{false};
  std::atomic<bool> resumeWaiting{false};
  OnCall([&](const ReadCall &call) {
    if (call.kind == 1 && call.received == 512) {
      resumeWaiting = peer.WaitForBytes(wqx::kHeaderSize, 5000) && peer.Available() == wqx::kHeaderSize;
      looked = true;
    }
  });
  Phone([&] {
    AcceptRead(1000);
    Send(Block(Slice(kFile, 0, 512)));
    // The phone takes the RESUME only once the callback has looked for it.
    for (int i = 0; i < 2000 && !looked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ExpectRequest(wqx::WQX_CMD_RESUME);
    Send(Block(Slice(kFile, 512, 1000)));
    ExpectRequest(wqx::WQX_CMD_TRANSFER_END);
  });
  EXPECT_TRUE(Read());
  EXPECT_TRUE(resumeWaiting.load()) << "the RESUME was not alone on the wire while the callback ran";
}

// The phone's next block is resumed while the application still handles the
// one before: the receive thread sends the RESUME of a complete block.
TEST_F(FileReadTest, Sv2NextBlockIsResumedWhileTheCallbackRuns) {
  Connect(2, 4096, 2048, 4);
  std::atomic<bool> secondResumed{false};
  std::atomic<bool> sawItInCallback{false};
  OnCall([&](const ReadCall &call) {
    if (call.kind != 1 || call.received != 4) return;
    for (int i = 0; i < 2000 && !secondResumed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sawItInCallback = secondResumed.load();
  });
  Phone([&] {
    AcceptRead(12);
    Send(Block(Slice(kFile, 0, 4)));
    ExpectRequest(wqx::WQX_CMD_RESUME);
    // The first block is taken (its call has begun): on a busy machine the
    // next one could otherwise come first, and the receive thread leaves a
    // block behind one not yet taken to the host.
    EXPECT_TRUE(WaitCalls(2));
    Send(Block(Slice(kFile, 4, 8)));
    ExpectRequest(wqx::WQX_CMD_RESUME);
    secondResumed = true;
    Send(Block(Slice(kFile, 8, 12)));
    ExpectRequest(wqx::WQX_CMD_TRANSFER_END);
  });
  EXPECT_TRUE(Read());
  EXPECT_TRUE(sawItInCallback.load());
  EXPECT_EQ(Calls(), (std::vector<ReadCall>{Start(12), Data(4, 12, Slice(kFile, 0, 4)), Data(8, 12, Slice(kFile, 4, 8)),
                                            Data(12, 12, Slice(kFile, 8, 12)), End(12, 12)}));
}

// A callback that holds the read: the receive thread resumes the block after
// the one being delivered, and no further one, so the phone is never more
// than a block ahead of the host and a slow host keeps the file on the phone,
// not in memory. The host resumes the rest once the callback returns.
TEST_F(FileReadTest, Sv2PhoneStaysWithinABlockOfAHeldCallback) {
  Connect(2, 4096, 2048, 4);
  std::atomic<bool> released{false};
  OnCall([&](const ReadCall &call) {
    if (call.kind != 1 || call.received != 4) return;
    for (int i = 0; i < 2000 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  Phone([&] {
    AcceptRead(16);
    Send(Block(Slice(kFile, 0, 4)));
    ExpectRequest(wqx::WQX_CMD_RESUME);
    EXPECT_TRUE(WaitCalls(2)); // the first block is taken, as above
    Send(Block(Slice(kFile, 4, 8)));
    ExpectRequest(wqx::WQX_CMD_RESUME); // by the receive thread, while the first block is delivered
    Send(Block(Slice(kFile, 8, 12)));
    // Both waiting blocks are in the receive buffer: the receive thread has
    // decided on the third (an answer goes out before its chunk is added).
    EXPECT_TRUE(WaitRxLength(10));
    EXPECT_TRUE(NothingWrittenSoFar()) << "a block was resumed while two waited";
    released = true;
    ExpectRequest(wqx::WQX_CMD_RESUME); // by the host, once the callback returned
    Send(Block(Slice(kFile, 12, 16)));
    ExpectRequest(wqx::WQX_CMD_TRANSFER_END);
  });
  EXPECT_TRUE(Read());
  EXPECT_EQ(Calls(), (std::vector<ReadCall>{Start(16), Data(4, 16, Slice(kFile, 0, 4)), Data(8, 16, Slice(kFile, 4, 8)),
                                            Data(12, 16, Slice(kFile, 8, 12)), Data(16, 16, Slice(kFile, 12, 16)),
                                            End(16, 16)}));
}

// A stop from another thread while blocks keep coming and the receive thread
// resumes them: the stop is the last thing the phone gets, after whole
// RESUMEs only, and the read ends stopped. Repeated to meet the race at
// different points.
TEST_F(FileReadTest, Sv2StopRacingTheReceiveThreadsResumeComesLast) {
  Connect(2, 4096, 2048, 64);
  constexpr uint32_t kBlocks = 1000;
  // The stop comes once the read has delivered a block: the read discards a
  // stop made before its loop began (one from its start callback, or one
  // from another thread right after the go-ahead).
  std::atomic<bool> go{false}, stopAsked{false};
  OnCall([&](const ReadCall &call) {
    if (call.kind == 1) go = true;
  });
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    go = false;
    stopAsked = false;
    Phone([&] {
      AcceptRead(64 * kBlocks);
      Send(Block(Pattern(64)));
      ExpectRequest(wqx::WQX_CMD_RESUME);
      for (uint32_t block = 1;; ++block) {
        // A stopper that a busy machine holds off until the last block finds
        // the phone waiting for it there: the stop comes while a block is
        // left, and is then the only thing the phone may get.
        const bool last = block == kBlocks - 1;
        if (last) {
          while (!stopAsked) std::this_thread::yield();
        } else {
          Send(Block(Pattern(64, static_cast<uint8_t>(block + 1))));
        }
        WrittenPacket packet = ExpectPacket();
        if (packet.cmd == wqx::WQX_CMD_REQ_STOP) break;
        if (packet.cmd != wqx::WQX_CMD_RESUME || last) {
          ADD_FAILURE() << "cmd " << packet.cmd << " where a RESUME or the stop was due";
          return;
        }
      }
      Send(PhonePacket(wqx::WQX_CMD_RSP_STOP));
    });
    std::thread stopper([&] {
      while (!go) std::this_thread::yield();
      client->ReadFileStop();
      stopAsked = true;
    });
    EXPECT_FALSE(client->ReadFile("/f.bin"));
    stopper.join();
    EXPECT_TRUE(NothingMoreWritten()); // the stop was the last thing
    EXPECT_EQ(client->LastError, EFS_ERR_STOPPED);
    EXPECT_EQ(client->Link.OnRecvEvent.load(), nullptr);
  }
}

TEST_F(FileReadTest, Sv2StopMarkerEndsTheReadWithoutEndPacket) {
  Connect(2, 4096, 2048, 512);
  Phone([&] {
    AcceptRead(1000);
    Send(Block(Pattern(10), 0xFF));
  });
  EXPECT_FALSE(Read());
  EXPECT_EQ(client->LastError, EFS_ERR_STOPPED);
  EXPECT_EQ(Calls(), (std::vector<ReadCall>{Start(1000)}));
  EXPECT_EQ(client->Link.OnRecvEvent.load(), nullptr);
  EXPECT_TRUE(NothingMoreWritten()); // no end packet, no RESUME
}

TEST_F(FileReadTest, Sv2ChunkLengthZeroIsRefusedAndThePhoneTold) {
  Connect(2, 4096, 2048, 0);
  Phone([&] {
    ExpectRequest(wqx::WQX_CMD_REQ_FILE_READ);
    Send(PhonePacket(wqx::WQX_CMD_REQ_FILE_READ + 1, Record("/f.bin", 100)));
    AnswerStop();
  });
  EXPECT_FALSE(Read());
  EXPECT_EQ(client->LastError, EFS_ERR_INVALID_ARG);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(NothingMoreWritten()); // no go-ahead
}


// A phone that keeps sending does not hold the stop off: data that arrived
// while the callback asked for the stop is not delivered.
TEST_F(FileReadTest, StopIsTakenUpBeforeDataThatArrivedMeanwhile) {
  Connect(1, 4096);
  std::atomic<bool> secondSent{false};
  OnCall([&](const ReadCall &call) {
    if (call.kind != 1) return;
    client->ReadFileStop();
    for (int i = 0; i < 1000 && !(secondSent && client->Link.RxLength() > 0); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  Phone([&] {
    AcceptRead(1000);
    Send(Pattern(100));
    ASSERT_TRUE(WaitCalls(2));
    Send(Pattern(100, 7));
    secondSent = true;
    AnswerStop();
  });
  EXPECT_FALSE(Read());
  EXPECT_EQ(client->LastError, EFS_ERR_STOPPED);
  EXPECT_EQ(Calls().size(), 2u);
}

// A host stop in the middle of an SV2 read, once the first block was
// resumed and delivered: the library sends the stop (never signed, so 6
// bytes in digest mode too) and nothing after it, and the read ends stopped,
// whether the phone answers the stop or not (then after one stop wait).
class StoppedRead : public FileReadTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedRead, SendsTheStopLastAndEndsStopped) {
  const StopCase &c = GetParam();
  if (!c.answered) {
    ASSERT_TRUE(wqx::SetTimeLimit(wqx::limits::kReadStopAnswer.name, 100));
  }
  Connect(2, 4096, 2048, 512);
  if (c.digest) SignRequests(0x0BADCAFE);
  if (!c.fromAnotherThread) {
    OnCall([this](const ReadCall &call) {
      if (call.kind == 1) client->ReadFileStop();
    });
  }
  const Bytes block = Pattern(512);
  Phone([&] {
    AcceptRead(1000);
    Send(Block(block));
    ExpectRequest(wqx::WQX_CMD_RESUME);
    EXPECT_EQ(Expect(wqx::kHeaderSize), StopPacket());
    if (c.answered) Send(PhonePacket(wqx::WQX_CMD_RSP_STOP));
  });
  std::thread stopper([&] {
    if (!c.fromAnotherThread) return;
    ASSERT_TRUE(WaitCalls(2));
    client->ReadFileStop();
  });
  EXPECT_FALSE(client->ReadFile("/f.bin"));
  stopper.join();
  EXPECT_TRUE(NothingMoreWritten());
  EXPECT_EQ(client->LastError, EFS_ERR_STOPPED);
  EXPECT_EQ(Calls(), (std::vector<ReadCall>{Start(1000), Data(512, 1000, block)}));
  EXPECT_TRUE(client->evtStopped.Wait(0));
  EXPECT_EQ(client->Link.OnRecvEvent.load(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedRead, ::testing::ValuesIn(kStopCases), StopCaseName);

// A stop asked while no read runs, or inside the kind 0 call, is discarded.
TEST_F(FileReadTest, StopBeforeTheStreamIsDiscarded) {
  Connect(2, 4096, 2048, 512);
  client->ReadFileStop();
  OnCall([this](const ReadCall &call) {
    if (call.kind == 0) client->ReadFileStop();
  });
  const Bytes file = Pattern(100);
  Phone([&] {
    AcceptRead(100);
    Send(Block(file));
    ExpectRequest(wqx::WQX_CMD_TRANSFER_END);
  });
  EXPECT_TRUE(Read());
  EXPECT_EQ(Calls(), (std::vector<ReadCall>{Start(100), Data(100, 100, file), End(100, 100)}));
}

TEST_F(FileReadTest, SilenceIsATimeout) {
  ASSERT_TRUE(wqx::SetTimeLimit(wqx::limits::kReadData.name, 100));
  Connect(1, 4096);
  Phone([&] {
    AcceptRead(1000);
    Send(Pattern(10));
  });
  EXPECT_FALSE(Read());
  EXPECT_EQ(client->LastError, EFS_ERR_TIMEOUT);
  EXPECT_EQ(Calls().size(), 2u);
  EXPECT_EQ(client->Link.RxLength(), 0u);
  EXPECT_TRUE(NothingMoreWritten()); // no end packet
}

TEST_F(FileReadTest, UnplugIsLinkLost) {
  Connect(2, 4096, 2048, 512);
  Phone([&] {
    AcceptRead(1000);
    peer.Unplug();
  });
  EXPECT_FALSE(Read());
  EXPECT_EQ(client->LastError, EFS_ERR_LINK_LOST);
  EXPECT_EQ(Calls(), (std::vector<ReadCall>{Start(1000)}));
}

TEST_F(FileReadTest, CloseFromTheCallbackEndsTheRead) {
  Connect(2, 4096, 2048, 512);
  OnCall([this](const ReadCall &call) {
    if (call.kind == 1) client->Close();
  });
  Phone([&] {
    AcceptRead(1000);
    Send(Block(Pattern(512)));
  });
  auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(Read());
  EXPECT_EQ(client->LastError, EFS_ERR_LINK_LOST);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << "waited out the read wait";
}

// Close on another thread while the read waits for the phone's next block:
// the read wakes, finds the link closed and ends as on an unplug.
TEST_F(FileReadTest, CloseFromAnotherThreadEndsTheWaitingRead) {
  Connect(2, 4096, 2048, 512);
  Phone([&] {
    AcceptRead(1000);
    Send(Block(Pattern(512)));
    ExpectRequest(wqx::WQX_CMD_RESUME); // and no more: the read waits
  });
  std::thread closer([&] {
    ASSERT_TRUE(WaitCalls(2));
    // Give the read time to enter its wait; it must wake whenever Close comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client->Close();
  });
  EXPECT_FALSE(client->ReadFile("/f.bin"));
  closer.join();
  JoinPhone();
  EXPECT_EQ(client->LastError, EFS_ERR_LINK_LOST) << "263: the read waited out its wait";
  EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(FileReadTest, RefusedRequestStartsNothing) {
  Connect(2, 4096, 2048, 512);
  Phone([&] {
    ExpectRequest(wqx::WQX_CMD_REQ_FILE_READ);
    Send(PhonePacket(wqx::WQX_CMD_RSP_ERROR, U32Bytes(0x1002)));
  });
  EXPECT_FALSE(Read());
  EXPECT_EQ(client->LastError, 0x1002);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(NothingMoreWritten());
}

TEST_F(FileReadTest, RefusedPathsSendNothing) {
  Connect(2, 4096, 2048, 512);
  const std::string tooLong(129, 'p');
  EXPECT_FALSE(client->ReadFile(nullptr));
  EXPECT_EQ(client->LastError, EFS_ERR_INVALID_ARG);
  EXPECT_FALSE(client->ReadFile(tooLong.c_str()));
  EXPECT_EQ(client->LastError, EFS_ERR_INVALID_ARG);
  EXPECT_TRUE(NothingMoreWritten());
}

// Without the device information (its request failed) the variant of the
// stream is unknown: an SV2 stream taken as SV1 would hand the block markers
// on as file data and report success. Refused as the write is.
TEST_F(FileReadTest, WithoutDeviceInformationNothingIsSent) {
  Connect(2, 4096, 2048, 512);
  client->Config.reset();
  EXPECT_FALSE(client->ReadFile("/f.bin"));
  EXPECT_EQ(client->LastError, EFS_ERR_INVALID_ARG);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(NothingMoreWritten());
  client->Link.Close();
  EXPECT_FALSE(client->ReadFile("/f.bin"));
  EXPECT_EQ(client->LastError, EFS_ERR_DISCONNECTED);
}

} // namespace
} // namespace wqxtest
