#include "link/usb_link.h"

#include "base/trace.h"
#include "platform/alert.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/system_pipes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using wqxtest::ScriptedPeer;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// What OnDLLRecv saw, for tests that set it (it has no context argument).
struct RawLog {
  std::mutex lock;
  std::vector<Bytes> calls;
  bool eventWasSet = false; // OnRecvEvent had been set before the call
  wqx::TUSBLowThreadReal *link = nullptr;
  wqx::TEvent *event = nullptr;
  std::atomic<bool> closeInCallback{false};
  std::atomic<int> closes{0};
} g_raw;

void RecordRaw(const uint8_t *data, int32_t length) {
  std::lock_guard<std::mutex> hold(g_raw.lock);
  g_raw.calls.emplace_back(data, data + length);
  // The event was set and nobody waits on it: it is still set.
  g_raw.eventWasSet = g_raw.event->Wait(0);
  if (g_raw.closeInCallback) {
    g_raw.link->Close();
    ++g_raw.closes;
  }
}

class LinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    wqx::SetAlertHook([](const std::string &) {});
    wqx::SetTraceCapture([this](const std::string &text, bool raw) {
      if (raw) return;
      std::lock_guard<std::mutex> hold(traceLock_);
      trace_.push_back(text);
    });
    link_.OnRecvEvent = &recv_;
  }
  void TearDown() override {
    link_.Close();
    wqx::SetTraceCapture({});
    wqx::SetAlertHook({});
    std::lock_guard<std::mutex> hold(g_raw.lock);
    g_raw.calls.clear();
    g_raw.closeInCallback = false;
    g_raw.closes = 0;
  }

  void Open() {
    ASSERT_TRUE(link_.Open(peer_.DevicePath()));
    ASSERT_TRUE(peer_.WaitSession(peer_.Sessions() > 0 ? peer_.Sessions() : 1));
  }
  // Sends one message and waits for its chunk's event.
  void Deliver(const Bytes &message) {
    ASSERT_TRUE(peer_.Send(message));
    ASSERT_TRUE(recv_.Wait(5000));
  }
  Bytes Rx() {
    return link_.ExamineRx([](wqx::TReceivedBytes &rx) {
      const uint8_t *data = rx.Data();
      return data ? Bytes(data, data + rx.Length()) : Bytes();
    });
  }
  int TraceCount(const std::string &line) {
    std::lock_guard<std::mutex> hold(traceLock_);
    int count = 0;
    for (const std::string &text : trace_) count += text == line;
    return count;
  }
  std::vector<std::string> Trace() {
    std::lock_guard<std::mutex> hold(traceLock_);
    return trace_;
  }
  // Waits (bounded) until the link reads as closed.
  bool WaitClosed() {
    for (int i = 0; i < 500 && link_.IsOpen(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !link_.IsOpen();
  }

  wqxtest::TempDir dir_;
  ScriptedPeer peer_{dir_.Path()};
  wqx::TEvent recv_;
  wqx::TUSBLowThreadReal link_;
  std::mutex traceLock_;
  std::vector<std::string> trace_;
};

TEST_F(LinkTest, OpenOfAnAbsentPhoneFailsWithoutThread) {
  EXPECT_FALSE(link_.Open(dir_.Path() + "/gone"));
  EXPECT_FALSE(link_.IsOpen());
  EXPECT_EQ(TraceCount("LowThreadReal : ComThread is begins now"), 0);
}

TEST_F(LinkTest, ChunksAccumulateInOrderWithOneEventEach) {
  Open();
  Bytes first = Pattern(6, 1), second = Pattern(141, 50);
  Deliver(first);
  EXPECT_EQ(link_.RxLength(), 6u);
  EXPECT_EQ(link_.LastRecvLen.load(), 6);
  // One event per chunk: once the second chunk is in (below the event
  // length, so it sets none), the thread is done with the first, and no
  // second event of it waits.
  link_.SetRecvEventLength(1000);
  ASSERT_TRUE(peer_.Send(second));
  for (int i = 0; i < 500 && link_.RxLength() < 147; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(link_.RxLength(), 147u);
  EXPECT_FALSE(recv_.Wait(0));
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(Rx(), both); // under the guard: the chunk's record is complete
  EXPECT_EQ(link_.LastRecvLen.load(), 141);
  EXPECT_EQ(link_.FailureSystemCode.load(), 0u);
  EXPECT_EQ(TraceCount("<< Received from Phone. Length = 141"), 1);
}

// A chunk sets OnRecvEvent only once RxBuffer holds the event length; back
// at 0 every chunk sets it again.
TEST_F(LinkTest, ChunksBelowTheEventLengthSetNoEvent) {
  Open();
  link_.SetRecvEventLength(20);
  ASSERT_TRUE(peer_.Send(Pattern(6, 1)));
  ASSERT_TRUE(peer_.Send(Pattern(6, 2)));
  for (int i = 0; i < 500 && link_.RxLength() < 12; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(link_.RxLength(), 12u);
  EXPECT_FALSE(recv_.Wait(0));
  Deliver(Pattern(8, 3)); // RxBuffer reaches 20
  EXPECT_EQ(link_.RxLength(), 20u);
  link_.ClearRx();
  link_.SetRecvEventLength(0);
  Deliver(Pattern(1, 4));
}

// A failure wakes the waiting operation whatever the event length.
TEST_F(LinkTest, UnplugWakesBelowTheEventLength) {
  Open();
  link_.SetRecvEventLength(1000);
  ASSERT_TRUE(peer_.Send(Pattern(6, 1)));
  for (int i = 0; i < 500 && link_.RxLength() < 6; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  peer_.Unplug();
  ASSERT_TRUE(recv_.Wait(5000));
  EXPECT_EQ(link_.FailureKind.load(), wqx::LinkErrorKind::Gone);
}

// Long chunks reach RxBuffer whole and in order: the first into the empty
// buffer (by an exchange of storage), the next behind it (a copy). With more
// room reserved for a stream than a read takes they are copied into the
// reserved storage, which stays where it is.
TEST_F(LinkTest, LongChunksAccumulateInOrder) {
  Open();
  const Bytes first = Pattern(70000, 3), second = Pattern(40000, 9);
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  auto storage = [this] { return link_.ExamineRx([](wqx::TReceivedBytes &rx) { return rx.Data(); }); };
  for (bool reserved : {false, true}) {
    SCOPED_TRACE(reserved ? "room reserved" : "no room reserved");
    link_.ClearRx();
    if (reserved) link_.ReserveRx(400000); // a stream longer than one read
    const uint8_t *reservedStorage = storage();
    Deliver(first);
    Deliver(second);
    EXPECT_EQ(Rx(), both);
    EXPECT_TRUE(!reserved || storage() == reservedStorage) << "the reserved storage moved";
  }
}

TEST_F(LinkTest, ChunkWithoutEventIsStillAppended) {
  link_.OnRecvEvent = nullptr;
  Open();
  ASSERT_TRUE(peer_.Send(Pattern(10, 3)));
  for (int i = 0; i < 500 && link_.RxLength() < 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Rx(), Pattern(10, 3));
  EXPECT_EQ(TraceCount("UsbThr->OnRecvEvent INVALID_HANDLE_VALUE!!"), 1);
}

TEST_F(LinkTest, OnDLLRecvGetsTheWholeAccumulationAfterTheEvent) {
  Open();
  Deliver(Pattern(20, 9));
  g_raw.event = &recv_;
  // Once the guard is ours, the first chunk's delivery is over.
  link_.ExamineRx([&](wqx::TReceivedBytes &) { link_.OnDLLRecv = RecordRaw; });
  ASSERT_TRUE(peer_.Send(Pattern(6, 77)));
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard<std::mutex> hold(g_raw.lock);
      if (!g_raw.calls.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard<std::mutex> hold(g_raw.lock);
  ASSERT_EQ(g_raw.calls.size(), 1u);
  Bytes expected = Pattern(20, 9);
  Bytes chunk = Pattern(6, 77);
  expected.insert(expected.end(), chunk.begin(), chunk.end());
  EXPECT_EQ(g_raw.calls[0], expected);
  EXPECT_TRUE(g_raw.eventWasSet);
  EXPECT_EQ(TraceCount("OnDLLRecv() 호출..\r\n"), 1);
}

TEST_F(LinkTest, UnplugClosesTheLinkAndWakesOnce) {
  Open();
  Deliver(Pattern(10, 0));
  peer_.Unplug();
  ASSERT_TRUE(recv_.Wait(5000));
  EXPECT_EQ(link_.FailureKind.load(), wqx::LinkErrorKind::Gone);
  EXPECT_EQ(link_.FailureSystemCode.load(), wqxtest::kUnpluggedReadCode) << "the system's code of the failed read";
  EXPECT_FALSE(link_.IsOpen());
  EXPECT_EQ(link_.RxLength(), 0u);
  link_.Close(); // joins the receive thread: it sets nothing after this
  EXPECT_FALSE(recv_.Wait(0)) << "a second wake";
  uint8_t byte = 0;
  EXPECT_EQ(link_.Send(&byte, 1), -1);
  EXPECT_EQ(TraceCount("OnRecvEvent Handle 끊겼음!! - 데이타 RCV 불가 ErrorCode : " +
                       std::to_string(wqxtest::kUnpluggedReadCode)),
            1);
}

TEST_F(LinkTest, CloseWhileWaitingLeavesRxBufferAsItWas) {
  Open();
  Deliver(Pattern(10, 4));
  link_.Close();
  EXPECT_FALSE(link_.IsOpen());
  EXPECT_EQ(Rx(), Pattern(10, 4));
  EXPECT_EQ(link_.FailureSystemCode.load(), 0u);
  EXPECT_FALSE(recv_.Wait(0)); // a stopped thread sets no event
  EXPECT_TRUE(peer_.WaitDisconnected());
  link_.Close(); // again: nothing more
  EXPECT_EQ(TraceCount("TUSBLowThreadReal::Close() finished"), 2);
}

TEST_F(LinkTest, CloseFromInsideOnDLLRecv) {
  Open();
  g_raw.event = &recv_;
  g_raw.link = &link_;
  g_raw.closeInCallback = true;
  link_.OnDLLRecv = RecordRaw;
  ASSERT_TRUE(peer_.Send(Pattern(8, 1)));
  ASSERT_TRUE(peer_.WaitDisconnected());
  EXPECT_TRUE(WaitClosed());
  for (int i = 0; i < 500 && g_raw.closes.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(g_raw.closes.load(), 1); // Close returned inside the callback
  // The thread left by itself; the failure exit was not taken.
  EXPECT_EQ(link_.FailureSystemCode.load(), 0u);
}

// What another thread could do while OnDLLRecv ran: take the guard (as a
// request's ClearRx does) within a bound, and what RxBuffer held meanwhile.
struct GuardProbe {
  std::mutex lock;
  std::condition_variable done;
  bool taken = false;                 // guarded by lock
  uint32_t waitingDuringCall = 0;     // guarded by lock
  std::atomic<bool> takenInCall{false};
  std::thread other; // joined by the test once launched is set
  std::atomic<bool> launched{false};
  std::atomic<bool> returned{false};
} g_probe;

void ProbeGuard(const uint8_t *data, int32_t length) {
  RecordRaw(data, length);
  g_probe.other = std::thread([] {
    uint32_t waiting = g_raw.link->RxLength();
    std::lock_guard<std::mutex> hold(g_probe.lock);
    g_probe.waitingDuringCall = waiting;
    g_probe.taken = true;
    g_probe.done.notify_all();
  });
  g_probe.launched = true;
  std::unique_lock<std::mutex> hold(g_probe.lock);
  g_probe.takenInCall = g_probe.done.wait_for(hold, std::chrono::seconds(10), [] { return g_probe.taken; });
  g_probe.returned = true;
}

// The accumulation leaves RxBuffer before the callback runs, and the guard is
// not held across it: another thread's access goes on meanwhile.
TEST_F(LinkTest, OnDLLRecvRunsWithTheBytesTakenOutAndTheGuardFree) {
  // A probe of its own each run (the test may be repeated).
  g_probe.taken = false;
  g_probe.waitingDuringCall = 0;
  g_probe.takenInCall = false;
  g_probe.launched = false;
  g_probe.returned = false;
  Open();
  g_raw.event = &recv_;
  g_raw.link = &link_;
  link_.OnDLLRecv = ProbeGuard;
  ASSERT_TRUE(peer_.Send(Pattern(12, 3)));
  for (int i = 0; i < 3000 && !g_probe.launched; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(g_probe.launched) << "OnDLLRecv was not called";
  g_probe.other.join(); // ends once the guard is free: at the latest after the callback
  for (int i = 0; i < 3000 && !g_probe.returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  link_.OnDLLRecv = nullptr;
  EXPECT_TRUE(g_probe.takenInCall.load()) << "the guard was held across OnDLLRecv";
  EXPECT_EQ(g_probe.waitingDuringCall, 0u);
  std::lock_guard<std::mutex> hold(g_raw.lock);
  ASSERT_EQ(g_raw.calls.size(), 1u);
  EXPECT_EQ(g_raw.calls[0], Pattern(12, 3));
}

TEST_F(LinkTest, StartThreadWhileRunningNeverLeavesTwoReaders) {
  Open();
  link_.StartThread();
  link_.StartThread();
  Deliver(Pattern(5, 5));
  EXPECT_EQ(Rx(), Pattern(5, 5));
  link_.Close();
  // Every thread ended before the next began.
  int running = 0, most = 0;
  for (const std::string &line : Trace()) {
    if (line == "LowThreadReal : ComThread is begins now") most = std::max(most, ++running);
    if (line == "LowThreadReal : ComThread is terminiated") --running;
  }
  EXPECT_EQ(most, 1);
  EXPECT_EQ(running, 0);
  EXPECT_EQ(TraceCount("LowThreadReal : ComThread is begins now"), 3);
  EXPECT_EQ(link_.FailureSystemCode.load(), 0u);
}

TEST_F(LinkTest, OpenAfterUnplugStartsClean) {
  Open();
  Deliver(Pattern(10, 0));
  peer_.Unplug();
  ASSERT_TRUE(recv_.Wait(5000));
  ASSERT_TRUE(WaitClosed());
  ASSERT_EQ(link_.FailureKind.load(), wqx::LinkErrorKind::Gone);
  ASSERT_TRUE(link_.Open(peer_.DevicePath()));
  ASSERT_TRUE(peer_.WaitSession(2));
  Deliver(Pattern(5, 200));
  EXPECT_EQ(link_.FailureKind.load(), wqx::LinkErrorKind::None);
  EXPECT_EQ(link_.FailureSystemCode.load(), 0u);
  EXPECT_EQ(Rx(), Pattern(5, 200));
}

TEST_F(LinkTest, SecondPipeFailingLeavesBulkInOpenUntilClose) {
  if (!wqxtest::kPipesCanBeRemoved) GTEST_SKIP() << "a named pipe cannot be removed while its phone is published";
  std::remove((peer_.DevicePath() + "\\11").c_str());
  EXPECT_FALSE(link_.Open(peer_.DevicePath()));
  EXPECT_FALSE(link_.IsOpen());
  EXPECT_TRUE(link_.BulkIn.IsOpen());
  EXPECT_EQ(TraceCount("LowThreadReal : ComThread is begins now"), 0);
  link_.Close();
  EXPECT_FALSE(link_.BulkIn.IsOpen());
}

TEST_F(LinkTest, SendOfMoreThanOneWriteArrivesWhole) {
  Open();
  Bytes data = Pattern(200000, 11);
  EXPECT_EQ(link_.Send(data.data(), 200000), 200000);
  ASSERT_TRUE(peer_.WaitForBytes(200000));
  EXPECT_EQ(peer_.TakeAll(), data);
  EXPECT_EQ(TraceCount("<< Send to Phone(before). Length = 200000"), 1);
  // One result line per write the pipe took: 65,536 bytes three times and
  // 3,392 on the stand-in sockets, all at once on a named pipe.
  std::map<std::string, int> results;
  for (uint32_t left = 200000, piece; left > 0; left -= piece) {
    piece = std::min(left, wqxtest::kPipeWriteMax);
    char line[64];
    std::snprintf(line, sizeof line, "Send Result - Len = %6u", piece);
    ++results[line];
  }
  for (const auto &[line, count] : results) EXPECT_EQ(TraceCount(line), count) << line;
}

TEST_F(LinkTest, SendOnAClosedLinkFails) {
  uint8_t byte = 0;
  EXPECT_EQ(link_.Send(&byte, 1), -1);
  EXPECT_EQ(link_.Write(&byte, 1), -1);
}

TEST_F(LinkTest, ScriptedRequestAndAnswer) {
  // The peer answers every 6-byte header with a 10-byte answer.
  peer_.SetResponder([](ScriptedPeer &peer) {
    while (peer.Available() >= 6) {
      peer.Take(6);
      peer.Send(Pattern(10, 42));
    }
  });
  Open();
  Bytes header = Pattern(6, 0);
  ASSERT_EQ(link_.Send(header.data(), 6), 6);
  ASSERT_TRUE(recv_.Wait(5000));
  EXPECT_EQ(Rx(), Pattern(10, 42));
}

} // namespace
