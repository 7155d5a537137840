/*
 * Checks the host functions that serve the guest's library calls, fetching most of them by library
 * and name from the binding manifest and calling a few directly. A call receives its arguments in
 * an emulated register state, and the test then compares the result register, the program counter
 * or guest RAM with fixed expectations. Calls that cannot finish run under ParkOn, which hands
 * back the reason and address of the stop. The manifest, boot settings, timer and clocks are
 * shared by the whole process, so the fixture resets them around its tests.
 */
#include "engine/ee/kernel/kernl_bindings.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/ee/emu_domain.h"
#include "engine/ee/kernel/boot_env.h"
#include "engine/ee/kernel/kernl_boot.h"
#include "engine/ee/kernel/kernl_timer.h"
#include "engine/ee/kernel/sdk_binding_manifest.h"
#include "engine/ee/kernel/thread_manager.h"
#include "tests/engine/ee/kernel/guest_threads_kit.h"
#include "tests/engine/ee/kernel/kernel_test_kit.h"

namespace orvo::ee {
namespace {

using S = EmotionEngineState;
using M = SdkBindingManifest;
// Preset in v0 before a call, so a function that writes no result, or only half of the 64-bit
// register, shows up in the comparison.
constexpr uint64_t kUntouched = 0xDEADBEEFCAFEF00Dull;

class KernelBindings : public ::testing::Test {
 protected:
  // The reset comes before RegisterBuiltins so that the lookups see the built-in rows alone, not
  // rows left by an earlier test.
  void SetUp() override {
    M::Instance().ResetForTest();
    M::Instance().RegisterBuiltins();
    BootEnv::Instance().Configure(BootParams{});
    KernlTimer::ResetForTest();
    KernlSbrk::ResetForTest();
    SetLibscfClocks(nullptr);
  }
  void TearDown() override {
    M::Instance().ResetForTest();
    BootEnv::Instance().Configure(BootParams{});
    KernlTimer::ResetForTest();
    SetLibscfClocks(nullptr);
  }

  // The host function the built-in list binds to the function.
  static M::HostFn Fn(const char* library, const char* name) {
    const M::EngineRow* row = M::Instance().Find(library, name);
    EXPECT_NE(row, nullptr) << name;
    // EXPECT_NE records the failure but does not return, so the null row has to be caught here
    // before it is dereferenced.
    if (row == nullptr) return nullptr;
    EXPECT_EQ(row->kind, M::kBuiltin) << name;
    EXPECT_EQ(row->library, library) << name;
    return row->host_fn;
  }
  // Calls it with a0 and v0 preset; the registers after.
  static S Call(const char* library, const char* name, uint32_t a0 = 0, S state = S{}) {
    // The state is a copy, and a0 and v0 are overwritten whatever the caller put there. Other
    // registers, such as sp or the status register, pass through to the function.
    state.SetLo64(S::kA0, a0);
    state.SetLo64(S::kV0, kUntouched);
    // With no function bound, v0 stays at kUntouched and the caller's own check fails as well,
    // instead of the test crashing.
    if (M::HostFn fn = Fn(library, name)) fn(state);
    return state;
  }

  kernel_test::BoundMemory memory_;
};

TEST_F(KernelBindings, SetUpFunctionsWithNothingToDoGiveTheirFixedResults) {
  struct Case {
    const char* library;
    const char* name;
    int64_t v0;
  };
  const Case cases[] = {
      {"libkernl.a", "InitTLB", 0},          {"libkernl.a", "InitTLB32MB", 0},
      {"libkernl.a", "InitTLBFunctions", 0}, {"libkernl.a", "InitThread", 0},
      {"libkernl.a", "InitAlarm", 0},        {"libkernl.a", "_InitSys", 0},
      {"libkernl.a", "InitSystemCallTableAddress", 0}, {"libkernl.a", "supplement_crt0", 0},
      {"libkernl.a", "_sceIDC", 0},          {"libkernl.a", "sceSifInitRebootNotify", 0},
      {"libkernl.a", "sceSifRebootIop", 1},  {"libkernl.a", "sceSifSyncIop", 1},
      {"libkernl.a", "InitTimer", 0},        {"libkernl.a", "StartTimerSystemTime", 0},
      {"libkernl.a", "sceFsInit", 0},        {"libkernl.a", "sceFsReset", 0},
      {"libkernl.a", "_sceFsWaitS", 0},      {"libkernl.a", "_sceFsSemInit", 0},
      {"libkernl.a", "_sceFsIobSemaMK", 0},  {"libkernl.a", "sceFsSifCallRpc", 0},
      {"libscf.a", "IsT10K", 0},             {"libscf.a", "GetRomName", 0},
      {"libscf.a", "AdjustTime", 0},         {"libscf.a", "sceScfGetSummerTime", 0},
      {"libscf.a", "sceScfGetTimeZone", 0},  {"libdev.a", "sceDevVif0Reset", 0},
      {"libdev.a", "sceDevVif1Reset", 0},    {"libdev.a", "sceDevVu0Reset", 0},
      {"libdev.a", "sceDevVu1Reset", 0},
  };
  // The argument 5 differs from both fixed results, so a function that merely echoed a0 would
  // fail. All 64 bits are compared, so the upper half of kUntouched must be gone too.
  for (const Case& c : cases) EXPECT_EQ(int64_t(Call(c.library, c.name, 5).Lo64(S::kV0)), c.v0) << c.name;
}

// Only bit 0 of the status register may change: 0x70000011 becomes 0x70000010 and later returns.
// The result is that bit as it was before the call, so the second DIntr gives 0, and so does the
// EIntr that turns it back on.
TEST_F(KernelBindings, InterruptEnableAndDisableReportTheOldState) {
  S state;
  state.cop0[S::kStatus] = 0x70000011;
  state = Call("libkernl.a", "DIntr", 0, state);
  EXPECT_EQ(state.Lo64(S::kV0), 1u);
  EXPECT_EQ(state.cop0[S::kStatus], 0x70000010u);
  state = Call("libkernl.a", "DIntr", 0, state);
  EXPECT_EQ(state.Lo64(S::kV0), 0u);
  state = Call("libkernl.a", "EIntr", 0, state);
  EXPECT_EQ(state.Lo64(S::kV0), 0u);
  EXPECT_EQ(state.cop0[S::kStatus], 0x70000011u);
}

TEST_F(KernelBindings, StartThreadGoesThroughTheSystemCall) {
  S state;
  state.SetLow(S::kSp, 0x01F00000);
  // The direct call supplies the expected error code. Comparing it as int64_t means the binding
  // must sign-extend the negative 32-bit code over the whole of v0.
  const int32_t direct = ThreadManager::Instance().StartThread(200, 0, 0x01F00000, 0);
  EXPECT_LT(direct, 0);
  EXPECT_EQ(int64_t(Call("libkernl.a", "StartThread", 200, state).Lo64(S::kV0)), direct);
}

TEST_F(KernelBindings, FunctionsThatNeedTheIoProcessorParkNamingWhatIsMissing) {
  struct Case {
    const char* name;
    const char* reason;
    bool at_ra;  // the stop is at the caller's return address, else at pc
    const char* detail;
  };
  const Case cases[] = {
      {"sceOpen", "iop_dependent", false, "libkernl.a sceOpen"},
      {"sceClose", "iop_dependent", false, "libkernl.a sceClose"},
      {"write", "iop_dependent", false, "libkernl.a write"},
      {"get_iob", "iop_dependent", false, "libkernl.a get_iob"},
      {"sceSifCallRpc", "sif_rpc_absent", true, nullptr},
      {"SetNextComp", "sif_rpc_absent", true, nullptr},
  };
  for (const Case& c : cases) {
    const M::HostFn fn = Fn("libkernl.a", c.name);
    ASSERT_NE(fn, nullptr);
    const kernel_test::Parked parked = kernel_test::ParkOn([fn] {
      S state;
      // pc and ra get different values so that the reported address tells which of the two the
      // stop was taken from.
      state.pc = 0x00110000;
      state.SetLow(S::kRa, 0x00120000);
      fn(state);
    });
    EXPECT_TRUE(parked.parked) << c.name;
    EXPECT_EQ(parked.reason, c.reason) << c.name;
    EXPECT_EQ(parked.pc, c.at_ra ? 0x00120000u : 0x00110000u) << c.name;
    EXPECT_EQ(parked.has_detail, c.detail != nullptr) << c.name;
    if (c.detail != nullptr) {
      EXPECT_EQ(parked.detail, c.detail) << c.name;
    }
  }
  // Called directly with a bare state there is no bound name to report, so the stop carries the
  // same reason but no detail.
  const kernel_test::Parked parked = kernel_test::ParkOn([] {
    S state;
    state.pc = 0x00130000;
    KernlFileIo::ParkIopDependent(state);
  });
  EXPECT_EQ(parked.reason, "iop_dependent");
  EXPECT_EQ(parked.pc, 0x00130000u);
  EXPECT_FALSE(parked.has_detail);
}

// The break lives in a word of guest RAM whose address comes from the boot parameters. A
// successful call returns the old break and stores the new one; a refused call returns -1 and
// leaves the word alone.
TEST_F(KernelBindings, SbrkMovesTheGuestsBreakWithinRam) {
  BootParams params;
  params.break_word_address = 0x00300000;
  BootEnv::Instance().Configure(params);
  struct Case {
    uint32_t before;
    uint32_t asked;
    int64_t v0;
    uint32_t after;
  };
  // Requests are rounded up to 16 bytes, so asking for 1 moves 0x400000 to 0x400010. In the carry
  // case 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and look like a valid address, so the sum
  // must not be judged after wrapping.
  const Case cases[] = {
      {0x400000, 1, 0x400000, 0x400010},
      {0x400010, 0, 0x400010, 0x400010},
      {0x400010, 16, 0x400010, 0x400020},
      {0x1FFFFF0, 16, 0x1FFFFF0, 0x2000000},  // ends exactly at the end of RAM
      {0x1FFFFF0, 17, -1, 0x1FFFFF0},
      {0xFFFFFFF0, 0x20, -1, 0xFFFFFFF0},  // carries out of 32 bits
      {0x80000000, 0, -1, 0x80000000},     // a break already past RAM
  };
  for (const Case& c : cases) {
    memory_.SetWord(0x00300000, c.before);
    EXPECT_EQ(int64_t(Call("libkernl.a", "sbrk", c.asked).Lo64(S::kV0)), c.v0) << std::hex << c.before << "+" << c.asked;
    EXPECT_EQ(memory_.Word(0x00300000), c.after) << std::hex << c.before << "+" << c.asked;
  }
  // Refused requests are counted too: three of these seven calls return -1.
  EXPECT_EQ(KernlSbrk::Calls(), std::size(cases));
  // The default parameters give no break word, so Sbrk has nothing to move and parks at the
  // caller's return address.
  BootEnv::Instance().Configure(BootParams{});
  const kernel_test::Parked parked = kernel_test::ParkOn([] {
    S state;
    state.SetLo64(S::kA0, 16);
    state.SetLow(S::kRa, 0x00140000);
    KernlSbrk::Sbrk(state);
  });
  EXPECT_EQ(parked.reason, "sbrk_no_break_word");
  EXPECT_EQ(parked.pc, 0x00140000u);
}

TEST(KernelTimer, TargetTicksHoldsTheProductWithin32Bits) {
  struct Case {
    float x;
    uint32_t rate;
    uint32_t ticks;
  };
  // The product is truncated, so 0.5 * 3 = 1.5 gives 1. Negative products and NaN give 0, and
  // large ones saturate. 4294967040 is the largest float below 2^32 and already gives all ones.
  // 2147483648 would not fit a signed 32-bit conversion.
  const Case cases[] = {
      {0.5f, 3, 1},
      {-1.0f, 10, 0},
      {1.0e10f, 1, 0xFFFFFFFF},
      {std::numeric_limits<float>::quiet_NaN(), 5, 0},
      {4294967040.0f, 1, 0xFFFFFFFF},
      {2147483648.0f, 1, 0x80000000},
      {2.5f, 100, 250},
      {0.999f, 1, 0},
      {1.0f, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KernlTimer::TargetTicks(c.x, c.rate), c.ticks) << c.x << " " << c.rate;
}

TEST_F(KernelBindings, TheTimedWaitWaitsOnTheClockUntilItsDeadline) {
  // The timer keeps the two callbacks until it is reset in TearDown, after this test's locals are
  // gone, so they share ownership of the clock value and the list.
  auto now = std::make_shared<uint64_t>(1000);
  auto waits = std::make_shared<std::vector<uint64_t>>();
  KernlTimer::SetClock([now] { return *now; },
                       [now, waits](uint64_t deadline) {
                         waits->push_back(deadline);
                         *now += 100;  // the clock moves in steps
                       });
  EXPECT_TRUE(KernlTimer::HasClock());
  // 2.5 times a rate of 100 is 250 ticks, and from a start of 1000 the deadline is 1250. The clock
  // then reads 1100, 1200 and 1300, which takes three waits, each given the same deadline.
  memory_.SetWord(0x4070, 100);  // the rate, in the structure a0 points at
  S state;
  state.fpr[12] = 2.5f;
  state.SetLo64(S::kA0, 0x4000);
  state.SetLo64(S::kV0, kUntouched);
  KernlTimer::TimerWaitMicroseconds(state);
  // Only the low word of v0 is written; the upper half keeps its preset value.
  EXPECT_EQ(state.Lo64(S::kV0), 0xDEADBEEF00000001ull);
  EXPECT_EQ(KernlTimer::LastDeadline(), 1250u);
  EXPECT_EQ(*waits, (std::vector<uint64_t>{1250, 1250, 1250}));
  EXPECT_EQ(*now, 1300u);
  state.fpr[12] = 0.0f;  // nothing to wait for
  KernlTimer::TimerWaitMicroseconds(state);
  EXPECT_EQ(waits->size(), 3u);
}

TEST_F(KernelBindings, ATimedWaitWithoutAClockOrAWaitParks) {
  struct Case {
    bool clock;
    const char* reason;
  };
  for (const Case& c : {Case{false, "tick_clock_absent"}, Case{true, "tick_clock_stalled"}}) {
    // The reset removes the clock, which the first case relies on to find none.
    KernlTimer::ResetForTest();
    // This clock reads 5 forever and has no wait function. One unit at rate 10 puts the deadline
    // at 15, which can never arrive, so the wait must park rather than spin.
    if (c.clock) KernlTimer::SetClock([] { return uint64_t(5); }, nullptr);
    memory_.SetWord(0x4070, 10);
    const kernel_test::Parked parked = kernel_test::ParkOn([] {
      S state;
      state.pc = 0x00150000;
      state.fpr[12] = 1.0f;
      state.SetLo64(S::kA0, 0x4000);
      KernlTimer::TimerWaitMicroseconds(state);
    });
    EXPECT_EQ(parked.reason, c.reason);
    EXPECT_EQ(parked.pc, 0x00150000u);
  }
}

TEST_F(KernelBindings, BcdConversionOfTheLowTwoDigits) {
  struct Case {
    const char* name;
    uint32_t a0;
    uint64_t v0;
  };
  // tobcd takes the argument modulo 100 as unsigned: 0xFFFFFFFF is 4294967295, which leaves 95.
  // frombcd reads just the low byte and does not reject digits above 9, so 0x1A is 1 * 10 + 10 =
  // 20.
  const Case cases[] = {
      {"tobcd", 1999, 0x99}, {"tobcd", 7, 0x07}, {"tobcd", 42, 0x42}, {"tobcd", 0xFFFFFFFF, 0x95},
      {"frombcd", 0x45, 45}, {"frombcd", 0x1A, 20}, {"frombcd", 0x199, 99},
  };
  for (const Case& c : cases) EXPECT_EQ(Call("libscf.a", c.name, c.a0).Lo64(S::kV0), c.v0) << c.name << " " << c.a0;
}

TEST_F(KernelBindings, LocalTimeComesFromTheRealTimeClockOrTheFixedInstant) {
  auto bytes = [&] {
    std::vector<int> out;
    for (uint32_t i = 0; i < 7; ++i) out.push_back(memory_.Ram(0x5000)[i]);
    return out;
  };
  // A marker just past the result: the function fills six bytes and must leave the seventh alone.
  memory_.Ram(0x5000)[6] = 0xEE;
  EXPECT_EQ(Call("libscf.a", "sceScfGetLocalTimefromRTC", 0x5000).Lo64(S::kV0), 0u);
  EXPECT_EQ(bytes(), (std::vector<int>{0, 0, 12, 15, 6, 5, 0xEE}));
  // Counted from the fixed instant, 3661 seconds move the hour byte from 12 to 13 and the two
  // bytes before it from 0 to 1.
  uint64_t tick = 60 * 3661;  // one hour, one minute and one second of fields at 60 Hz
  DerivedClocks clocks(tick);
  SetLibscfClocks(&clocks);
  Call("libscf.a", "sceScfGetLocalTimefromRTC", 0x5000);
  EXPECT_EQ(bytes(), (std::vector<int>{1, 1, 13, 15, 6, 5, 0xEE}));
  // A frozen clock gives the fixed instant again, the same bytes as with no clock at all.
  clocks.SetRtcFrozen(true);
  Call("libscf.a", "sceScfGetLocalTimefromRTC", 0x5000);
  EXPECT_EQ(bytes(), (std::vector<int>{0, 0, 12, 15, 6, 5, 0xEE}));
  SetLibscfClocks(nullptr);
  // A destination of 0 counts as no buffer: the call still returns 0, and the pattern at guest
  // address 0 has to survive.
  std::memset(memory_.Ram(0), 0xAA, 8);
  EXPECT_EQ(Call("libscf.a", "sceScfGetLocalTimefromRTC", 0).Lo64(S::kV0), 0u);
  EXPECT_EQ(memory_.Ram(0)[0], 0xAA);
}

class ContextRestoreTest : public kernel_test::GuestThreads {};

TEST_F(ContextRestoreTest, TakesSpAndRaFromTheLiveRegistersOfTheCurrentThread) {
  kernel_test::Latch done;
  S copy;
  S live_after;
  Run(0x00185000, 20, [&](int32_t, S& state) {
    // Four distinct words per register show that the full 128 bits are copied, not just the low
    // word. The values set in copy below are wrong on purpose and must be replaced.
    state.gpr[S::kSp] = {0x01E00000, 1, 2, 3};
    state.gpr[S::kRa] = {0x00100200, 4, 5, 6};
    copy.gpr[S::kSp] = {9, 9, 9, 9};
    copy.SetLow(S::kRa, 0x00999999);
    KernlBoot::ContextRestore(copy);
    state.SetLow(S::kRa, 0x00100300);
    KernlBoot::ContextRestore(state);  // its own live registers: only pc follows ra
    live_after = state;
    done.Open();
  });
  // The guest thread fills copy and live_after before it opens the latch, so they may be read only
  // after the wait has succeeded.
  ASSERT_TRUE(done.Wait());
  EXPECT_EQ(copy.gpr[S::kSp], (std::array<uint32_t, 4>{0x01E00000, 1, 2, 3}));
  EXPECT_EQ(copy.gpr[S::kRa], (std::array<uint32_t, 4>{0x00100200, 4, 5, 6}));
  EXPECT_EQ(copy.pc, 0x00100200u);
  EXPECT_EQ(live_after.pc, 0x00100300u);
  EXPECT_EQ(live_after.gpr[S::kSp][0], 0x01E00000u);

  // A host thread that is no guest thread keeps its registers; pc still follows ra.
  S plain;
  plain.SetLow(S::kRa, 0x00100400);
  plain.gpr[S::kSp] = {7, 7, 7, 7};
  KernlBoot::ContextRestore(plain);
  EXPECT_EQ(plain.pc, 0x00100400u);
  EXPECT_EQ(plain.gpr[S::kSp][0], 7u);
}

}  // namespace
}  // namespace orvo::ee
