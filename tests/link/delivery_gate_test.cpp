#include "link/delivery_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using wqx::TDeliveryGate;

TEST(DeliveryGate, NoCallStartsAfterAStop) {
  TDeliveryGate gate;
  EXPECT_FALSE(gate.Stopped());
  gate.Stop();
  EXPECT_TRUE(gate.Stopped());
  EXPECT_TRUE(gate.StopFlag().load());
  EXPECT_FALSE(gate.Enter());
  EXPECT_FALSE(gate.Delivering());
}

TEST(DeliveryGate, AStopSeesTheCallUntilItLeaves) {
  TDeliveryGate gate;
  ASSERT_TRUE(gate.Enter());
  gate.Stop();
  EXPECT_TRUE(gate.Delivering());
  gate.Leave();
  EXPECT_FALSE(gate.Delivering());
  EXPECT_FALSE(gate.Enter());
}

// A stop and a call racing on two threads: whenever the call was let in,
// the stop saw it delivering (the call leaves only after the stop looked).
TEST(DeliveryGate, AStopRacingACallNeverMissesIt) {
  for (int round = 0; round < 2000; ++round) {
    TDeliveryGate gate;
    std::atomic<bool> go{false};
    std::atomic<bool> looked{false};
    bool entered = false;
    std::thread receiver([&] {
      while (!go.load()) {
      }
      entered = gate.Enter();
      if (entered) {
        while (!looked.load()) {
        }
        gate.Leave();
      }
    });
    go.store(true);
    gate.Stop();
    const bool sawCall = gate.Delivering();
    looked.store(true);
    receiver.join();
    ASSERT_TRUE(!entered || sawCall) << "round " << round;
  }
}

} // namespace
