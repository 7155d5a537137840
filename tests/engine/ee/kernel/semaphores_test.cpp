/*
 * Exercises the kernel semaphores from two sides: the test thread calls Create, Signal, Poll and
 * Delete directly, while guest threads started through Run block in Wait and write its result to
 * the shared log_. A test first waits until the semaphore's status shows the expected number of
 * waiters and then acts, so the arrival order is settled before a signal comes. Where a call has
 * to take effect at once, the test holds an EeRunToken::HostGate, and it gives the gate up before
 * it waits for the log, because the woken threads need the token to run.
 */
#include "engine/ee/kernel/semaphores.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/engine/ee/kernel/guest_threads_kit.h"

namespace orvo::ee {
namespace {

using kernel_test::GuestThreads;
using kernel_test::WaitUntil;

class Semas : public GuestThreads {
 protected:
  static Semaphores& semas() { return Semaphores::Instance(); }
  static int32_t Make(uint32_t attr, int32_t max_count, int32_t init_count) {
    // The option word is fixed at 0x77 so that a test can check it comes back unchanged in the
    // status.
    return semas().Create(SemaParam{attr, max_count, init_count, 0x77});
  }
  static SemaStatus Status(int32_t id) {
    SemaStatus status;
    EXPECT_EQ(semas().ReferStatus(id, &status), 0);
    return status;
  }
  // Polls, because a guest thread that Run has started may not have reached Wait yet.
  bool WaitersAre(int32_t id, int32_t count) {
    return WaitUntil([&] { return Status(id).wait_threads == count; });
  }
  // A guest thread that waits on the semaphore and notes "<name> <result>".
  int32_t Waiter(uint32_t entry, int32_t priority, int32_t sema, const std::string& name) {
    return Run(entry, priority, [this, sema, name](int32_t, EmotionEngineState&) {
      // The entry is added after Wait returns, so the log shows the order in which waiters ran on,
      // and a thread that ends inside its wait adds nothing.
      log_.Add(name + " " + std::to_string(Semaphores::Instance().Wait(sema)));
    });
  }
};

TEST_F(Semas, CreateHoldsTheCountsInRange) {
  const struct {
    int32_t max_count;
    int32_t init_count;
    int32_t max_stored;
    int32_t count;
  } cases[] = {{0, 5, 1, 1}, {3, -3, 3, 0}, {3, 2, 3, 2}, {-7, 0, 1, 0}};
  // A maximum below 1 becomes 1, and the initial count is then held between 0 and that maximum:
  // 0/5 is stored as 1/1, and 3/-3 as 3/0.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max_count << "/" << c.init_count);
    const SemaStatus status = Status(Make(0, c.max_count, c.init_count));
    EXPECT_EQ(status.max_count, c.max_stored);
    EXPECT_EQ(status.init_count, c.count);
    EXPECT_EQ(status.count, c.count);
    EXPECT_EQ(status.wait_threads, 0);
    EXPECT_EQ(status.option, 0x77u);
  }
}

TEST_F(Semas, SignalAtTheMaximumAndPollOfNothing) {
  EeRunToken::HostGate gate;
  const int32_t id = Make(0, 2, 1);
  EXPECT_EQ(semas().Signal(id), 0);
  // The first signal took the count from 1 to its maximum of 2. This one is refused and leaves the
  // count at 2, so exactly two polls succeed before the third finds nothing.
  EXPECT_EQ(semas().Signal(id), -420);
  EXPECT_EQ(Status(id).count, 2);
  EXPECT_EQ(semas().Poll(id), 0);
  EXPECT_EQ(semas().Poll(id), 0);
  EXPECT_EQ(semas().Poll(id), -419);
  // The unknown id is reported before the output pointer is used, which is why ReferStatus can be
  // given nullptr here.
  for (int32_t result : {semas().Signal(99), semas().Poll(99), semas().Wait(99), semas().Delete(99),
                         semas().ReferStatus(99, nullptr)}) {
    EXPECT_EQ(result, -408);
  }
}

TEST_F(Semas, ASignalServesTheFirstWaiterByArrivalOrPriority) {
  const struct {
    uint32_t attr;
    int32_t first_priority;
    int32_t second_priority;
    const char* served;
  } cases[] = {
      {1, 10, 10, "first 0"},   // by priority, equal: by arrival
      {1, 20, 10, "second 0"},  // by priority: the more urgent, though it came later
      {0, 20, 10, "first 0"},   // by arrival: priorities ignored
  };
  uint32_t entry = 0x10000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.served);
    const int32_t id = Make(c.attr, 1, 0);
    Waiter(entry, c.first_priority, id, "first");
    // The first waiter must be parked before the second starts, or host scheduling would decide
    // which of them arrived first.
    ASSERT_TRUE(WaitersAre(id, 1));
    Waiter(entry + 0x100, c.second_priority, id, "second");
    ASSERT_TRUE(WaitersAre(id, 2));
    {
      EeRunToken::HostGate gate;
      EXPECT_EQ(semas().Signal(id), 0);
      EXPECT_EQ(Status(id).count, 0);  // the unit went to the waiter
    }
    ASSERT_TRUE(WaitUntil([&] { return log_.Size() == 1; }));
    EXPECT_EQ(log_.Entries()[0], c.served);
    {
      // The second signal serves the waiter that was left, so the case ends with nobody waiting
      // and no spare unit.
      EeRunToken::HostGate gate;
      EXPECT_EQ(semas().Signal(id), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return log_.Size() == 2; }));
    EXPECT_EQ(Status(id).count, 0);
    log_.Clear();
    entry += 0x1000;
  }
}

TEST_F(Semas, DeletingWakesEveryWaiterWithMinus425) {
  const int32_t id = Make(0, 1, 0);
  for (int i = 0; i < 3; ++i) {
    Waiter(0x11000 + 0x100 * i, 10, id, "waiter" + std::to_string(i));
    ASSERT_TRUE(WaitersAre(id, i + 1));
  }
  {
    EeRunToken::HostGate gate;
    EXPECT_EQ(semas().Delete(id), 0);
    // The id is gone as soon as Delete returns, before the woken threads have logged their
    // results.
    EXPECT_FALSE(semas().Lookup(id));
  }
  ASSERT_TRUE(WaitUntil([&] { return log_.Size() == 3; }));
  // Made ready in the order they began to wait, equal priorities: they run in that order.
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"waiter0 -425", "waiter1 -425", "waiter2 -425"}));
}

TEST_F(Semas, AWaiterWokenOnlyForQueuedEventsWaitsAgainBehindNewcomers) {
  const int32_t id = Make(0, 1, 0);
  Waiter(0x12000, 10, id, "early");
  ASSERT_TRUE(WaitersAre(id, 1));
  {
    EeRunToken::HostGate gate;
    // An event of no kind the applier knows: it only wakes the parked waiter.
    EeEventQueue::Instance().Enqueue({200, 0, 0});
    // The count drops to 0 while the gate is still held: the woken waiter has left the queue and
    // cannot queue up again until it gets the token.
    ASSERT_TRUE(WaitersAre(id, 0));
    // This one arrives while the early waiter waits for the token, and runs first.
    Waiter(0x12100, 5, id, "newcomer");
  }
  // Both wait again, the newcomer in front. Attribute 0 serves by arrival, so the first signal
  // must go to the newcomer and the second to the early waiter.
  ASSERT_TRUE(WaitersAre(id, 2));
  {
    EeRunToken::HostGate gate;
    EXPECT_EQ(semas().Signal(id), 0);
  }
  ASSERT_TRUE(log_.WaitFor("newcomer 0"));
  EXPECT_FALSE(log_.Has("early 0"));
  {
    EeRunToken::HostGate gate;
    EXPECT_EQ(semas().Signal(id), 0);
  }
  ASSERT_TRUE(log_.WaitFor("early 0"));
}

TEST_F(Semas, ASignalFromANonHolderIsQueuedAndAppliedByTheNextHolder) {
  const int32_t id = Make(0, 1, 0);
  Waiter(0x13000, 10, id, "waiter");
  ASSERT_TRUE(WaitersAre(id, 1));
  // There is no gate here, so 0 means just that the signal was accepted. Its delivery shows in the
  // log.
  EXPECT_EQ(semas().Signal(id), 0);
  ASSERT_TRUE(log_.WaitFor("waiter 0"));
  EXPECT_EQ(Status(id).count, 0);
}

TEST_F(Semas, ReleaseWaitAndTerminateEndAWait) {
  const int32_t id = Make(0, 1, 0);
  const int32_t released = Waiter(0x14000, 10, id, "released");
  ASSERT_TRUE(WaitersAre(id, 1));
  const int32_t terminated = Waiter(0x14100, 10, id, "terminated");
  ASSERT_TRUE(WaitersAre(id, 2));
  // A released waiter returns from Wait with -418 and logs it. A terminated one does not return
  // from Wait, so it logs nothing and ends up dormant.
  Run(0x14200, 10, [this, released, terminated](int32_t, EmotionEngineState&) {
    log_.Add("release " + std::to_string(ThreadManager::Instance().ReleaseWaitThread(released)));
    log_.Add("terminate " + std::to_string(ThreadManager::Instance().TerminateThread(terminated)));
  });
  ASSERT_TRUE(log_.WaitFor("terminate 0"));
  EXPECT_TRUE(log_.Has("released -418"));
  EXPECT_FALSE(log_.Has("terminated 0"));
  EXPECT_EQ(Status(id).wait_threads, 0);
  EXPECT_EQ(Refer(terminated).status, ThreadInfo::kDormant);
}

TEST_F(Semas, StoppingEverythingEndsWaitsOnSemaphores) {
  const int32_t id = Make(0, 1, 0);
  Waiter(0x15000, 10, id, "waiter");
  ASSERT_TRUE(WaitersAre(id, 1));
  threads().TerminateAll();
  std::string stuck;
  // A wait that ignored the stop would keep its host thread alive past the time limit, and stuck
  // then goes into the failure message.
  EXPECT_EQ(threads().JoinAll(kernel_test::kWaitMs, &stuck), 0) << stuck;
}

TEST_F(Semas, SnapshotInstallAndIdsPastTheSignedRange) {
  EXPECT_TRUE(semas().SnapshotTable().empty());
  auto sema = [] { return std::make_shared<SemaInfo>(); };
  // The ids are installed out of order on purpose: the snapshot lists 3 before 7, and the next new
  // id is one past the highest, 8.
  semas().InstallTable({{7, sema()}, {3, sema()}});
  const Semaphores::Table table = semas().SnapshotTable();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].first, 3);
  EXPECT_EQ(Make(0, 1, 0), 8);
  // After the largest id the counter wraps to a negative value, which gives 1.
  semas().InstallTable({{std::numeric_limits<int32_t>::max(), sema()}, {1, sema()}});
  // Id 1 is already taken by the installed table, so the search moves on to 2 and then to 3.
  EXPECT_EQ(Make(0, 1, 0), 2);
  EXPECT_EQ(Make(0, 1, 0), 3);
}

}  // namespace
}  // namespace orvo::ee
