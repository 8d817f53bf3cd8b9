#include "link/usb_pipe.h"

#include "base/time_limits.h"
#include "phone/platform/phone_transport.h"
#include "platform/alert.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/system_pipes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using wqxtest::ScriptedPeer;

// A phone that never reads: published, but no session is ever accepted, so
// writes fill the pipe's buffer and then wait.
std::unique_ptr<wqx::PhonePublication> SilentPhone(const std::string &folder) {
  std::string error;
  auto phone = wqx::PublishPhone(folder, wqxtest::UniqueName("silent"), &error);
  EXPECT_NE(phone, nullptr) << error;
  return phone;
}

class PipeTest : public ::testing::Test {
protected:
  void SetUp() override {
    wqx::SetAlertHook([this](const std::string &text) {
      std::lock_guard<std::mutex> hold(alertLock_);
      alerts_.push_back(text);
    });
  }
  void TearDown() override { wqx::SetAlertHook({}); }
  std::vector<std::string> Alerts() {
    std::lock_guard<std::mutex> hold(alertLock_);
    return alerts_;
  }
  // Opens "10" and "11" below the peer, as the link does.
  void OpenBoth() {
    ASSERT_TRUE(in_.Open(peer_.DevicePath(), "10"));
    ASSERT_TRUE(out_.Open(peer_.DevicePath(), "11"));
    ASSERT_TRUE(peer_.WaitConnected());
  }
  // Reads "10" on a thread of its own into result (stop as Read takes it).
  std::thread ReadInBackground(std::atomic<int32_t> &result, std::atomic<bool> *stop = nullptr) {
    return std::thread([this, &result, stop] {
      std::vector<uint8_t> block(262144);
      result = in_.Read(block.data(), 262144, stop);
    });
  }

  wqxtest::TempDir dir_;
  ScriptedPeer peer_{dir_.Path()};
  wqx::TUSBPipe in_, out_;
  std::mutex alertLock_;
  std::vector<std::string> alerts_;
};

TEST_F(PipeTest, OpenOfAnAbsentPhoneFails) {
  wqx::TUSBPipe pipe;
  EXPECT_FALSE(pipe.Open(dir_.Path() + "/gone", "10"));
  EXPECT_FALSE(pipe.IsOpen());
}

TEST_F(PipeTest, ReadReturnsOneTransfer) {
  OpenBoth();
  std::vector<uint8_t> answer(10, 0x5A);
  ASSERT_TRUE(peer_.Send(answer));
  std::vector<uint8_t> block(262144);
  EXPECT_EQ(in_.Read(block.data(), 262144), 10);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 10), answer);
}

// A read first tries for a message without sleeping; one that comes after
// those tries still ends the read.
TEST_F(PipeTest, ReadTakesAMessageThatComesLate) {
  OpenBoth();
  std::atomic<int32_t> result{0};
  std::thread reader = ReadInBackground(result);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  bool sent = peer_.Send(std::vector<uint8_t>{7, 7});
  if (!sent) in_.Close(); // ends the reader
  reader.join();
  ASSERT_TRUE(sent);
  EXPECT_EQ(result.load(), 2);
}

TEST_F(PipeTest, WriteTakesAtMostOneMessage) {
  OpenBoth();
  std::vector<uint8_t> data(100000, 7);
  const int32_t taken = static_cast<int32_t>(std::min<uint32_t>(100000, wqxtest::kPipeWriteMax));
  EXPECT_EQ(out_.Write(data.data(), 100000), taken);
  EXPECT_EQ(out_.Write(data.data(), 5), 5);
  EXPECT_TRUE(peer_.WaitForBytes(static_cast<size_t>(taken) + 5));
}

TEST_F(PipeTest, CloseTwiceAndWriteAfterCloseFailQuietly) {
  OpenBoth();
  out_.Close();
  out_.Close();
  EXPECT_FALSE(out_.IsOpen());
  uint8_t byte = 1;
  EXPECT_EQ(out_.Write(&byte, 1), -1);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(PipeTest, UnplugFailsReadAsGoneAndEachRejectedWriteAlertsOnce) {
  OpenBoth();
  peer_.Unplug();
  std::vector<uint8_t> block(262144);
  EXPECT_EQ(in_.Read(block.data(), 262144), -1);
  EXPECT_EQ(in_.ReadError().kind, wqx::LinkErrorKind::Gone);
  EXPECT_EQ(in_.ReadError().systemCode, wqxtest::kUnpluggedReadCode);
  uint8_t byte = 1;
  EXPECT_EQ(out_.Write(&byte, 1), -1);
  EXPECT_EQ(out_.Write(&byte, 1), -1);
  ASSERT_EQ(Alerts().size(), 2u);
  EXPECT_EQ(Alerts()[0], "Error! BulkOut 으로의 쓰기 실패 : " + std::to_string(wqxtest::kUnpluggedWriteCode));
}

TEST_F(PipeTest, CloseEndsAPendingReadBeforeReleasing) {
  OpenBoth();
  std::atomic<int32_t> result{0};
  std::thread reader = ReadInBackground(result);
  // Whether the reader is already waiting or not: it must end with -1.
  in_.Close();
  reader.join();
  EXPECT_EQ(result.load(), -1);
  EXPECT_FALSE(in_.IsOpen());
}

TEST_F(PipeTest, ReopenClosesTheOldConnectionFirst) {
  OpenBoth();
  ASSERT_TRUE(in_.Open(peer_.DevicePath(), "10"));
  ASSERT_TRUE(out_.Open(peer_.DevicePath(), "11"));
  // The peer is busy with the first session, and refuses the new "10",
  // unless the old one was closed first.
  ASSERT_TRUE(peer_.WaitSession(2));
  ASSERT_TRUE(peer_.Send(std::vector<uint8_t>{1, 2, 3}));
  std::vector<uint8_t> block(16);
  EXPECT_EQ(in_.Read(block.data(), 16), 3);
}

TEST_F(PipeTest, CancelledReadLeavesAndReadsWorkAgainAfterAllow) {
  OpenBoth();
  std::atomic<bool> stop{false};
  std::atomic<int32_t> result{0};
  std::thread reader = ReadInBackground(result, &stop);
  stop = true;
  in_.CancelReads();
  in_.WaitNoReader();
  in_.AllowReads();
  reader.join();
  EXPECT_EQ(result.load(), -1);
  ASSERT_TRUE(peer_.Send(std::vector<uint8_t>{9}));
  std::vector<uint8_t> block(64);
  EXPECT_EQ(in_.Read(block.data(), 64), 1);
}

TEST_F(PipeTest, WriteWhoseWaitRunsOutFailsWithoutAlert) {
  auto silent = SilentPhone(dir_.Path());
  wqx::TUSBPipe pipe;
  ASSERT_TRUE(pipe.Open(silent->DevicePath(), "11"));
  wqx::SetTimeLimitDivisor(1000);
  std::vector<uint8_t> data(65536);
  int32_t result = 0;
  for (int i = 0; i < 1000 && result >= 0; ++i) result = pipe.Write(data.data(), 65536);
  wqx::SetTimeLimitDivisor(1);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(Alerts().empty());
}

// The backend tells a write its time limit ended from one a cancel ended.
TEST_F(PipeTest, BackendEndsAWaitingWriteByTimeLimitOrByCancel) {
  auto silent = SilentPhone(dir_.Path());
  std::unique_ptr<wqx::PipeFile> file = wqx::OpenPipeFile(silent->DevicePath() + "\\11");
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> data(65536);
  wqx::PipeWriteResult result;
  for (int i = 0; i < 1000; ++i) {
    result = file->Write(data.data(), 65536, 20);
    if (result.bytes < 0) break;
  }
  EXPECT_EQ(result.bytes, -1);
  EXPECT_EQ(result.error.kind, wqx::LinkErrorKind::TimedOut);
  EXPECT_FALSE(result.rejectedAtOnce);

  std::thread writer([&] { result = file->Write(data.data(), 65536, 600000); });
  file->Cancel(); // before or during the wait: either way the write ends now
  writer.join();
  EXPECT_EQ(result.bytes, -1);
  EXPECT_EQ(result.error.kind, wqx::LinkErrorKind::Cancelled);
  EXPECT_FALSE(result.rejectedAtOnce);
}

TEST_F(PipeTest, CloseEndsAWriteThatWaits) {
  auto silent = SilentPhone(dir_.Path());
  wqx::TUSBPipe pipe;
  ASSERT_TRUE(pipe.Open(silent->DevicePath(), "11"));
  std::atomic<int32_t> result{0};
  std::thread writer([&] {
    std::vector<uint8_t> data(65536);
    while ((result = pipe.Write(data.data(), 65536)) >= 0) {
    }
  });
  pipe.Close(); // whether the writer waits already or not
  writer.join();
  EXPECT_EQ(result.load(), -1);
  EXPECT_FALSE(pipe.IsOpen());
  EXPECT_TRUE(Alerts().empty());
}

} // namespace
