/*
 * Drives the guest thread manager from a host test thread and from guest thread bodies, checking
 * ids, result codes, wake-up and suspend counts, register state at start, and the stop, join and
 * restart cycle. A test binds a body to an entry address with Define, makes the thread with Create
 * and starts it with StartThread, or does it all with Run. Bodies run on other threads and report
 * through a log, so the host side waits on WaitFor, WaitStatus or WaitUntil before it checks.
 * Where several calls must see unchanging state, the test holds an EeRunToken::HostGate.
 */
#include "engine/ee/kernel/thread_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/ee/kernel/guest_threads_kit.h"

namespace orvo::ee {
namespace {

using kernel_test::GuestThreads;
using kernel_test::WaitUntil;

using Threads = GuestThreads;

// The range 2 to 255 holds 254 ids, so the 255th creation gets -1. Deleting 100 opens a single
// hole, which leaves 100 as the one id the next creation can get, and the creation after that
// fails again. The threads stay dormant because DeleteThread refuses a started one with -414.
TEST_F(Threads, IdsRunFrom2To255AndAreReusedAfterADelete) {
  std::vector<int32_t> tids;
  for (int i = 0; i < 254; ++i) tids.push_back(Create(0x1000, 10));
  EXPECT_EQ(tids.front(), 2);
  EXPECT_EQ(tids.back(), 255);
  EXPECT_EQ(Create(0x1000, 10), -1);
  EXPECT_EQ(threads().DeleteThread(100), 0);
  EXPECT_EQ(Create(0x1000, 10), 100);
  EXPECT_EQ(Create(0x1000, 10), -1);
}

// Creation clamps an out-of-range priority instead of refusing it, so 200 is stored as 127 and -5
// as 1. ChangeThreadPriority differs: it answers -403 for 128 and for -1. The clamped value goes
// into both the initial and the current priority.
TEST_F(Threads, PrioritiesAreHeldBetween1And127) {
  const struct {
    int32_t asked;
    int32_t stored;
  } cases[] = {{0, 1}, {200, 127}, {-5, 1}, {64, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const ThreadStatus status = Refer(Create(0x1000, c.asked));
    EXPECT_EQ(status.init_priority, c.stored);
    EXPECT_EQ(status.priority, c.stored);
    EXPECT_EQ(status.status, ThreadInfo::kDormant);
  }
}

TEST_F(Threads, ResultCodesOfBadIdsAndStates) {
  const int32_t dormant = Create(0x1000, 10);
  Define(0x2000, [](int32_t, EmotionEngineState&) { ThreadManager::Instance().SleepThread(); });
  const int32_t sleeper = Create(0x2000, 10);
  ASSERT_EQ(threads().StartThread(sleeper, 0, kCreatorSp, kCreatorGp), 0);
  // The sleeper must be parked before the gate is taken. The -415 row, for instance, needs a
  // started thread that is not suspended.
  ASSERT_TRUE(WaitStatus(sleeper, ThreadInfo::kWait, ThreadInfo::kSleep));
  EeRunToken::HostGate gate;  // the calls below change state directly
  // The calls run while this table is being built, and a braced list is evaluated from top to
  // bottom, so the rows are also a sequence. Later rows rely on the refused calls before them
  // having changed nothing: one thread must still be dormant and the other still asleep. The loop
  // below only compares the collected results.
  const struct {
    const char* label;
    int32_t result;
    int32_t expected;
  } cases[] = {
      {"start tid 0", threads().StartThread(0, 0, 0, 0), -406},
      {"start unknown", threads().StartThread(999, 0, 0, 0), -407},
      {"start a started thread", threads().StartThread(sleeper, 0, 0, 0), -414},
      {"delete tid 0", threads().DeleteThread(0), -406},
      {"delete unknown", threads().DeleteThread(999), -407},
      {"delete a started thread", threads().DeleteThread(sleeper), -414},
      {"wake tid 0", threads().WakeupThread(0), -406},
      {"wake unknown", threads().WakeupThread(999), -407},
      {"wake dormant", threads().WakeupThread(dormant), -413},
      {"suspend dormant", threads().SuspendThread(dormant), -413},
      {"resume dormant", threads().ResumeThread(dormant), -413},
      {"resume a thread not suspended", threads().ResumeThread(sleeper), -415},
      {"release-wait a thread not waiting", threads().ReleaseWaitThread(dormant), -416},
      {"release-wait tid 0", threads().ReleaseWaitThread(0), -406},
      {"terminate dormant", threads().TerminateThread(dormant), -413},
      {"terminate unknown", threads().TerminateThread(999), -407},
      {"priority 128", threads().ChangeThreadPriority(sleeper, 128), -403},
      {"priority -1", threads().ChangeThreadPriority(sleeper, -1), -403},
      {"priority of unknown", threads().ChangeThreadPriority(999, 5), -407},
      {"priority of dormant", threads().ChangeThreadPriority(dormant, 5), -413},
      {"rotate 128", threads().RotateThreadReadyQueue(128), -403},
      {"rotate -1", threads().RotateThreadReadyQueue(-1), -403},
      {"refer unknown", threads().ReferThreadStatus(999, nullptr), -407},
      {"cancel unknown", threads().CancelWakeupThread(999), -407},
      {"disable dispatch", threads().DisableDispatchThread(), 1},
      {"enable dispatch", threads().EnableDispatchThread(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.result, c.expected);
  }
}

TEST_F(Threads, ABankedWakeUpMakesTheNextSleepReturnAtOnce) {
  Define(0x3000, [this](int32_t, EmotionEngineState&) {
    const int32_t result = ThreadManager::Instance().SleepThread();
    // Refer(0) inside a body reports the calling thread, so this logs the count that is left after
    // the sleep has used up a wake-up.
    log_.Add("slept " + std::to_string(result) + " banked " + std::to_string(Refer(0).wakeup_count));
  });
  const int32_t tid = Create(0x3000, 10);
  {
    EeRunToken::HostGate gate;  // the thread is started but cannot run yet
    ASSERT_EQ(threads().StartThread(tid, 0, kCreatorSp, kCreatorGp), 0);
    EXPECT_EQ(Refer(tid).status, ThreadInfo::kReady);
    // The thread is ready, not asleep, so each wake-up is counted instead of ending a wait. Three
    // calls bank 3, the cancel returns 3 and leaves 0, and one more call banks 1. The first
    // SleepThread takes that one and returns 0 without parking.
    EXPECT_EQ(threads().WakeupThread(tid), 0);
    EXPECT_EQ(threads().WakeupThread(tid), 0);
    EXPECT_EQ(threads().WakeupThread(tid), 0);
    EXPECT_EQ(threads().CancelWakeupThread(tid), 3);  // the banked count, leaving 0
    EXPECT_EQ(Refer(tid).wakeup_count, 0);
    EXPECT_EQ(threads().WakeupThread(tid), 0);
    EXPECT_EQ(Refer(tid).wakeup_count, 1);
  }
  ASSERT_TRUE(log_.WaitFor("slept 0 banked 0"));
}

TEST_F(Threads, ReleaseWaitEndsASleepWithMinus418) {
  const int32_t sleeper = Run(0x4000, 10, [this](int32_t, EmotionEngineState&) {
    log_.Add("sleep " + std::to_string(ThreadManager::Instance().SleepThread()));
  });
  // The release must find the thread already asleep, since ReleaseWaitThread answers -416 for a
  // thread that is not waiting.
  ASSERT_TRUE(WaitStatus(sleeper, ThreadInfo::kWait, ThreadInfo::kSleep));
  // The release comes from a guest thread because the self case needs a caller with a tid of its
  // own. Passing that tid gives -406, the same code as tid 0, while the sleeper's tid gives 0.
  Run(0x4100, 10, [this, sleeper](int32_t tid, EmotionEngineState&) {
    log_.Add("self " + std::to_string(ThreadManager::Instance().ReleaseWaitThread(tid)));
    log_.Add("other " + std::to_string(ThreadManager::Instance().ReleaseWaitThread(sleeper)));
  });
  // The sleeper sees -418 from SleepThread where a normal wake-up gives 0, so guest code can tell
  // a forced release from a wake-up.
  ASSERT_TRUE(log_.WaitFor("sleep -418"));
  EXPECT_TRUE(log_.Has("self -406"));
  EXPECT_TRUE(log_.Has("other 0"));
}

// Suspensions are counted and are separate from the sleep. Two suspends take the count to 2, the
// first resume leaves 1, and the body can only go on after the second resume, even though its
// sleep has already ended by then.
TEST_F(Threads, TwoSuspendsNeedTwoResumes) {
  const int32_t tid = Run(0x5000, 10, [this](int32_t, EmotionEngineState&) {
    ThreadManager::Instance().SleepThread();
    log_.Add("running again");
  });
  ASSERT_TRUE(WaitStatus(tid, ThreadInfo::kWait, ThreadInfo::kSleep));
  {
    EeRunToken::HostGate gate;
    EXPECT_EQ(threads().SuspendThread(tid), 0);
    EXPECT_EQ(threads().SuspendThread(tid), 0);
    EXPECT_EQ(Refer(tid).status, ThreadInfo::kWaitSuspend);
    // A suspended sleeper is not woken: the wake-up is banked.
    EXPECT_EQ(threads().WakeupThread(tid), 0);
    // The status stays at wait plus suspend after the wake-up, which shows that the wake-up did
    // not end the sleep. It sits in the count until a resume lets the thread use it.
    EXPECT_EQ(Refer(tid).status, ThreadInfo::kWaitSuspend);
    EXPECT_EQ(Refer(tid).wakeup_count, 1);
    EXPECT_EQ(threads().ResumeThread(tid), 0);
  }
  // One resume lets the sleep end; the thread then parks in its remaining suspension.
  ASSERT_TRUE(WaitUntil([&] {
    // Status and count come from one Refer call, so they describe the same moment. A count of 0
    // shows that the ending sleep took the banked wake-up.
    const ThreadStatus s = Refer(tid);
    return s.status == ThreadInfo::kSuspend && s.wakeup_count == 0;
  }));
  // That something does not happen can only be checked over a limited wait, so this call passes
  // its own short limit.
  EXPECT_FALSE(log_.WaitFor("running again", 50));
  {
    EeRunToken::HostGate gate;
    // This resume removes the last suspension, so the next one finds nothing to undo and gives
    // -415. Both run under one gate so that the thread cannot go on and finish between them.
    EXPECT_EQ(threads().ResumeThread(tid), 0);
    EXPECT_EQ(threads().ResumeThread(tid), -415);
  }
  ASSERT_TRUE(log_.WaitFor("running again"));
}

TEST_F(Threads, ReferThreadStatusOfTidZeroReportsTheCaller) {
  ThreadStatus seen;
  int32_t result = 0;
  const int32_t tid = Run(0x6000, 33, [&](int32_t, EmotionEngineState&) {
    result = ThreadManager::Instance().ReferThreadStatus(0, &seen);
    // The log entry comes after both writes, so once the host has seen it, the two captured locals
    // hold their final values.
    log_.Add("done");
  });
  ASSERT_TRUE(log_.WaitFor("done"));
  // Given tid 0, the call returns the caller's real tid, which makes it a way for a guest thread
  // to learn its own id.
  EXPECT_EQ(result, tid);
  EXPECT_EQ(seen.status, ThreadInfo::kRun);
  EXPECT_EQ(seen.entry, 0x6000u);
  EXPECT_EQ(seen.priority, 33);
  EXPECT_EQ(seen.init_priority, 33);
}

TEST_F(Threads, AWakeUpFromANonHolderIsAppliedByTheNextHolder) {
  const int32_t tid = Run(0x7000, 10, [this](int32_t, EmotionEngineState&) {
    log_.Add("woke " + std::to_string(ThreadManager::Instance().SleepThread()));
  });
  ASSERT_TRUE(WaitStatus(tid, ThreadInfo::kWait, ThreadInfo::kSleep));
  // This host thread neither holds the token nor applies events: the call is queued.
  EXPECT_FALSE(EeEventQueue::CallerMayMutate());
  // The call returns 0 although the wake-up has only been queued. The sleep can end only after a
  // token holder has applied the event, so the queue is expected to be empty once the body has
  // logged.
  EXPECT_EQ(threads().WakeupThread(tid), 0);
  ASSERT_TRUE(log_.WaitFor("woke 0"));
  EXPECT_EQ(EeEventQueue::Instance().Size(), 0);
}

// A lower number is more urgent. The starter has 50, so starting the thread with 60 does not
// interrupt it, while starting the one with 5 runs that thread before StartThread returns. Both
// new threads share entry 0x8100 and therefore log the same text, so only the position in the log
// tells them apart.
TEST_F(Threads, AMoreUrgentThreadStartedByAGuestRunsAtOnce) {
  Define(0x8100, [this](int32_t, EmotionEngineState&) { log_.Add("urgent"); });
  Run(0x8000, 50, [this](int32_t, EmotionEngineState&) {
    const int32_t urgent = Create(0x8100, 5);
    const int32_t lazy = Create(0x8100, 60);
    ThreadManager::Instance().StartThread(lazy, 0, kCreatorSp, kCreatorGp);
    log_.Add("after lazy");
    ThreadManager::Instance().StartThread(urgent, 0, kCreatorSp, kCreatorGp);
    log_.Add("after urgent");
    // Tid 0 means the caller here, and the result is the priority it had before. Going from 50 to
    // 70 puts it behind the waiting 60, so the second "urgent" is logged before this call returns.
    log_.Add("old priority " + std::to_string(ThreadManager::Instance().ChangeThreadPriority(0, 70)));
  });
  // Lowering its own priority below the waiting thread's lets that one run first.
  ASSERT_TRUE(WaitUntil([&] { return log_.Size() == 5; }));
  EXPECT_EQ(log_.Entries(), (std::vector<std::string>{"after lazy", "urgent", "after urgent", "urgent",
                                                      "old priority 50"}));
}

TEST_F(Threads, WorkersStartWithTheirStackGpArgumentAndEntry) {
  struct Case {
    uint32_t stack;
    uint32_t stack_size;
    uint32_t gp;
    uint32_t sp_seen;
    uint32_t gp_seen;
  };
  // The starting sp is the stack base plus its size, rounded down to 16 bytes: 0x100000 + 0x1234 =
  // 0x101234, which becomes 0x101230. A size of 0 counts as 0x800, giving 0x100800. With a stack
  // of 0 the thread takes the sp and gp passed to StartThread.
  const Case cases[] = {
      {0x100000, 0, 0x00123000, 0x100800, 0x00123000},
      {0x100000, 0x1234, 0x00123000, 0x101230, 0x00123000},
      {0, 0x1234, 0, kCreatorSp, kCreatorGp},  // the creator's sp and gp
  };
  uint32_t entry = 0x9000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sp_seen);
    EmotionEngineState seen;
    Define(entry, [&](int32_t, EmotionEngineState& state) {
      seen = state;
      log_.Add("ran " + std::to_string(entry));
    });
    const int32_t tid = Create(entry, 10, c.stack, c.stack_size, c.gp);
    ASSERT_EQ(threads().StartThread(tid, 0xA5A5, kCreatorSp, kCreatorGp), 0);
    ASSERT_TRUE(log_.WaitFor("ran " + std::to_string(entry)));
    // The body holds references to seen and entry, so it must be over before the loop changes
    // entry and seen goes out of scope.
    ASSERT_TRUE(WaitStatus(tid, ThreadInfo::kDormant));
    EXPECT_EQ(seen.Low(EmotionEngineState::kSp), c.sp_seen);
    EXPECT_EQ(seen.Low(EmotionEngineState::kGp), c.gp_seen);
    EXPECT_EQ(seen.Low(EmotionEngineState::kA0), 0xA5A5u);
    EXPECT_EQ(seen.Low(EmotionEngineState::kRa), 0u);
    EXPECT_EQ(seen.pc, entry);
    // On the hardware vf0 is the constant (0, 0, 0, 1), so a new thread's state must have 1 in the
    // w lane.
    EXPECT_EQ(seen.vf[0][3], 1.0f);
    entry += 0x100;
  }
}

TEST_F(Threads, AReturnAndAnExitEndTheThreadDormantWithItsTidRetired) {
  Define(0xA000, [this](int32_t, EmotionEngineState&) { log_.Add("returned"); });
  Define(0xA100, [this](int32_t, EmotionEngineState&) {
    log_.Add("exiting");
    ThreadManager::Instance().ExitThread();
  });
  Define(0xA200, [this](int32_t, EmotionEngineState&) { ThreadManager::Instance().ExitDeleteThread(); });
  for (uint32_t entry : {0xA000u, 0xA100u}) {
    SCOPED_TRACE(entry);
    const int32_t tid = Create(entry, 10);
    ASSERT_EQ(threads().StartThread(tid, 0, kCreatorSp, kCreatorGp), 0);
    // Waiting for the tid to be retired, not just for the dormant status, shows that the run token
    // has given up the tid as well. The check for other ready threads below depends on that.
    ASSERT_TRUE(WaitUntil([&] { return EeRunToken::Instance().IsRetired(tid); }));
    const ThreadStatus status = Refer(tid);
    EXPECT_EQ(status.status, ThreadInfo::kDormant);
    EXPECT_FALSE(EeRunToken::Instance().AnyReadyBesides(0));
    // A finished thread may be started again.
    EXPECT_EQ(threads().StartThread(tid, 0, kCreatorSp, kCreatorGp), 0);
    // Each entry runs twice, once for each start, and adds one log line per run. The total is
    // therefore 2 after 0xA000 and 4 after 0xA100.
    ASSERT_TRUE(WaitUntil([&] { return log_.Entries().size() == (entry == 0xA000 ? 2u : 4u); }));
    ASSERT_TRUE(WaitStatus(tid, ThreadInfo::kDormant));
  }
  const int32_t gone = Create(0xA200, 10);
  ASSERT_EQ(threads().StartThread(gone, 0, kCreatorSp, kCreatorGp), 0);
  // The thread deletes itself, so there is no status left to wait for. The sign that it has ended
  // is that its id can no longer be looked up.
  ASSERT_TRUE(WaitUntil([&] { return !threads().Lookup(gone); }));
}

TEST_F(Threads, TerminateThreadEndsAnotherThreadAndWaitsForIt) {
  const int32_t sleeper = Run(0xB000, 10, [this](int32_t, EmotionEngineState&) {
    ThreadManager::Instance().SleepThread();
    log_.Add("not reached");
  });
  ASSERT_TRUE(WaitStatus(sleeper, ThreadInfo::kWait, ThreadInfo::kSleep));
  Run(0xB100, 10, [this, sleeper](int32_t, EmotionEngineState&) {
    const int32_t result = ThreadManager::Instance().TerminateThread(sleeper);
    // The status is read straight after the call and is already 16, so TerminateThread returns
    // only once the other thread has ended.
    log_.Add("terminated " + std::to_string(result) + " status " + std::to_string(Refer(sleeper).status));
    // Tid 0 ends the calling thread itself, so this call does not return and the line after it is
    // not run.
    ThreadManager::Instance().TerminateThread(0);
    log_.Add("not reached either");
  });
  ASSERT_TRUE(log_.WaitFor("terminated 0 status 16"));
  // The negative checks below mean something only after both threads have had their chance to run.
  // Without this wait they could pass just by looking too early.
  ASSERT_TRUE(WaitUntil([&] { return !EeRunToken::Instance().AnyReadyBesides(0); }));
  EXPECT_FALSE(log_.Has("not reached"));
  EXPECT_FALSE(log_.Has("not reached either"));
}

TEST_F(Threads, JoinAllWithATimeoutDetachesAndNamesASleepingWorker) {
  Create(0x1000, 10);  // tid 2, never started
  const int32_t sleeper = Run(0x1000a0, 10, [](int32_t, EmotionEngineState&) {
    ThreadManager::Instance().SleepThread();
  });
  // The expected text below spells out tid 3, so a different id has to stop the test here.
  ASSERT_EQ(sleeper, 3);
  ASSERT_TRUE(WaitStatus(sleeper, ThreadInfo::kWait, ThreadInfo::kSleep));
  std::string text;
  // The result counts the workers that did not end in time, and the text describes them as tid,
  // entry, status and wait type. Tid 2 was never started, has no worker, and so appears in
  // neither.
  EXPECT_EQ(threads().JoinAll(0, &text), 1);
  EXPECT_EQ(text, "3:entry=0x1000a0:status=4:wait=1");
  // The detached worker still ends once everything is told to stop.
  threads().TerminateAll();
  // The worker runs on after being detached, so its end must be awaited before the restart. No
  // second JoinAll is needed, as the first has already let go of it.
  ASSERT_TRUE(WaitUntil([&] { return EeRunToken::Instance().IsRetired(sleeper); }));
  std::string error;
  EXPECT_TRUE(threads().RestartAfterJoin(&error)) << error;
}

// The order is TerminateAll, JoinAll, RestartAfterJoin. Each step left out gives its own error
// text, and a successful restart clears the text.
TEST_F(Threads, RestartOnlyAfterAStopAndAJoin) {
  const int32_t tid = Run(0xC000, 10, [](int32_t, EmotionEngineState&) { ThreadManager::Instance().SleepThread(); });
  ASSERT_TRUE(WaitStatus(tid, ThreadInfo::kWait, ThreadInfo::kSleep));
  std::string error;
  EXPECT_FALSE(threads().RestartAfterJoin(&error));
  EXPECT_EQ(error, "Thread execution has not been stopped.");
  threads().TerminateAll();
  // Between the stop and the restart no thread can be started, and the answer is -1 even for a tid
  // that exists.
  EXPECT_EQ(threads().StartThread(tid, 0, 0, 0), -1);
  EXPECT_FALSE(threads().RestartAfterJoin(&error));
  EXPECT_EQ(error, "Old worker threads must be joined before restart.");
  threads().JoinAll();
  EXPECT_TRUE(threads().RestartAfterJoin(&error)) << error;
  EXPECT_EQ(error, "");
  // The restart empties the thread table, so old tids are gone. The host test thread itself counts
  // as tid 1, which fits with guest ids starting at 2.
  EXPECT_FALSE(threads().Lookup(tid));
  EXPECT_EQ(ThreadManager::CurrentTid(), 1);
  // Runnable again: a new thread starts with the first id.
  EXPECT_EQ(Run(0xC100, 10, [this](int32_t, EmotionEngineState&) { log_.Add("after restart"); }), 2);
  EXPECT_TRUE(log_.WaitFor("after restart"));
}

TEST_F(Threads, OneCaptureObserverSeesStartsParksAndFinishes) {
  // The keys serve only through their addresses, which identify the owner of the observer slot.
  // While one owner holds the slot, another attach fails, and a null key is refused.
  int key_a = 0;
  int key_b = 0;
  kernel_test::Log seen;
  EXPECT_TRUE(threads().AttachCaptureObserver(&key_a, [&](int32_t tid, const ThreadRef&, bool parked) {
    seen.Add(std::to_string(tid) + (parked ? " parked" : " running"));
  }));
  EXPECT_FALSE(threads().AttachCaptureObserver(&key_b, [](int32_t, const ThreadRef&, bool) {}));
  EXPECT_FALSE(threads().AttachCaptureObserver(nullptr, [](int32_t, const ThreadRef&, bool) {}));
  threads().DetachCaptureObserver(&key_b);  // another key: nothing changes
  const int32_t tid = Run(0xD000, 10, [](int32_t, EmotionEngineState&) { ThreadManager::Instance().SleepThread(); });
  const std::string parked = std::to_string(tid) + " parked";
  ASSERT_TRUE(seen.WaitFor(parked));
  // The callback writes to seen by reference, so it is detached before that log is read for the
  // last time and goes out of scope.
  threads().DetachCaptureObserver(&key_a);
  const std::vector<std::string> entries = seen.Entries();
  // The start, the worker's start, then the park.
  ASSERT_GE(entries.size(), 3u);
  EXPECT_EQ(entries[0], std::to_string(tid) + " running");
  EXPECT_EQ(entries.back(), parked);
}

TEST_F(Threads, SnapshotAndInstallOfTheTable) {
  EXPECT_TRUE(threads().SnapshotTable().empty());
  auto record = [] { return std::make_shared<ThreadInfo>(); };
  // The records go in as 2, 9, 5 and come back sorted by tid. The next creation continues after
  // the highest one, 9 + 1 = 10, although 3 and 4 are free.
  threads().InstallTable({{2, record()}, {9, record()}, {5, record()}});
  const ThreadManager::Table table = threads().SnapshotTable();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].first, 2);
  EXPECT_EQ(table[1].first, 5);
  EXPECT_EQ(table[2].first, 9);
  EXPECT_EQ(Create(0x1000, 10), 10);
  // Tids past the id range leave the next candidate to the id rule.
  threads().InstallTable({{2147483647, record()}});
  // Adding 1 to 2147483647 would not fit in an int32_t, so the search begins at 2 again. That 2 is
  // free also shows that InstallTable replaces the old table and does not add to it.
  EXPECT_EQ(Create(0x1000, 10), 2);
}

// A resumed thread starts from the registers it is given and not from its entry: pc is 0xE0F0
// while the entry is 0xE000. Without a body or with an unknown tid nothing starts, so the same tid
// can still be used afterwards.
TEST_F(Threads, AResumedStartContinuesFromASavedState) {
  const int32_t tid = Create(0xE000, 10);
  EmotionEngineState saved;
  saved.pc = 0xE0F0;
  saved.SetLow(EmotionEngineState::kSp, 0x00777770);
  EXPECT_FALSE(threads().StartResumed(tid, saved, nullptr));
  EXPECT_FALSE(threads().StartResumed(999, saved, [](int32_t, EmotionEngineState&) {}));
  EXPECT_TRUE(threads().StartResumed(tid, saved, [this](int32_t, EmotionEngineState& state) {
    log_.Add("pc " + std::to_string(state.pc) + " sp " + std::to_string(state.Low(EmotionEngineState::kSp)));
    std::string error;
    log_.Add(ThreadManager::Instance().ReleaseCurrentThread(&error) ? "released" : error);
  }));
  ASSERT_TRUE(log_.WaitFor("pc " + std::to_string(0xE0F0) + " sp " + std::to_string(0x00777770)));
  ASSERT_TRUE(log_.WaitFor("released"));
  std::string error;
  // Only a worker can release itself. The host thread that runs the test is not one, so it is
  // refused with a message.
  EXPECT_FALSE(threads().ReleaseCurrentThread(&error));
  EXPECT_EQ(error, "This host thread does not own the current worker incarnation.");
}

}  // namespace
}  // namespace orvo::ee
