#include "engine/ee/kernel/run_token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/ee/kernel/event_queue.h"
#include "tests/engine/ee/kernel/kernel_test_kit.h"

namespace orvo::ee {
namespace {

using kernel_test::Latch;
using kernel_test::Log;
using kernel_test::WaitUntil;

class RunToken : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    token_.Shutdown();
    threads_.Join([] {});
    Reset();
  }
  static void Reset() {
    EeRunToken::Instance().ResetForTest();
    EeEventQueue::Instance().ResetForTest();
    EeEventQueue::Instance().SetApplier(nullptr);
  }
  // A guest thread: enters with (tid, priority), runs the body holding the token, exits.
  void Guest(int32_t tid, int32_t priority, std::function<void()> body) {
    threads_.Start([this, tid, priority, body = std::move(body)] {
      token_.GuestEnter(tid, priority);
      body();
      token_.GuestExit(tid);
    });
  }
  // A guest thread that notes its tid in the log when it runs.
  void Noting(int32_t tid, int32_t priority) {
    Guest(tid, priority, [this, tid] { log_.Add(std::to_string(tid)); });
  }

  EeRunToken& token_ = EeRunToken::Instance();
  kernel_test::Threads threads_;
  Log log_;
};

TEST_F(RunToken, EqualPrioritiesAreElectedByReadiness) {
  {
    EeRunToken::HostGate gate;
    token_.MakeReady(7, 10);
    token_.MakeReady(6, 10);
    // Entering keeps the places the slots were given.
    Noting(6, 10);
    Noting(7, 10);
  }
  ASSERT_TRUE(WaitUntil([&] { return log_.Size() == 2; }));
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"7", "6"}));
}

TEST_F(RunToken, MakeReadyKeepsAnOldSlot) {
  {
    EeRunToken::HostGate gate;
    token_.MakeReady(9, 20);
    token_.MakeReady(9, 1);  // 9 keeps priority 20 and its place
    token_.MakeReady(8, 10);
  }
  EXPECT_EQ(token_.OwnerForTest(), 8);
  token_.Drop(8);
  EXPECT_EQ(token_.OwnerForTest(), 9);
}

TEST_F(RunToken, PreemptsOnlyForAStrictlyMoreUrgentThread) {
  Latch peer_ready;
  Latch urgent_waiting;
  Guest(2, 10, [&] {
    log_.Add("A runs");
    ASSERT_TRUE(peer_ready.Wait());
    token_.PreemptPoint();  // a peer of equal priority is ready: no yield
    log_.Add("A kept the token");
    ASSERT_TRUE(urgent_waiting.Wait());
    token_.PreemptPoint();  // tid 4 at priority 5: yields until elected again
    log_.Add("A resumed");
  });
  ASSERT_TRUE(log_.WaitFor("A runs"));
  token_.MakeReady(3, 10);
  peer_ready.Open();
  ASSERT_TRUE(log_.WaitFor("A kept the token"));
  EXPECT_EQ(token_.OwnerForTest(), 2);
  token_.Drop(3);
  Guest(4, 5, [&] { log_.Add("B runs"); });
  // B has entered once its slot shows; it waits until A's next preemption point.
  ASSERT_TRUE(WaitUntil([&] { return token_.AnyReadyBesides(2); }));
  EXPECT_EQ(token_.OwnerForTest(), 2);
  urgent_waiting.Open();
  ASSERT_TRUE(log_.WaitFor("A resumed"));
  EXPECT_EQ(log_.Entries(),
            (std::vector<std::string>{"A runs", "A kept the token", "B runs", "A resumed"}));
}

TEST_F(RunToken, RotateWithTheCallersPriorityYieldsOnlyToAPeer) {
  Latch peer_entered;
  Guest(2, 10, [&] {
    token_.Rotate(10);  // no peer: keeps running
    log_.Add("A alone");
    ASSERT_TRUE(peer_entered.Wait());
    token_.Rotate(10);
    log_.Add("A back");
  });
  ASSERT_TRUE(log_.WaitFor("A alone"));
  Noting(3, 10);
  ASSERT_TRUE(WaitUntil([&] { return token_.AnyReadyBesides(2); }));
  peer_entered.Open();
  ASSERT_TRUE(log_.WaitFor("A back"));
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"A alone", "3", "A back"}));
}

TEST_F(RunToken, RotateWithAnotherPriorityMovesThatLevelsFirstThreadBack) {
  Guest(2, 10, [&] {
    token_.MakeReady(5, 20);
    token_.MakeReady(6, 20);
    token_.Rotate(20);
    log_.Add(token_.OwnerForTest() == 2 ? "A kept the token" : "A lost the token");
  });
  ASSERT_TRUE(log_.WaitFor("A kept the token"));
  // After A's exit the election finds 6 ahead of 5.
  ASSERT_TRUE(WaitUntil([&] { return token_.OwnerForTest() == 6; }));
}

TEST_F(RunToken, SetPriorityAloneNeverChangesTheOwner) {
  Latch done;
  Guest(2, 10, [&] {
    token_.MakeReady(3, 10);
    token_.SetPriority(3, 1);
    token_.SetPriority(2, 100);
    log_.Add(token_.OwnerForTest() == 2 ? "still owner" : "lost");
    ASSERT_TRUE(done.Wait());
    token_.PreemptPoint();  // now 3 is more urgent: the owner changes here
    log_.Add("resumed");
  });
  ASSERT_TRUE(log_.WaitFor("still owner"));
  done.Open();
  ASSERT_TRUE(WaitUntil([&] { return token_.OwnerForTest() == 3; }));
  EXPECT_FALSE(log_.Has("resumed"));
}

TEST_F(RunToken, AnExitedTidIsRetiredUntilItEntersAgain) {
  Noting(5, 10);
  ASSERT_TRUE(WaitUntil([&] { return token_.IsRetired(5); }));
  threads_.Join([] {});
  token_.MakeReady(5, 10);
  EXPECT_EQ(token_.RetiredReadyNoops(), 1u);
  EXPECT_EQ(token_.OwnerForTest(), EeRunToken::kNoThread);
  EXPECT_FALSE(token_.AnyReadyBesides(0));
  Noting(5, 10);
  ASSERT_TRUE(WaitUntil([&] { return log_.Size() == 2; }));
  threads_.Join([] {});
  EXPECT_TRUE(token_.IsRetired(5));
  // Tids outside 0..255 are never retired.
  token_.SetRetired(300, true);
  EXPECT_FALSE(token_.IsRetired(300));
}

TEST_F(RunToken, OnlyTheOutermostParkScopeGivesUpAndRegainsTheToken) {
  Latch inner_open;
  Latch gate_done;
  Guest(2, 10, [&] {
    {
      EeRunToken::ParkScope outer;
      {
        EeRunToken::ParkScope inner;
        log_.Add(EeRunToken::CurrentThreadHoldsToken() ? "inner holds" : "inner parked");
        inner_open.Open();
        ASSERT_TRUE(gate_done.Wait());
      }
      log_.Add(EeRunToken::CurrentThreadHoldsToken() ? "outer holds" : "outer parked");
    }
    log_.Add(EeRunToken::CurrentThreadHoldsToken() ? "holds again" : "lost");
  });
  ASSERT_TRUE(inner_open.Wait());
  {
    EeRunToken::HostGate gate;  // granted at once: the guest is parked
    log_.Add("gate");
    // Scopes on a gate holder and on a thread with no guest tid do nothing.
    EeRunToken::ParkScope on_gate;
    EXPECT_TRUE(EeRunToken::CurrentThreadHoldsToken());
  }
  EXPECT_EQ(EeRunToken::CurrentTid(), EeRunToken::kNoThread);
  { EeRunToken::ParkScope on_host; }
  gate_done.Open();
  ASSERT_TRUE(log_.WaitFor("holds again"));
  EXPECT_EQ(log_.Entries(),
            (std::vector<std::string>{"inner parked", "gate", "outer parked", "holds again"}));
}

TEST_F(RunToken, AHostGateIsGrantedAtTheGuestsNextPreemptionPoint) {
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> points{0};
  Guest(2, 10, [&] {
    while (!stop.load()) {
      token_.PreemptPoint();
      points.fetch_add(1);
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return points.load() > 0; }));
  {
    EeRunToken::HostGate gate;
    EXPECT_TRUE(EeRunToken::CurrentThreadHoldsToken());
    EXPECT_EQ(EeRunToken::CurrentTid(), EeRunToken::kGateTid);
    EXPECT_EQ(token_.OwnerForTest(), EeRunToken::kGateTid);
    // The guest waits at its preemption point for as long as the gate lives.
    const uint64_t seen = points.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(points.load(), seen + 1);
  }
  const uint64_t after = points.load();
  EXPECT_TRUE(WaitUntil([&] { return points.load() > after + 10; }));
  stop.store(true);
  threads_.Join([] {});  // the guest reads this test's locals until it ends
}

TEST_F(RunToken, ShutdownEndsEveryWait) {
  {
    EeRunToken::HostGate gate;
    for (int32_t tid : {2, 3, 4}) Noting(tid, 10);
    ASSERT_TRUE(WaitUntil([&] { return token_.AnyReadyBesides(EeRunToken::kGateTid); }));
    token_.Shutdown();
    // All three leave their waits while the gate is still held.
    EXPECT_TRUE(WaitUntil([&] { return log_.Size() == 3; }));
  }
  threads_.Join([] {});
}

TEST_F(RunToken, RestartAfterJoinOnlyAfterShutdown) {
  std::string error;
  EXPECT_FALSE(token_.RestartAfterJoin(&error));
  EXPECT_EQ(error, "Execution token still has an active owner or has not been stopped.");
  token_.Shutdown();
  {
    // A live gate still refuses.
    EeRunToken::HostGate gate;
    EXPECT_FALSE(token_.RestartAfterJoin(&error));
  }
  EXPECT_TRUE(token_.RestartAfterJoin(&error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(token_.OwnerForTest(), EeRunToken::kNoThread);
  Noting(2, 10);
  EXPECT_TRUE(log_.WaitFor("2"));
}

TEST_F(RunToken, RelaunchHoldsElections) {
  Latch relaunched;
  Guest(2, 10, [&] {
    token_.BeginRelaunch();  // detaches the caller: its exit below is a no-op
    log_.Add(token_.ElectionHeld() ? "held" : "not held");
    relaunched.Open();
  });
  ASSERT_TRUE(relaunched.Wait());
  token_.MakeReady(3, 10);
  EXPECT_EQ(token_.OwnerForTest(), EeRunToken::kNoThread);
  token_.EndRelaunch();
  EXPECT_EQ(token_.OwnerForTest(), 3);
  EXPECT_TRUE(log_.Has("held"));
}

TEST_F(RunToken, CaptureOnlyByTheRunningUnparkedOwner) {
  EXPECT_FALSE(token_.CanCaptureCurrentThread());
  Guest(2, 10, [&] {
    log_.Add(token_.CanCaptureCurrentThread() ? "can" : "cannot");
    EeRunToken::ParkScope park;
    log_.Add(token_.CanCaptureCurrentThread() ? "can" : "cannot");
  });
  ASSERT_TRUE(WaitUntil([&] { return log_.Size() == 2; }));
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"can", "cannot"}));
}

}  // namespace
}  // namespace orvo::ee
