/*
 * Checks event flags: bit patterns that guest threads wait on until some or all of the wanted bits
 * are on. A typical test starts waiters as guest threads, polls the flag's wait count until they
 * are blocked, sets bits from the host and then looks for the waiters' lines in a shared log.
 * Setting before the count is reached would test a thread that never had to wait. The host takes
 * the run token for a set that should act at once; without it the set is queued.
 */
#include "engine/ee/kernel/event_flags.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/engine/ee/kernel/guest_threads_kit.h"

namespace orvo::ee {
namespace {

using kernel_test::GuestThreads;
using kernel_test::WaitUntil;

class Flags : public GuestThreads {
 protected:
  static EventFlags& flags() { return EventFlags::Instance(); }
  // In these tests attr 0 gives a flag for a single waiter, 2 allows several, released by arrival,
  // and 3 allows several, released by priority.
  static int32_t Make(uint32_t attr, uint32_t pattern) { return flags().Create(EventFlagParam{attr, 0, pattern}); }
  static uint32_t PatternOf(int32_t id) {
    // The id must exist, since the result is used without a null check. The flag's mutex guards
    // the pattern and the wait count, which guest threads change meanwhile.
    EventFlags::Ref flag = flags().Lookup(id);
    std::lock_guard<std::mutex> lock(flag->mutex);
    return flag->pattern;
  }
  static int32_t Waiting(int32_t id) {
    EventFlags::Ref flag = flags().Lookup(id);
    std::lock_guard<std::mutex> lock(flag->mutex);
    return flag->wait_count;
  }
  bool WaitersAre(int32_t id, int32_t count) {
    return WaitUntil([&] { return Waiting(id) == count; });
  }
  // A guest thread that waits and notes "<name> <result> <pattern seen>".
  int32_t Waiter(uint32_t entry, int32_t priority, int32_t id, uint32_t bits, uint32_t mode,
                 const std::string& name) {
    return Run(entry, priority, [this, id, bits, mode, name](int32_t, EmotionEngineState&) {
      // The start value 0xDEAD, 57005 in the log, shows whether Wait stored a pattern.
      uint32_t seen = 0xDEAD;
      const int32_t result = EventFlags::Instance().Wait(id, bits, mode, &seen);
      log_.Add(name + " " + std::to_string(result) + " " + std::to_string(seen));
    });
  }
  static void Set(int32_t id, uint32_t bits) {
    EeRunToken::HostGate gate;
    EXPECT_EQ(flags().Set(id, bits), 0);
  }
};

TEST_F(Flags, ConditionsAndReleases) {
  // Mode bit 0x01 asks for any of the bits, and without it all are needed. On release 0x10 clears
  // the bits waited for, 0b0111 becoming 0b0100, while 0x20 clears the whole pattern and prevails
  // when both are given.
  const struct {
    uint32_t pattern, bits, mode;
    bool satisfied;
    uint32_t after;
  } cases[] = {
      {0b0110, 0b0011, 0x00, false, 0b0110}, {0b0111, 0b0011, 0x00, true, 0b0111},
      {0b0110, 0b0011, 0x01, true, 0b0110},  {0b1000, 0b0011, 0x01, false, 0b1000},
      {0b0111, 0b0011, 0x10, true, 0b0100},  {0b0111, 0b0011, 0x20, true, 0},
      {0b0111, 0b0011, 0x30, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " " << c.bits << " " << c.mode);
    EXPECT_EQ(EventFlags::Satisfied(c.pattern, c.bits, c.mode), c.satisfied);
    EXPECT_EQ(EventFlags::AfterRelease(c.pattern, c.bits, c.mode), c.after);
  }
}

TEST_F(Flags, AllBitsWaiterIsReleasedOnlyWhenEveryBitIsOn) {
  // Bit 1 is on from the start, so the waiter lacks only bit 0. It reports the pattern as it was
  // before its own clearing.
  const int32_t id = Make(0, 0b0110);
  Waiter(0x20000, 10, id, 0b0011, 0x10, "waiter");
  ASSERT_TRUE(WaitersAre(id, 1));
  Set(id, 0b0001);
  ASSERT_TRUE(log_.WaitFor("waiter 0 7"));  // saw 0b0111
  EXPECT_EQ(PatternOf(id), 0b0100u);       // its bits cleared
  EXPECT_EQ(Waiting(id), 0);
}

TEST_F(Flags, AWaiterThatClearsEverythingKeepsTheNextWaiting) {
  const int32_t id = Make(2, 0);
  // Mode 0x21 clears the whole pattern as this waiter leaves, so the second one, checked after it
  // in the same set, finds 0 and stays blocked until bit 0 is set again.
  Waiter(0x21000, 10, id, 1, 0x20 | 0x01, "first");
  ASSERT_TRUE(WaitersAre(id, 1));
  Waiter(0x21100, 10, id, 1, 0x01, "second");
  ASSERT_TRUE(WaitersAre(id, 2));
  Set(id, 1);
  ASSERT_TRUE(log_.WaitFor("first 0 1"));
  EXPECT_EQ(Waiting(id), 1);
  EXPECT_FALSE(log_.WaitFor("second 0 1", 50));
  Set(id, 1);
  ASSERT_TRUE(log_.WaitFor("second 0 1"));
}

TEST_F(Flags, ReleaseOrderByPriorityOrArrival) {
  const struct {
    uint32_t attr;
    int32_t first_priority;
    int32_t second_priority;
    const char* released;
  } cases[] = {
      {3, 20, 10, "second"},  // by priority, though it came later
      {3, 10, 10, "first"},   // equal priorities by arrival
      {2, 20, 10, "first"},   // by arrival
  };
  // Each case uses new entry addresses and an empty log, because the checks below count log lines.
  uint32_t entry = 0x22000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.released);
    const int32_t id = Make(c.attr, 0);
    // Both wait for bit 0 and clear it: only the first in release order gets it.
    Waiter(entry, c.first_priority, id, 1, 0x10, "first");
    ASSERT_TRUE(WaitersAre(id, 1));
    Waiter(entry + 0x100, c.second_priority, id, 1, 0x10, "second");
    ASSERT_TRUE(WaitersAre(id, 2));
    Set(id, 1);
    ASSERT_TRUE(WaitUntil([&] { return log_.Size() == 1; }));
    EXPECT_EQ(log_.Entries()[0], std::string(c.released) + " 0 1");
    // The first release cleared bit 0 again, so the other waiter needs a set of its own. It must
    // finish before the log is cleared, or its line would count for the next case.
    Set(id, 1);
    ASSERT_TRUE(WaitUntil([&] { return log_.Size() == 2; }));
    log_.Clear();
    entry += 0x1000;
  }
}

TEST_F(Flags, ASecondWaiterOnASingleWaiterFlagIsRefused) {
  const int32_t id = Make(0, 0);
  Waiter(0x23000, 10, id, 1, 0, "first");
  ASSERT_TRUE(WaitersAre(id, 1));
  Run(0x23100, 10, [this, id](int32_t, EmotionEngineState&) {
    uint32_t seen = 0;
    log_.Add("wait " + std::to_string(EventFlags::Instance().Wait(id, 1, 0, &seen)));
    // Bit 0 is off, which alone would give -421; -422 shows that the check for a waiter comes
    // before the condition.
    log_.Add("poll " + std::to_string(EventFlags::Instance().Poll(id, 1, 0, &seen)));
  });
  ASSERT_TRUE(log_.WaitFor("poll -422"));
  EXPECT_TRUE(log_.Has("wait -422"));
  Set(id, 1);
  ASSERT_TRUE(log_.WaitFor("first 0 1"));
}

TEST_F(Flags, ArgumentErrorsComeBeforeTheLookup) {
  EeRunToken::HostGate gate;
  const int32_t id = Make(0, 0b1010);
  uint32_t out = 0xDEAD;
  // The calls run in order while this array is built; the loop only compares their results. A flag
  // id that does not exist makes the order visible: a bad mode or empty bits is reported instead
  // of -409.
  const struct {
    const char* label;
    int32_t result;
    int32_t expected;
  } cases[] = {
      {"wait mode 0x02, no such flag", flags().Wait(99, 1, 0x02, &out), -405},
      {"poll mode 0x02, no such flag", flags().Poll(99, 1, 0x02, &out), -405},
      {"wait bits 0, no such flag", flags().Wait(99, 0, 0, &out), -423},
      {"poll bits 0", flags().Poll(id, 0, 0, &out), -423},
      {"wait no such flag", flags().Wait(99, 1, 0, &out), -409},
      {"set no such flag", flags().Set(99, 1), -409},
      {"clear no such flag", flags().Clear(99, 1), -409},
      {"delete no such flag", flags().Delete(99), -409},
      {"poll not met", flags().Poll(id, 0b0101, 0x01, &out), -421},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.result, c.expected);
  }
  // None of the failed calls may have written the pattern.
  EXPECT_EQ(out, 0xDEADu);
  // Any of the bits is enough and bit 1 is on, so the poll stores 0b1010 and then clears bit 1,
  // leaving 0b1000.
  EXPECT_EQ(flags().Poll(id, 0b0010, 0x11, &out), 0);
  EXPECT_EQ(out, 0b1010u);
  EXPECT_EQ(PatternOf(id), 0b1000u);
  EXPECT_EQ(flags().Clear(id, 0b1100), 0);  // the bits given are kept
  EXPECT_EQ(PatternOf(id), 0b1000u);
  EXPECT_EQ(flags().Clear(id, 0), 0);
  EXPECT_EQ(PatternOf(id), 0u);
}

TEST_F(Flags, ASetOfNoBitsWakesNobody) {
  const int32_t id = Make(0, 0);
  Waiter(0x24000, 10, id, 1, 0, "waiter");
  ASSERT_TRUE(WaitersAre(id, 1));
  Set(id, 0);
  EXPECT_FALSE(log_.WaitFor("waiter 0 1", 50));
  EXPECT_EQ(Waiting(id), 1);
  // From a host thread without the token the set is queued; the next holder releases the waiter.
  EXPECT_EQ(flags().Set(id, 1), 0);
  ASSERT_TRUE(log_.WaitFor("waiter 0 1"));
}

TEST_F(Flags, DeleteAndReleaseWaitEndWaits) {
  const int32_t deleted = Make(2, 0);
  const int32_t other = Make(2, 0);
  Waiter(0x25000, 10, deleted, 1, 0, "on deleted");
  const int32_t released = Waiter(0x25100, 10, other, 1, 0, "released");
  ASSERT_TRUE(WaitersAre(deleted, 1));
  ASSERT_TRUE(WaitersAre(other, 1));
  {
    // The token is held for both calls and given back at the closing brace, before the test waits
    // for the guest threads to go on.
    EeRunToken::HostGate gate;
    EXPECT_EQ(flags().Delete(deleted), 0);
    EXPECT_EQ(threads().ReleaseWaitThread(released), 0);
  }
  ASSERT_TRUE(log_.WaitFor("on deleted -425 57005"));  // nothing written on failure
  ASSERT_TRUE(log_.WaitFor("released -418 57005"));
  // A wait ended from outside must also take its thread off the flag's count.
  EXPECT_EQ(Waiting(other), 0);
}

TEST_F(Flags, IdsStopAtTheLargestSignedValue) {
  EXPECT_TRUE(flags().SnapshotTable().empty());
  auto flag = [] { return std::make_shared<EventFlagInfo>(); };
  flags().InstallTable({{3, flag()}, {7, flag()}});
  // The next id follows the highest one in the table; the gap between 3 and 7 is not filled.
  EXPECT_EQ(Make(0, 0), 8);
  flags().InstallTable({{std::numeric_limits<int32_t>::max() - 1, flag()}});
  EXPECT_EQ(Make(0, 0), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(Make(0, 0), -1);
  // Installing a table replaces the old one, so just the installed flag and the one created after
  // it remain. The refused create adds nothing.
  EXPECT_EQ(flags().SnapshotTable().size(), 2u);
}

TEST_F(Flags, StoppingEverythingEndsWaitsOnFlags) {
  const int32_t id = Make(0, 0);
  Waiter(0x26000, 10, id, 1, 0, "waiter");
  ASSERT_TRUE(WaitersAre(id, 1));
  // Nothing sets the flag, so the join can succeed only if stopping the threads also wakes the one
  // blocked on it.
  threads().TerminateAll();
  std::string stuck;
  EXPECT_EQ(threads().JoinAll(kernel_test::kWaitMs, &stuck), 0) << stuck;
}

}  // namespace
}  // namespace orvo::ee
