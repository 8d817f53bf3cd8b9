// A failed allocation on the paths that end the receive thread: Close on the
// host's thread, and the receive thread's own exit when the phone goes away.
// Neither waits without end nor ends the process, and the link opens again
// afterwards.
//
// This executable replaces the global operator new and delete (malloc and
// free underneath, so the sanitizers still see every block): allocations fail
// on a thread that asks for it, or on every thread but the test's own.
#include "link/usb_link.h"

#include "tests/support/strict_phone.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <new>
#include <thread>

namespace {

thread_local bool t_failHere = false;
thread_local bool t_exempt = false;
std::atomic<bool> g_failElsewhere{false};

void *Allocate(std::size_t size) {
  if (t_failHere || (g_failElsewhere.load() && !t_exempt)) throw std::bad_alloc();
  if (void *block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void *AllocateOrNull(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

} // namespace

void *operator new(std::size_t size) { return Allocate(size); }
void *operator new[](std::size_t size) { return Allocate(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return AllocateOrNull(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return AllocateOrNull(size); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }

namespace {

using namespace std::chrono_literals;

class StopAllocationTest : public ::testing::Test {
protected:
  void SetUp() override {
    t_exempt = true;
    link.OnRecvEvent = &recv;
    ASSERT_TRUE(link.Open(phone.DevicePath()));
    for (int i = 0; i < 1000 && phone.Sessions() == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(phone.Sessions(), 1);
  }
  void TearDown() override {
    g_failElsewhere = false;
    link.Close();
  }

  // The link opens and receives again.
  void ExpectUsable() {
    ASSERT_TRUE(link.Open(phone.DevicePath()));
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(phone.Refused(), 0);
  }

  wqxtest::TempDir dir;
  wqxtest::StrictPhone phone{dir.Path()};
  wqx::TEvent recv;
  wqx::TUSBLowThreadReal link;
};

TEST_F(StopAllocationTest, CloseWithAllocationsFailingReturns) {
  std::promise<void> closed;
  std::future<void> done = closed.get_future();
  std::thread([this, &closed] {
    t_exempt = true;
    t_failHere = true;
    link.Close();
    t_failHere = false;
    closed.set_value();
  }).detach();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready) << "Close waits for the receive thread without end";
  EXPECT_FALSE(link.IsOpen());
  ExpectUsable();
}

TEST_F(StopAllocationTest, ReceiveThreadsExitWithAllocationsFailingEndsTheLink) {
  g_failElsewhere = true;
  phone.Unplug();
  ASSERT_TRUE(recv.Wait(10000)) << "the waiting operation was not woken";
  g_failElsewhere = false;
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(link.FailureKind.load(), wqx::LinkErrorKind::Gone) << link.FailureSystemCode.load();
  ExpectUsable();
}

} // namespace
