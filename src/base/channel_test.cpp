/*
 * Runs the rendezvous with real sender threads while the test thread receives, checking that a
 * send blocks until its value is taken, that values arrive once, and that time limits expire or
 * hold.
 */
#include "base/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(Chan, SendWaitsForReceiver) {
  Chan<int> ch;
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    ch.send(7);
    sent = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(sent.load());
  EXPECT_EQ(ch.receive(), 7);
  // receive() can return before the sender stores its flag; the join makes the check below
  // certain.
  sender.join();
  EXPECT_TRUE(sent.load());
}

TEST(Chan, ReceiveForTimesOutWithoutSender) {
  Chan<int> ch;
  EXPECT_FALSE(ch.receiveFor(10ms).has_value());
}

TEST(Chan, ValuesArriveInOrderFromOneSender) {
  Chan<int> ch;
  std::thread sender([&] {
    for (int i = 0; i < 100; ++i) ch.send(i);
  });
  for (int i = 0; i < 100; ++i) ASSERT_EQ(ch.receive(), i);
  sender.join();
}

TEST(Chan, ManySendersEachDeliverOnce) {
  Chan<int> ch;
  std::vector<std::thread> senders;
  for (int i = 0; i < 8; ++i) senders.emplace_back([&, i] { ch.send(i); });
  int sum = 0;
  for (int i = 0; i < 8; ++i) sum += ch.receive();
  for (auto& t : senders) t.join();
  // 0 + 1 + ... + 7 = 28, in whatever order the senders got their turn.
  EXPECT_EQ(sum, 28);
}

TEST(Chan, LateSenderWaitsForNextReceiver) {
  Chan<int> ch;
  EXPECT_FALSE(ch.receiveFor(1ms).has_value());
  std::thread sender([&] { ch.send(3); });
  auto got = ch.receiveFor(5s);
  sender.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, 3);
}

// The longest time limits must wait, not wrap around into the past.
TEST(Chan, ReceiveForBeyondTheClockWaitsForTheSender) {
  Chan<int> ch;
  std::thread sender([&] {
    // The delay leaves the slot empty at first, so a deadline wrapped into the past would give
    // nothing.
    std::this_thread::sleep_for(50ms);
    ch.send(5);
  });
  auto got = ch.receiveFor(std::chrono::nanoseconds::max());
  sender.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, 5);
}

}  // namespace
}  // namespace base
