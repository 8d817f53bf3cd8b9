// A failed allocation on the receive thread leaves the link open: a chunk
// RxBuffer has no room for is dropped, counted (RxLostBytes) and the waiting
// operation woken, which fails for memory; a read block that cannot be had
// (after one was moved into RxBuffer) is asked for again while the phone's
// bytes wait in the pipe. A new thread's first read block is made before the thread starts,
// on the caller's thread, which then gets the failure.
//
// This executable replaces the array forms of the global operator new and
// delete (malloc and free underneath, so the sanitizers still see every
// block), to make one allocation of a chosen size fail.
#include "link/usb_link.h"

#include "platform/alert.h"
#include "tests/support/scripted_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace {

// The size of the next array allocation that is to fail; 0 for none.
std::atomic<size_t> g_failSize{0};

} // namespace

void *operator new[](size_t size) {
  size_t fail = g_failSize.load();
  if (fail != 0 && size == fail && g_failSize.compare_exchange_strong(fail, 0)) throw std::bad_alloc();
  if (void *block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete[](void *block, size_t) noexcept { std::free(block); }

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kReadBlock = 262144 + 1; // a whole transfer and the spare byte
constexpr size_t kShortChunk = 7777;       // appended: RxBuffer allocates kShortChunk + 1 bytes
constexpr size_t kLongChunk = 77777;       // exchanged into the empty RxBuffer: a new read block follows

struct Case {
  const char *name;
  size_t failSize;   // the allocation that fails
  size_t chunkBytes; // what the phone sends
  size_t kept;       // the bytes of it RxBuffer holds afterwards
};

const Case kCases[] = {
    // The chunk is dropped and counted; the operation that waits is woken.
    {"append to RxBuffer", kShortChunk + 1, kShortChunk, 0},
    // The chunk is in; the thread asks again for its next read block.
    {"read block after an exchange", kReadBlock, kLongChunk, kLongChunk},
};

TEST(ReceiveAllocation, FailureKeepsTheLinkAndCountsWhatWasDropped) {
  wqx::SetAlertHook([](const std::string &) {});
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    wqxtest::TempDir dir;
    wqxtest::ScriptedPeer peer(dir.Path());
    wqx::TEvent recv;
    wqx::TUSBLowThreadReal link;
    link.OnRecvEvent = &recv;

    ASSERT_TRUE(link.Open(peer.DevicePath()));
    ASSERT_TRUE(peer.WaitSession(1));
    // Once a chunk has arrived the thread's read block exists.
    ASSERT_TRUE(peer.Send(Bytes{9}));
    ASSERT_TRUE(recv.Wait(10000));
    link.ClearRx();
    g_failSize = c.failSize;
    ASSERT_TRUE(peer.Send(Bytes(c.chunkBytes, 0x5A)));
    ASSERT_TRUE(recv.Wait(10000)) << "the waiting operation was not woken";
    EXPECT_EQ(link.RxLength(), c.kept);
    EXPECT_EQ(link.RxLostBytes.load(), c.chunkBytes - c.kept);
    // The next chunk arrives as usual, once the failed allocation was made.
    for (int i = 0; i < 1000 && g_failSize.load() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(g_failSize.load(), 0u) << "the allocation was not made";
    link.ClearRx();
    recv.Reset();
    ASSERT_TRUE(peer.Send(Bytes{1, 2, 3}));
    ASSERT_TRUE(recv.Wait(10000));
    EXPECT_EQ(link.RxLength(), 3u);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(link.FailureSystemCode.load(), 0u);
    EXPECT_EQ(peer.Sessions(), 1);
    link.Close();
  }
  wqx::SetAlertHook({});
}

// The read block of a new thread is made on the caller's thread before
// anything changes: Open and StartThread throw, and the connection they
// found goes on receiving.
TEST(ReceiveAllocation, NewThreadsReadBlockFailsTheCallerAndKeepsTheConnection) {
  wqxtest::TempDir dir;
  wqxtest::ScriptedPeer peer(dir.Path());
  wqx::TEvent recv;
  wqx::TUSBLowThreadReal link;
  link.OnRecvEvent = &recv;
  ASSERT_TRUE(link.Open(peer.DevicePath()));
  ASSERT_TRUE(peer.WaitSession(1));
  const std::function<void()> calls[] = {[&] { link.StartThread(); }, [&] { link.Open(peer.DevicePath()); }};
  for (const auto &call : calls) {
    g_failSize = kReadBlock;
    EXPECT_THROW(call(), std::bad_alloc);
    EXPECT_EQ(g_failSize.load(), 0u) << "the allocation was not made";
    EXPECT_TRUE(link.IsOpen());
    link.ClearRx();
    recv.Reset();
    ASSERT_TRUE(peer.Send(Bytes{4, 5}));
    ASSERT_TRUE(recv.Wait(10000));
    EXPECT_EQ(link.RxLength(), 2u);
  }
  EXPECT_EQ(peer.Sessions(), 1);
  link.Close();
}

} // namespace
