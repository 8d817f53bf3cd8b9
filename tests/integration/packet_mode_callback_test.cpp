// The packet-mode callback through the exports against the emulated phone,
// which echoes every byte in packet mode. The callback runs on the receive
// thread holding no lock of the library: it may block, or wait for another
// thread's request, while that request keeps its own time limit, or for
// another thread's Close, which waits for it only up to a limit; and it may
// close and open the phone itself.
#include "wqxefs.h"

#include "base/time_limits.h"
#include "phone/phone.h"
#include "platform/device_discovery.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_name.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Waits that must succeed: seconds of margin on a busy machine.
constexpr auto kMargin = std::chrono::seconds(30);

// A signal from one thread to another; every wait is bounded.
class Gate {
public:
  // Notifies under the lock: the waiter may destroy the gate once it wakes.
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
  }
  bool WaitOpen(std::chrono::milliseconds bound = kMargin) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, bound, [this] { return open_; });
  }

private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

// What the callback does with the first delivery (later ones do nothing).
std::mutex g_lock;
std::function<void()> g_firstDelivery;

void WQXEFS_CALL OnRaw(const uint8_t *, int32_t) {
  std::function<void()> action;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    action = std::move(g_firstDelivery);
    g_firstDelivery = nullptr;
  }
  if (action) action();
}

class PacketModeCallbackTest : public ::testing::Test {
protected:
  void SetUp() override {
    wqx::SetDeviceFolder(devices.Path());
    wqx::phone::PhoneOptions options;
    options.root = served.Path();
    options.deviceFolder = devices.Path();
    options.name = wqxtest::UniqueName("pm"); // pipe names are global on Windows
    options.bufferLength = 4096;
    options.batteryLevel = 61;
    phone = std::make_unique<wqx::phone::Phone>(options);
    ASSERT_TRUE(WQXEFS_Open(phone->DevicePath().c_str()));
    WQXEFS_SetRcvCallBack(OnRaw);
    ASSERT_TRUE(ChangePacketMode());
  }
  void TearDown() override {
    WQXEFS_Close();
    WQXEFS_SetRcvCallBack(nullptr);
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_firstDelivery = nullptr;
    }
    phone.reset();
    wqx::SetTimeLimitDivisor(1);
    wqx::RestoreTimeLimits();
    wqx::SetDeviceFolder("/tmp/wqxefs-devices");
  }

  // Bytes the phone echoes: the echo reaches the callback on the receive thread.
  void Provoke(std::function<void()> action) {
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_firstDelivery = std::move(action);
    }
    ASSERT_TRUE(WriteStream("ping", 4));
    streamReturned.Open();
  }

  // Opened once Provoke's WriteStream has returned: until then a call from
  // the callback is a second call while one runs, and is refused.
  Gate streamReturned;

  wqxtest::TempDir devices;
  wqxtest::TempDir served;
  std::unique_ptr<wqx::phone::Phone> phone;
};

// A callback that blocks until this thread's request has ended (a host that
// hands the bytes to its UI thread and waits for it): the request ends by its
// own time limit, and the callback is released in time.
TEST_F(PacketModeCallbackTest, RequestOnAnotherThreadKeepsItsTimeLimit) {
  Gate entered, released, left;
  std::atomic<bool> releasedInTime{false};
  Provoke([&] {
    entered.Open();
    releasedInTime = released.WaitOpen();
    left.Open();
  });
  ASSERT_TRUE(entered.WaitOpen());
  // The phone is in packet mode and the receive thread is in the callback:
  // no answer comes, the request's wait is meant to run out.
  wqx::SetTimeLimitDivisor(10);
  EXPECT_EQ(WQXEFS_GetFreeMemSize("."), 0u);
  EXPECT_EQ(WQXEFS_GetLastError(), EFS_ERR_TIMEOUT);
  released.Open();
  ASSERT_TRUE(left.WaitOpen());
  EXPECT_TRUE(releasedInTime) << "the request waited for the callback";
}

// A host that hands the bytes to its UI thread and waits for it, while that
// thread closes the phone: Close waits for the callback only up to its limit;
// the callback, released later, touches nothing of the next connection.
TEST_F(PacketModeCallbackTest, CloseOnAnotherThreadWaitsForABlockedCallbackUpToALimit) {
  Gate entered, closed, left;
  std::atomic<bool> closedInTime{false};
  Provoke([&] {
    entered.Open();
    closedInTime = closed.WaitOpen();
    left.Open();
  });
  ASSERT_TRUE(entered.WaitOpen());
  // The callback's limit, meant to run out: 100 ms.
  wqx::SetTimeLimitDivisor(50);
  EXPECT_TRUE(WQXEFS_Close());
  wqx::SetTimeLimitDivisor(1);
  closed.Open();
  ASSERT_TRUE(left.WaitOpen());
  EXPECT_TRUE(closedInTime) << "Close waited for the callback without a limit";
  EXPECT_FALSE(WQXEFS_IsOpen());
  // The next connection keeps its pipes, and packet mode delivers to it.
  ASSERT_TRUE(WQXEFS_Open(phone->DevicePath().c_str()));
  ASSERT_TRUE(ChangePacketMode());
  Gate delivered;
  Provoke([&] { delivered.Open(); });
  EXPECT_TRUE(delivered.WaitOpen());
  EXPECT_TRUE(WQXEFS_IsOpen());
}

// A callback that returns within the limit is waited for: none of it runs
// once Close has returned. The callback waits a second (the wait meant to run
// out, far inside Close's limit) for Close to return: a Close that does not
// wait for the callback returns meanwhile, one that waits cannot.
TEST_F(PacketModeCallbackTest, CloseWaitsForACallbackThatReturnsInTime) {
  ASSERT_TRUE(wqx::SetTimeLimit(wqx::limits::kCallbackEnd.name, 30000));
  Gate entered, closeReturned;
  std::atomic<bool> returned{false}, sawCloseReturn{true};
  Provoke([&] {
    entered.Open();
    sawCloseReturn = closeReturned.WaitOpen(std::chrono::seconds(1));
    returned = true;
  });
  ASSERT_TRUE(entered.WaitOpen());
  EXPECT_TRUE(WQXEFS_Close());
  closeReturned.Open();
  EXPECT_TRUE(returned) << "Close returned while the callback ran";
  EXPECT_FALSE(sawCloseReturn) << "the callback saw Close return";
}

// Close and Open from inside the callback: the new receive thread and the
// opening requests need nothing the callback's thread holds.
TEST_F(PacketModeCallbackTest, CloseAndOpenInsideTheCallback) {
  Gate done;
  std::atomic<int> reopened{-1};
  std::atomic<int32_t> openError{-1};
  const std::string path = phone->DevicePath();
  Provoke([&] {
    streamReturned.WaitOpen();
    WQXEFS_Close();
    reopened = WQXEFS_Open(path.c_str());
    openError = WQXEFS_GetLastError();
    done.Open();
  });
  ASSERT_TRUE(done.WaitOpen());
  EXPECT_EQ(reopened.load(), 1) << "LastError " << openError.load();
  int32_t level = 0;
  EXPECT_TRUE(GetBatteryLevel(&level));
  EXPECT_EQ(level, 61);
}

} // namespace
