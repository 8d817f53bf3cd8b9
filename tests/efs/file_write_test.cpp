// The file write against a scripted phone: chunks and their markers, the
// resume and done waits, progress calls, the host stop and failures.
#include "tests/efs/stop_cases.h"
#include "tests/efs/stream_fixture.h"

#include "base/host_call.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace wqxtest {
namespace {

using Call = std::array<int32_t, 3>;

std::mutex g_lock;
std::vector<Call> g_calls;
std::function<void(const Call &)> g_action;

void WQXEFS_CALL RecordWrite(int32_t kind, int32_t written, int32_t total) {
  std::function<void(const Call &)> action;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_calls.push_back({kind, written, total});
    action = g_action;
  }
  if (action) action({kind, written, total});
}

std::vector<Call> Calls() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_calls;
}

Bytes Resume() { return PhonePacket(wqx::WQX_CMD_RESUME); }
Bytes TransferEnd() { return PhonePacket(wqx::WQX_CMD_TRANSFER_END); }

class FileWriteTest : public StreamTest {
protected:
  void SetUp() override {
    Reset();
    client->SetWriteFileEvent(RecordWrite);
  }
  void TearDown() override {
    StreamTest::TearDown();
    Reset();
  }
  void Reset() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_calls.clear();
    g_action = nullptr;
  }
  void OnCall(std::function<void(const Call &)> action) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_action = std::move(action);
  }

  // The phone's side up to the transfer start: the request names path and
  // announces length.
  void AcceptWrite(uint32_t length, const std::string &path = "/w.bin") {
    Bytes record = ExpectRequest(wqx::WQX_CMD_REQ_FILE_WRITE);
    EXPECT_EQ(record, Record(path, length));
    Send(PhonePacket(wqx::WQX_CMD_TRANSFER_START));
  }

  // Expects one chunk: the marker 0x00, then data.
  void ExpectChunk(const Bytes &data) { EXPECT_EQ(Expect(data.size() + 1), Concat(Bytes{0}, data)); }

#if defined(__linux__)
  // In a death test's own process: limits the address space to what is in
  // use plus 512 MiB, then writes a file of 3.75 GiB to a phone whose chunk
  // length is larger still. Exits 0 when the write failed for want of memory
  // and sent nothing.
  [[noreturn]] void WriteWithoutRoom() {
    Connect(2, 4096, 0xFFFFFFF0u, 512);
    long pages = 0;
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) std::_Exit(2);
    std::fclose(statm);
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (512u << 20);
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    const uint8_t byte = 1;
    bool written = client->WriteFile("/w.bin", &byte, 0xF0000000u) != 0;
    bool sentNothing = NothingMoreWritten();
    std::_Exit(!written && client->LastError == EFS_ERR_NOT_ENOUGH_MEMORY && sentNothing ? 0 : 1);
  }
#endif

  bool Write(const Bytes &data, const char *path = "/w.bin") {
    bool result = client->WriteFile(path, data.data(), static_cast<uint32_t>(data.size())) != 0;
    JoinPhone();
    return result;
  }
};

struct ChunkCase {
  const char *what;
  uint16_t solutionVersion;
  uint32_t bufferLength, rx;
  uint32_t length;
  std::vector<uint32_t> chunks;
};

TEST_F(FileWriteTest, ChunksResumesAndEnd) {
  Connect(1, 512);
  const ChunkCase cases[] = {
      {"SV2, 1000 bytes of 512", 2, 4096, 512, 1000, {512, 488}},
      {"SV1, 513 bytes of 512", 1, 512, 0, 513, {512, 1}},
      {"SV2, exactly one chunk", 2, 4096, 512, 512, {512}},
      {"SV1, less than one chunk", 1, 512, 0, 100, {100}},
      {"SV2, three chunks", 2, 4096, 300, 900, {300, 300, 300}},
      {"no data", 2, 4096, 512, 0, {}},
  };
  for (const ChunkCase &c : cases) {
    for (bool digest : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (digest ? ", digest on" : ""));
      Reset();
      client->DigestOn = digest;
      client->DigestKey = 0x5EED;
      SetDevice(c.solutionVersion, c.bufferLength, c.rx, 4096);
      const Bytes data = Pattern(c.length, static_cast<uint8_t>(c.length));
      Phone([&] {
        AcceptWrite(c.length);
        size_t at = 0;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
          ExpectChunk(Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + c.chunks[i])));
          at += c.chunks[i];
          Send(i + 1 < c.chunks.size() ? Resume() : TransferEnd());
        }
        if (c.chunks.empty()) Send(TransferEnd());
      });
      EXPECT_TRUE(Write(data));
      EXPECT_EQ(client->LastError, 0);
      std::vector<Call> expected{{0, 0, static_cast<int32_t>(c.length)}};
      uint32_t written = 0;
      for (uint32_t size : c.chunks) {
        written += size;
        expected.push_back({1, static_cast<int32_t>(written), static_cast<int32_t>(c.length)});
      }
      expected.push_back({2, 0, static_cast<int32_t>(c.length)});
      EXPECT_EQ(Calls(), expected);
      EXPECT_EQ(peer.Available(), 0u);
    }
  }
}

// A file of no bytes: the end comes right behind the transfer start, in the
// same chunk or in the next; it is not lost when the engine empties RxBuffer
// after the first answer. The second answer must be the end.
TEST_F(FileWriteTest, NoDataEndsRightBehindTheStart) {
  Connect(2, 4096, 512, 512);
  const Bytes start = PhonePacket(wqx::WQX_CMD_TRANSFER_START);
  const std::vector<Bytes> deliveries[] = {{Concat(start, TransferEnd())}, {start, TransferEnd()}};
  for (const std::vector<Bytes> &messages : deliveries) {
    Reset();
    Phone([&] {
      ExpectRequest(wqx::WQX_CMD_REQ_FILE_WRITE);
      for (const Bytes &message : messages) Send(message);
    });
    EXPECT_TRUE(Write({}));
    EXPECT_EQ(Calls(), (std::vector<Call>{{0, 0, 0}, {2, 0, 0}}));
  }
  Reset();
  Phone([&] {
    ExpectRequest(wqx::WQX_CMD_REQ_FILE_WRITE);
    Send(start);
    Send(Resume());
  });
  EXPECT_FALSE(Write({}));
  EXPECT_EQ(client->LastError, 0);
  EXPECT_EQ(Calls(), (std::vector<Call>{{0, 0, 0}}));
}

// A write the phone ends otherwise than the flow asks: the write fails with
// the phone's code (or none), after the calls made so far, and the library
// sends nothing more (no stop marker, no further chunk).
struct EndedWrite {
  const char *name;
  uint32_t length;
  bool started;       // the phone answered the request with the transfer start
  size_t chunkBytes;  // the bytes of the first chunk taken before the answer
  Bytes answer;
  int32_t lastError;
  std::vector<Call> calls;
};

class WrongAnswer : public FileWriteTest, public ::testing::WithParamInterface<EndedWrite> {};

TEST_P(WrongAnswer, FailsTheWriteAndSendsNothingMore) {
  const EndedWrite &c = GetParam();
  Connect(2, 4096, 512, 512);
  Phone([&] {
    if (c.started)
      AcceptWrite(c.length);
    else
      ExpectRequest(wqx::WQX_CMD_REQ_FILE_WRITE);
    if (c.chunkBytes > 0) Expect(c.chunkBytes);
    Send(c.answer);
  });
  EXPECT_FALSE(Write(Pattern(c.length)));
  EXPECT_EQ(client->LastError, c.lastError);
  EXPECT_EQ(Calls(), c.calls);
  EXPECT_TRUE(NothingMoreWritten());
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, WrongAnswer,
    ::testing::Values(EndedWrite{"ErrorAnswerOnAChunk", 1000, true, 513, PhonePacket(wqx::WQX_CMD_RSP_ERROR, U32Bytes(7)),
                                 7, {{0, 0, 1000}}},
                      EndedWrite{"OtherAnswerOnAChunk", 1000, true, 513, TransferEnd(), 0, {{0, 0, 1000}}},
                      EndedWrite{"LastChunkNotConfirmed", 100, true, 101, Resume(), 0, {{0, 0, 100}, {1, 100, 100}}},
                      EndedWrite{"OpeningRequestAnsweredWithAnotherCode", 100, false, 0, TransferEnd(), 0, {}}),
    [](const ::testing::TestParamInfo<EndedWrite> &info) { return std::string(info.param.name); });

// A host stop while the phone takes the first of two chunks: once the
// phone's RESUME has come, the library sends the stop marker in place of the
// next chunk (one byte, unsigned in digest mode too) and nothing after it,
// and the write ends stopped, whether the phone answers the stop or not.
class StoppedWrite : public FileWriteTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedWrite, SendsTheStopMarkerLastAndEndsStopped) {
  const StopCase &c = GetParam();
  if (!c.answered) {
    ASSERT_TRUE(wqx::SetTimeLimit(wqx::limits::kWriteStopAnswer.name, 100));
  }
  Connect(2, 4096, 512, 512);
  if (c.digest) SignRequests(0x5EED);
  if (!c.fromAnotherThread) {
    OnCall([this](const Call &call) {
      if (call[0] == 1) client->WriteFileStop();
    });
  }
  const Bytes data = Pattern(1000);
  Phone([&] {
    AcceptWrite(1000);
    ExpectChunk(Bytes(data.begin(), data.begin() + 512));
    if (c.fromAnotherThread) client->WriteFileStop(); // while the write awaits the RESUME
    Send(Resume());
    EXPECT_EQ(Expect(1), Bytes{0xFF});
    if (c.answered) Send(PhonePacket(wqx::WQX_CMD_RSP_STOP));
  });
  EXPECT_FALSE(Write(data));
  EXPECT_TRUE(NothingMoreWritten());
  EXPECT_EQ(client->LastError, EFS_ERR_STOPPED);
  EXPECT_EQ(Calls(), (std::vector<Call>{{0, 0, 1000}, {1, 512, 1000}}));
  EXPECT_EQ(client->Link.OnRecvEvent.load(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedWrite, ::testing::ValuesIn(kStopCases), StopCaseName);

// A progress callback that throws leaves the phone between requests: before
// the last chunk is out the phone gets the stop marker (it keeps nothing and
// does not take the next request for data); after it, the write's answer is
// awaited and nothing more is sent.
TEST_F(FileWriteTest, CallbackExceptionLeavesThePhoneBetweenRequests) {
  struct Case {
    const char *what;
    int32_t kind;
    uint32_t length;
    bool stopped;
  };
  const Case cases[] = {
      {"at the start", 0, 1000, true},
      {"after the first of two chunks", 1, 1000, true},
      {"after the only chunk", 1, 400, false},
  };
  Connect(2, 4096, 512, 512);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    OnCall([&c](const Call &call) {
      if (call[0] == c.kind) throw std::runtime_error("the host's callback failed");
    });
    Phone([&] {
      AcceptWrite(c.length);
      if (!c.stopped) {
        Expect(c.length + 1);
        Send(TransferEnd());
        return;
      }
      if (c.kind == 1) {
        Expect(513);
        Send(Resume());
      }
      EXPECT_EQ(Expect(1), Bytes{0xFF});
      Send(PhonePacket(wqx::WQX_CMD_RSP_STOP));
    });
    const Bytes data = Pattern(c.length);
    EXPECT_THROW(client->WriteFile("/w.bin", data.data(), c.length), wqx::THostCallbackFailed);
    JoinPhone();
    EXPECT_EQ(peer.Available(), 0u);
    EXPECT_EQ(client->Link.RxLength(), 0u);
  }
}

TEST_F(FileWriteTest, StopAfterTheLastChunkIsNotActedOn) {
  Connect(2, 4096, 512, 512);
  OnCall([this](const Call &call) {
    if (call[0] == 1 && call[1] == 1000) client->WriteFileStop();
  });
  Phone([&] {
    AcceptWrite(1000);
    Expect(513);
    Send(Resume());
    Expect(489);
    Send(TransferEnd());
  });
  EXPECT_TRUE(Write(Pattern(1000)));
  EXPECT_EQ(Calls().back(), (Call{2, 0, 1000}));
  EXPECT_EQ(client->WriteStopFlag.load(), 1);
}

TEST_F(FileWriteTest, StopInTheStartCallIsLost) {
  Connect(2, 4096, 512, 512);
  OnCall([this](const Call &call) {
    if (call[0] == 0) client->WriteFileStop();
  });
  Phone([&] {
    AcceptWrite(600);
    Expect(513);
    Send(Resume());
    Expect(89);
    Send(TransferEnd());
  });
  EXPECT_TRUE(Write(Pattern(600)));
}

TEST_F(FileWriteTest, UnplugDuringAResumeWait) {
  Connect(2, 4096, 512, 512);
  Phone([&] {
    AcceptWrite(1000);
    Expect(513);
    peer.Unplug();
  });
  EXPECT_FALSE(Write(Pattern(1000)));
  EXPECT_EQ(client->LastError, EFS_ERR_DISCONNECTED);
}

TEST_F(FileWriteTest, SilenceAfterAChunkIsATimeout) {
  ASSERT_TRUE(wqx::SetTimeLimit(wqx::limits::kResumeDone.name, 100));
  Connect(2, 4096, 512, 512);
  Phone([&] {
    AcceptWrite(1000);
    Expect(513);
  });
  EXPECT_FALSE(Write(Pattern(1000)));
  EXPECT_EQ(client->LastError, EFS_ERR_TIMEOUT);
}

// A phone whose write chunk length is 0 could never be sent the file: the
// write fails at once, before the opening request.
TEST_F(FileWriteTest, ChunkLengthZeroIsRefusedBeforeAnythingIsSent) {
  Connect(2, 4096, 0, 512);
  EXPECT_FALSE(Write(Pattern(100)));
  EXPECT_EQ(client->LastError, EFS_ERR_INVALID_ARG);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(NothingMoreWritten());
}

// The kind 0 call of a file of no bytes comes once the phone has accepted,
// not only once it has also confirmed the end.
TEST_F(FileWriteTest, NoDataStartCallComesBeforeTheEnd) {
  Connect(2, 4096, 512, 512);
  bool startSeenFirst = false;
  Phone([&] {
    AcceptWrite(0);
    for (int i = 0; i < 5000 && !startSeenFirst; ++i) {
      startSeenFirst = !Calls().empty();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Send(TransferEnd());
  });
  EXPECT_TRUE(Write({}));
  EXPECT_TRUE(startSeenFirst);
  EXPECT_EQ(Calls(), (std::vector<Call>{{0, 0, 0}, {2, 0, 0}}));
}

// A file of no bytes has the two waits of every write: the start within the
// opening request's limit, the end within the done wait's limit after it.
TEST_F(FileWriteTest, NoDataSilentPhoneTimesOutInEachWait) {
  struct SilentCase {
    const char *limit; // the one limit shortened: the wait meant to run out
    bool accepted;
    std::vector<Call> calls;
  };
  const SilentCase cases[] = {
      {wqx::limits::kFileWrite.name, false, {}},
      {wqx::limits::kWriteDone.name, true, {{0, 0, 0}}},
  };
  Connect(2, 4096, 512, 512);
  for (const SilentCase &c : cases) {
    SCOPED_TRACE(c.limit);
    Reset();
    wqx::RestoreTimeLimits();
    ASSERT_TRUE(wqx::SetTimeLimit(c.limit, 100));
    Phone([&] {
      if (c.accepted) AcceptWrite(0);
      else ExpectRequest(wqx::WQX_CMD_REQ_FILE_WRITE);
    });
    EXPECT_FALSE(Write({}));
    EXPECT_EQ(client->LastError, EFS_ERR_TIMEOUT);
    EXPECT_EQ(Calls(), c.calls);
  }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A phone that announces a buffer as large as a big file: the chunk buffer
// cannot be had in the room the process has left (an address-space limit
// set for this test's own process), and the write fails with
// EFS_ERR_NOT_ENOUGH_MEMORY before anything is sent, instead of ending the
// process. The data is never read.
TEST_F(FileWriteTest, ChunkThatCannotBeAllocatedFailsTheWrite) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WriteWithoutRoom(), ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(FileWriteTest, RefusedArgumentsSendNothing) {
  Connect(2, 4096, 512, 512);
  const std::string tooLong(129, 'p');
  const uint8_t byte = 1;
  EXPECT_FALSE(client->WriteFile(nullptr, &byte, 1));
  EXPECT_EQ(client->LastError, EFS_ERR_INVALID_ARG);
  EXPECT_FALSE(client->WriteFile(tooLong.c_str(), &byte, 1));
  EXPECT_EQ(client->LastError, EFS_ERR_INVALID_ARG);
  EXPECT_FALSE(client->WriteFile("/w.bin", nullptr, 1));
  EXPECT_EQ(client->LastError, EFS_ERR_INVALID_ARG);
  EXPECT_TRUE(NothingMoreWritten());
}

TEST_F(FileWriteTest, ClosedLinkIsDisconnected) {
  SetDevice(2, 4096, 512, 512);
  EXPECT_FALSE(client->WriteFile("/w.bin", "abc", 3));
  EXPECT_EQ(client->LastError, EFS_ERR_DISCONNECTED);
  EXPECT_TRUE(Calls().empty());
}

} // namespace
} // namespace wqxtest
