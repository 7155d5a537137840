/*
 * Exercises the process-wide event queue from both sides of the run token: events enqueued,
 * routed, refused or dropped, then handed to an applier when the queue is drained. The fixture's
 * applier copies events into a list under a lock, because the drain may run on another thread than
 * the checks. A drain is started by a thread taking the token, by a direct call, or by a request
 * that takes effect while the token is held. Token, queue and applier are reset around each test,
 * since they outlive the fixture.
 */
#include "engine/ee/kernel/event_queue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "engine/ee/kernel/run_token.h"
#include "tests/engine/ee/kernel/kernel_test_kit.h"

namespace orvo::ee {
namespace {

using kernel_test::Latch;
using kernel_test::WaitUntil;

class EventQueue : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    // The token goes down before the join, so the join has nothing left to unblock, and the reset
    // comes last, when no test thread uses the singletons any more.
    EeRunToken::Instance().Shutdown();
    threads_.Join([] {});
    Reset();
  }
  static void Reset() {
    EeRunToken::Instance().ResetForTest();
    queue().ResetForTest();
    // Record's applier captures the fixture, so it has to be removed before the fixture is
    // destroyed.
    queue().SetApplier(nullptr);
  }
  static EeEventQueue& queue() { return EeEventQueue::Instance(); }
  // Applied events, in order.
  void Record() {
    queue().SetApplier([this](const EeEventQueue::Event& event) {
      std::lock_guard<std::mutex> lock(mutex_);
      applied_.push_back(event);
    });
  }
  std::vector<EeEventQueue::Event> Applied() {
    std::lock_guard<std::mutex> lock(mutex_);
    return applied_;
  }

  kernel_test::Threads threads_;
  std::mutex mutex_;
  std::vector<EeEventQueue::Event> applied_;
};

TEST_F(EventQueue, The257thEventIsDroppedAndTheFirst256AppliedInOrderByTheNextHolder) {
  Record();
  for (uint32_t i = 0; i < 257; ++i) {
    // The value differs from the target so that mixed-up fields show: event 5 carries 5 and 15.
    // The one dropped has target 256.
    queue().Enqueue({EeEventQueue::kWakeup, int32_t(i), i * 3});
  }
  EXPECT_EQ(queue().Size(), 256);
  EXPECT_EQ(queue().Dropped(), 1u);
  EXPECT_TRUE(queue().Pending());
  EXPECT_TRUE(Applied().empty());
  // The next thread to take the token drains before it runs guest code.
  threads_.Start([] {
    EeRunToken::Instance().GuestEnter(2, 10);
    EeRunToken::Instance().GuestExit(2);
  });
  threads_.Join([] { EeRunToken::Instance().Shutdown(); });
  const std::vector<EeEventQueue::Event> applied = Applied();
  ASSERT_EQ(applied.size(), 256u);
  for (uint32_t i = 0; i < 256; ++i) {
    EXPECT_EQ(applied[i].target, int32_t(i));
    EXPECT_EQ(applied[i].value, i * 3);
  }
  EXPECT_EQ(queue().Size(), 0);
  EXPECT_FALSE(queue().Pending());
}

TEST_F(EventQueue, RouteIfForeignQueuesOnlyFromThreadsThatMayNotMutate) {
  const EeEventQueue::Event wake{EeEventQueue::kWakeup, 4, 0};
  {
    EeRunToken::HostGate gate;  // a holder changes guest state itself
    EXPECT_FALSE(queue().RouteIfForeign(wake));
    EXPECT_EQ(queue().Size(), 0);
  }
  // The gate's scope has ended, so this thread no longer holds the token and the same event is now
  // queued.
  EXPECT_TRUE(queue().RouteIfForeign(wake));
  EXPECT_EQ(queue().Size(), 1);
  // An applier runs with the applying flag: what it routes is applied directly, not queued.
  bool routed_inside = true;
  // The flag starts out true, so an applier that never runs fails the test as well.
  queue().SetApplier([&](const EeEventQueue::Event&) {
    routed_inside = EeEventQueue::Instance().RouteIfForeign(wake);
  });
  queue().DrainOnToken();
  EXPECT_FALSE(routed_inside);
  EXPECT_EQ(queue().Size(), 0);
  EXPECT_FALSE(EeEventQueue::ApplyingOnThisThread());
}

TEST_F(EventQueue, AnApplierThatEnqueuesSeesItsEventsDrainedInTheSameCall) {
  std::vector<int32_t> seen;
  queue().SetApplier([&](const EeEventQueue::Event& event) {
    seen.push_back(event.target);
    // Each event queues its successor until target 3, which ends the chain and lets the drain find
    // the queue empty.
    if (event.target < 3) EeEventQueue::Instance().Enqueue({EeEventQueue::kResume, event.target + 1, 0});
  });
  queue().Enqueue({EeEventQueue::kResume, 1, 0});
  queue().DrainOnToken();
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(queue().Pending());
}

TEST_F(EventQueue, DrainRequestsOfANonHolderAreOnlyCounted) {
  Record();
  queue().Enqueue({EeEventQueue::kSemaSignal, 1, 0});
  queue().DrainIfPendingOnHolder();
  EXPECT_EQ(queue().NonHolderDrainRequests(), 1u);
  EXPECT_EQ(queue().Size(), 1);
  {
    EeRunToken::HostGate gate;
    // The same call that was only counted above applies the event now that the gate holds the
    // token.
    queue().DrainIfPendingOnHolder();
  }
  EXPECT_EQ(Applied().size(), 1u);
  // No applier: drained events are discarded.
  queue().SetApplier(nullptr);
  queue().Enqueue({EeEventQueue::kSemaSignal, 2, 0});
  queue().DrainOnToken();
  EXPECT_EQ(queue().Size(), 0);
}

TEST_F(EventQueue, EnqueuePokesParkedWaiters) {
  std::mutex mutex;
  std::condition_variable wake;
  Latch registered;
  bool woke = false;
  threads_.Start([&] {
    EeEventQueue::ParkReg reg(mutex, wake);
    registered.Open();
    std::unique_lock<std::mutex> lock(mutex);
    // Only the queue's poke wakes this waiter; the bound keeps a fault from hanging the test.
    woke = wake.wait_for(lock, std::chrono::milliseconds(kernel_test::kWaitMs),
                         [] { return EeEventQueue::Instance().Pending(); });
  });
  // Enqueueing only after the registration gives the queue a waiter to poke. If the event still
  // arrives before the wait begins, the predicate, checked first, sees it.
  ASSERT_TRUE(registered.Wait());
  queue().Enqueue({EeEventQueue::kWakeup, 2, 0});
  threads_.Join([] {});
  EXPECT_TRUE(woke);
}

TEST_F(EventQueue, At64RegistrationsTheNextIsRefused) {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<int> indexes;
  // One mutex and condition variable fill every slot, so equal registrations are not merged.
  for (int i = 0; i < EeEventQueue::kParks; ++i) indexes.push_back(queue().RegisterPark(&mutex, &wake));
  EXPECT_EQ(indexes.front(), 0);
  EXPECT_EQ(indexes.back(), 63);
  {
    EeEventQueue::ParkReg full(mutex, wake);
    EXPECT_EQ(full.index(), -1);
  }
  queue().UnregisterPark(17);
  queue().UnregisterPark(64);  // ignored
  queue().UnregisterPark(-1);
  // Slot 17 is the only free one, so it must be the one handed out.
  EXPECT_EQ(queue().RegisterPark(&mutex, &wake), 17);
  // The slots point at this test's locals, so they are released before those go away.
  for (int i = 0; i < EeEventQueue::kParks; ++i) queue().UnregisterPark(i);
}

}  // namespace
}  // namespace orvo::ee
