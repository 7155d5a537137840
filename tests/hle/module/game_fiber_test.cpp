/*
 * Runs the game fiber from the host side: Prepare sets it up for an entry, Resume runs it until it
 * yields, stops, traps or returns, and the reason, value and boundary are then read from the one
 * shared state behind Get(). That state outlives a test, so the fixture resets it before and
 * after. A finished fiber cannot be resumed; it has to be reset and prepared again, as the trap
 * test does for each code.
 */
#include "hle/module/game_fiber.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "hle/module/guest_memory.h"
#include "hle/module/run.h"

namespace {

// The game fiber's tests run host functions as the module's entry.
int g_entry_runs = 0;
// Counts the passes of YieldingEntry, which shows how far the fiber got between two resumes.
int g_steps = 0;

void ReturningEntry(GameModule*, uint32_t) { ++g_entry_runs; }

// Yields three times and then returns, so the fourth resume reports a returned entry.
void YieldingEntry(GameModule*, uint32_t) {
  ++g_entry_runs;
  for (int i = 0; i < 3; ++i) {
    ++g_steps;
    qr::game::Yield(qr::game::kSaveState, i, 100 + uint64_t(i));
  }
}

// The entry argument doubles as the exit status.
void ExitingEntry(GameModule*, uint32_t status) {
  qr::RequestExit(int(status));
  std::abort();  // a stopped fiber is never resumed
}

void TrappingEntry(GameModule*, uint32_t code) {
  ++g_entry_runs;
  qr_trap(code);
}

// The permissions of the mapping that begins at `address` in /proc/self/maps ("" when none begins there).
std::string MappingAt(uintptr_t address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long start = 0, end = 0;
    char perms[8] = {};
    // The width 7 leaves room for the NUL in perms. An address in the middle of a mapping does not
    // match, only its first byte does.
    if (std::sscanf(line.c_str(), "%lx-%lx %7s", &start, &end, perms) == 3 && start == address) return perms;
  }
  return "";
}

class GameFiberTest : public testing::Test {
 protected:
  void SetUp() override {
    qr::game::ResetForTesting();
    g_entry_runs = g_steps = 0;
  }
  void TearDown() override { qr::game::ResetForTesting(); }
  // A failed ASSERT leaves only this helper, not the test that called it. The module is a fixture
  // member because its address is handed to Prepare and the entry runs later, in Resume.
  void Start(void (*entry)(GameModule*, uint32_t), uint32_t argument = 0, bool test_trap = false) {
    module_.entry = entry;
    module_.entry_argument = argument;
    std::string error;
    ASSERT_TRUE(qr::game::Prepare(&module_, test_trap, &error)) << error;
  }
  GameModule module_;
};

TEST_F(GameFiberTest, StackIsMappedOnceWithAGuard) {
  Start(ReturningEntry);
  qr::game::GameFiber& f = qr::game::Get();
  ASSERT_NE(f.stack_base, nullptr);
  EXPECT_EQ(f.stack_size, 33554432u);
  // The wanted address may be taken, so it is checked only when the fiber reports that it got it.
  if (f.at_wanted_address) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f.stack_base), qr::game::kStackAddress);
  }
  void* base = f.stack_base;
  Start(ReturningEntry);
  EXPECT_EQ(f.stack_base, base);  // reused as it is
  // The 64 KiB below the stack are mapped without access.
  const uintptr_t guard = reinterpret_cast<uintptr_t>(base) - qr::kFiberGuard;
  // Different permissions keep the guard and the stack as separate entries in the maps file, so
  // each must begin exactly at its own address.
  EXPECT_EQ(MappingAt(guard), "---p") << std::hex << guard;
  EXPECT_EQ(MappingAt(reinterpret_cast<uintptr_t>(base)), "rw-p");
}

TEST_F(GameFiberTest, ModuleWithoutEntryIsRefused) {
  GameModule none;
  std::string error;
  EXPECT_FALSE(qr::game::Prepare(&none, false, &error));
  EXPECT_EQ(error, "the game module has no entry");
  // A null module is refused too, and the error pointer may be null.
  EXPECT_FALSE(qr::game::Prepare(nullptr, false, nullptr));
}

TEST_F(GameFiberTest, EntryReturnedIsReasonFour) {
  Start(ReturningEntry);
  EXPECT_EQ(qr::game::Resume(), qr::game::kEntryReturned);
  EXPECT_EQ(qr::game::Get().value, 0);
  EXPECT_EQ(g_entry_runs, 1);
  EXPECT_TRUE(qr::game::Get().started);
  // Control is back on the host, so in_game is clear while started stays set.
  EXPECT_FALSE(qr::game::Get().in_game);
}

TEST_F(GameFiberTest, YieldsCarryReasonValueAndBoundaryAndResumeContinues) {
  Start(YieldingEntry);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(qr::game::Resume(), qr::game::kSaveState);
    EXPECT_EQ(qr::game::Get().value, i);
    EXPECT_EQ(qr::game::Get().boundary, 100u + uint64_t(i));
    // The step is counted before the yield, so yield number i is seen with i + 1 steps.
    EXPECT_EQ(g_steps, i + 1);
  }
  EXPECT_EQ(qr::game::Resume(), qr::game::kEntryReturned);
}

TEST_F(GameFiberTest, TestTrapStopsBeforeTheEntry) {
  Start(ReturningEntry, 0, true);
  EXPECT_EQ(qr::game::Resume(), qr::game::kTrap);
  EXPECT_EQ(qr::game::Get().value, 1);
  EXPECT_STREQ(qr_trap_name(uint32_t(qr::game::Get().value)), "Out-of-bounds access in linear memory or a table");
  // The trap comes before the entry is called, so its counter must not move.
  EXPECT_EQ(g_entry_runs, 0);
  EXPECT_TRUE(qr_run_armed);
}

TEST_F(GameFiberTest, TrapsLandWithTheirCode) {
  for (uint32_t code : {2u, 6u, 10u}) {
    // The previous pass left a fiber that ended in a trap, so each code gets a new one.
    qr::game::ResetForTesting();
    Start(TrappingEntry, code);
    EXPECT_EQ(qr::game::Resume(), qr::game::kTrap);
    EXPECT_EQ(qr::game::Get().value, int(code));
    // The landing is used up by the trap. This is separate from qr_run_armed, which the test above
    // finds still set after one.
    EXPECT_FALSE(qr::run::LandingArmed());
  }
}

TEST_F(GameFiberTest, RequestExitOnTheFiberStopsWithTheStatus) {
  // Preset to -1, so the 3 read below must come from the request.
  qr::SetExitStatus(-1);
  Start(ExitingEntry, 3);
  EXPECT_EQ(qr::game::Resume(), qr::game::kStop);
  EXPECT_EQ(qr::game::Get().value, 3);
  EXPECT_EQ(qr::ExitStatus(), 3);
}

TEST(GameFiberDeathTest, RequestExitOffTheFiberExitsTheProcess) {
  EXPECT_EXIT(qr::RequestExit(4), testing::ExitedWithCode(4), "");
}

TEST_F(GameFiberTest, ExitFromGameOnTheHostDoesNothing) {
  Start(YieldingEntry);
  EXPECT_EQ(qr::game::Resume(), qr::game::kSaveState);
  // The fiber is suspended and the host is running, so the 9 must not replace the value of the
  // last yield.
  qr::game::ExitFromGame(9);
  EXPECT_EQ(qr::game::Get().reason, qr::game::kSaveState);
  EXPECT_EQ(qr::game::Get().value, 0);
}

TEST_F(GameFiberTest, HoldForLoadHoldsOnceBeforeTheFirstResume) {
  Start(ReturningEntry);
  // Runs the fiber up to a hook ahead of the entry and stops it there. The hook is cleared by
  // then, and a second call is refused.
  EXPECT_TRUE(qr::game::HoldForLoad());
  EXPECT_EQ(qr::game::Get().reason, qr::game::kHeldInEntry);
  EXPECT_EQ(g_entry_runs, 0);
  EXPECT_EQ(qr_run_hold, nullptr);
  EXPECT_FALSE(qr::game::HoldForLoad());
  // The next resume continues inside the hook and runs the entry.
  EXPECT_EQ(qr::game::Resume(), qr::game::kEntryReturned);
  EXPECT_EQ(g_entry_runs, 1);
  EXPECT_FALSE(qr::game::HoldForLoad());
}

TEST_F(GameFiberTest, HoldForLoadAfterResumeChangesNothing) {
  Start(YieldingEntry);
  EXPECT_EQ(qr::game::Resume(), qr::game::kSaveState);
  EXPECT_FALSE(qr::game::HoldForLoad());
  EXPECT_EQ(qr::game::Get().reason, qr::game::kSaveState);
}

TEST_F(GameFiberTest, EachSideKeepsItsRoundingMode) {
  // Static, because the lambda must convert to a plain function pointer and so cannot capture.
  static int fiber_mode = -1;
  Start([](GameModule*, uint32_t) {
    fiber_mode = std::fegetround();
    std::fesetround(FE_UPWARD);
    qr::game::Yield(qr::game::kSaveState, 0, 0);
    fiber_mode = std::fegetround();
  });
  const int host = std::fegetround();
  // Set before the first resume, so that an inherited mode can be told from the default one.
  std::fesetround(FE_TOWARDZERO);
  EXPECT_EQ(qr::game::Resume(), qr::game::kSaveState);
  EXPECT_EQ(fiber_mode, FE_TOWARDZERO);  // a fresh fiber takes the host's mode
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  // A third mode, different from the fiber's upward one, shows on the next resume that neither
  // side's mode leaks into the other.
  std::fesetround(FE_DOWNWARD);
  EXPECT_EQ(qr::game::Resume(), qr::game::kEntryReturned);
  EXPECT_EQ(fiber_mode, FE_UPWARD);
  EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
  // Puts the caller's rounding mode back, as it would otherwise stay in force for later tests.
  std::fesetround(host);
}

TEST_F(GameFiberTest, ResumingAFinishedFiberIsFatal) {
  Start(ReturningEntry);
  EXPECT_EQ(qr::game::Resume(), qr::game::kEntryReturned);
  EXPECT_DEATH(qr::game::Resume(), "\\[quillrun\\] fatal: a finished game fiber was resumed");
}

// In a child: leaves too little address space for the stack, then prepares the fiber.
void PrepareWithoutAddressSpace() {
  // Forgets a stack that an earlier test may have mapped, since Prepare would reuse it and never
  // reach the failure.
  qr::game::Get().stack_base = nullptr;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (f == nullptr || std::fscanf(f, "%lu", &pages) != 1) std::exit(9);
  std::fclose(f);
  // The first field of statm is the process's total size in pages. Allowing 8 MiB beyond it leaves
  // less than the 32 MiB the stack needs.
  const rlim_t room = pages * 4096 + (8u << 20);
  rlimit limit{room, room};
  setrlimit(RLIMIT_AS, &limit);
  GameModule module;
  module.entry = ReturningEntry;
  std::string error;
  bool ok = qr::game::Prepare(&module, false, &error);
  // The death test matches its pattern against stderr, so the error is printed there.
  std::fprintf(stderr, "%s\n", error.c_str());
  // Status 5 means that Prepare failed and left no stack base behind; 1 means that either part did
  // not hold, and 9 above that the size could not be read.
  std::exit(!ok && qr::game::Get().stack_base == nullptr ? 5 : 1);
}

TEST(GameFiberDeathTest, UnmappableStackIsReported) {
  EXPECT_EXIT(PrepareWithoutAddressSpace(), testing::ExitedWithCode(5), "cannot map the game stack");
}

}  // namespace
