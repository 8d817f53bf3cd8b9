// The event: a set is consumed by one wait, a wait on several takes the first
// set in the order given, the spin shortens for an event that is set late,
// no wait spins for a setter on its own processor, and a set from another
// thread reaches a wait that is still spinning as surely as one that has gone
// to sleep.
#include "link/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Long enough never to run out while the other thread is on its way.
constexpr uint32_t kMustSucceedMs = 10000;

TEST(Event, ASetIsConsumedByOneWait) {
  wqx::TEvent event;
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(event.Wait(5)) << "nothing set: the wait runs out";
  event.Set();
  event.Set(); // not counted
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

TEST(Event, WaitAnyTakesTheFirstSetInOrder) {
  wqx::TEvent a, b;
  wqx::TEvent *const events[] = {&a, &b};
  b.Set();
  a.Set();
  EXPECT_EQ(wqx::TEvent::WaitAny(events, 2, kMustSucceedMs), 0);
  EXPECT_EQ(wqx::TEvent::WaitAny(events, 2, kMustSucceedMs), 1);
  EXPECT_EQ(wqx::TEvent::WaitAny(events, 2, 0), -1);
}

// A wait that runs out leaves the next one the shortest spin: a silent phone
// costs only that once the first wait has ended. A set found before any
// spin changes nothing; ExpectSoon restores the longest.
TEST(Event, AWaitThatRunsOutShortensTheNextSpin) {
  wqx::TEvent event;
  EXPECT_EQ(event.SpinLooks(), wqx::TEvent::kMaxSpinLooks);
  EXPECT_FALSE(event.Wait(5));
  EXPECT_EQ(event.SpinLooks(), wqx::TEvent::kMinSpinLooks);
  event.Set();
  EXPECT_TRUE(event.Wait(kMustSucceedMs));
  EXPECT_EQ(event.SpinLooks(), wqx::TEvent::kMinSpinLooks);
  // A caller that knows the set comes at once restores the longest spin.
  event.ExpectSoon();
  EXPECT_EQ(event.SpinLooks(), wqx::TEvent::kMaxSpinLooks);
}

// A wait for an event that a thread on its own processor set last sleeps at
// once: it leaves the pace as it was, where a spin that ran out would have
// shortened it. The condition holds only while the thread stays on one
// processor, so a round in which the scheduler moved it is made again.
TEST(Event, AWaitDoesNotSpinForASetterOnItsOwnProcessor) {
  for (int round = 0; round < 100; ++round) {
    wqx::TEvent event;
    const int processor = wqx::CurrentProcessor();
    if (processor == wqx::kUnknownProcessor) GTEST_SKIP() << "the system does not tell the processor";
    event.Set();
    ASSERT_TRUE(event.Wait(0));
    const bool stayedBefore = wqx::CurrentProcessor() == processor;
    EXPECT_FALSE(event.Wait(1));
    if (!stayedBefore || wqx::CurrentProcessor() != processor) continue;
    EXPECT_EQ(event.SpinLooks(), wqx::TEvent::kMaxSpinLooks);
    return;
  }
  GTEST_SKIP() << "the scheduler moved the thread in every round";
}

// A set made long after the spin is over wakes the sleeping wait.
TEST(Event, ASetFromAnotherThreadWakesASleepingWait) {
  wqx::TEvent a, b;
  wqx::TEvent *const events[] = {&a, &b};
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    b.Set();
  });
  EXPECT_EQ(wqx::TEvent::WaitAny(events, 2, kMustSucceedMs), 1);
  setter.join();
}

// Two threads hand a turn back and forth, each setting the other's event:
// some sets find the wait spinning, some (after a pause) find it asleep. A
// set that reached no one would leave a wait to run out.
TEST(Event, PingPongLosesNoSet) {
  wqx::TEvent ping, pong;
  std::atomic<int> lost{0};
  constexpr int kRounds = 2000;
  std::thread other([&] {
    for (int round = 0; round < kRounds; ++round) {
      if (!ping.Wait(kMustSucceedMs)) ++lost;
      if (round % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pong.Set();
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    ping.Set();
    if (!pong.Wait(kMustSucceedMs)) ++lost;
  }
  other.join();
  EXPECT_EQ(lost.load(), 0);
}

} // namespace
