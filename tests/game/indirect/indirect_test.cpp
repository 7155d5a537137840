// Indirect calls whose site expects another type than the element has: adapted through the EABI
// registers; the trampolines' register blocks; the adapted-call statistics (checked on the host);
// the call depth of functions reached through the table or from the host.
#include "game/platform/eabi.h"
#include "game/testkit/qtest.h"

QR_IMPORT("qrtest_adapted") u32 qrtest_adapted(u32 what);  // 0: calls, 1: sites, 2: count of site 0
QR_IMPORT("qrtest_callback") u32 qrtest_callback(u32 index);
QR_IMPORT("qrtest_depth") u32 qrtest_depth();

namespace {

volatile u32 g_a, g_b, g_calls;
volatile f32 g_f;
volatile f64 g_d;

__attribute__((noinline)) s32 Triple(s32 a) { return a * 3; }
__attribute__((noinline)) void Pair(s32 a, s32 b) {
  g_a = u32(a);
  g_b = u32(b);
}
__attribute__((noinline)) f64 Wide(f64 d, s32 k) { g_d = d; return d * k; }
__attribute__((noinline)) f32 Mixed(s32 a, f32 f) {
  g_a = u32(a);
  g_f = f;
  return f + 1.0f;
}
__attribute__((noinline)) void Plain() { g_calls = g_calls + 1; }
__attribute__((noinline)) void Nine(s32, s32, s32, s32, s32, s32, s32, s32, s32) {
  g_calls = g_calls + 1;
}

// Through a volatile index, so that the compiler cannot see the callee and the call stays indirect.
template <typename To, typename From>
To As(From f) {
  volatile u32 index = static_cast<u32>(reinterpret_cast<uintptr_t>(f));
  return reinterpret_cast<To>(static_cast<uintptr_t>(index));
}
template <typename F>
u32 Index(F f) {
  return static_cast<u32>(reinterpret_cast<uintptr_t>(f));
}

}  // namespace

QT_TEST(Adapted, AnI32ResultReadAsAFloatKeepsItsBits) {
  auto as_float = As<f32 (*)(s32, s32, s32, s32)>(&Triple);  // "(i32, i32, i32, i32) -> f32"
  QT_EXPECT_BITS(as_float(0x15, 9, 9, 9), 0x3Fu);
}

QT_TEST(Adapted, MissingArgumentsComeFromZeroedRegisters) {
  auto as_one = As<s32 (*)(s32)>(&Pair);
  g_b = 77;
  QT_EXPECT_EQ(as_one(-2), 0);
  QT_EXPECT_EQ(g_a, u32(-2));
  QT_EXPECT_EQ(g_b, 0u);
}

QT_TEST(Adapted, IntegersAndFloatsTakeTheirOwnRegisters) {
  // The site passes (f32, i32); the element takes (i32, f32): each kind keeps its own counter.
  auto swapped = As<f32 (*)(f32, s32)>(&Mixed);
  QT_EXPECT_BITS(swapped(2.5f, 41), 0x40600000u);  // 3.5
  QT_EXPECT_EQ(g_a, 41u);
  QT_EXPECT_BITS(g_f, 0x40200000u);
}

QT_TEST(Adapted, AnF64ArgumentIsNarrowedToF32AndWidenedBack) {
  auto as = As<f64 (*)(f64, s32, s32)>(&Wide);
  const f64 r = as(0x1.00000004p0, 2, 5);  // 1 + 2^-30: the float register holds 1
  QT_EXPECT_TRUE(g_d == 1.0);
  QT_EXPECT_TRUE(r == 2.0);
}

QT_TEST(Adapted, RepeatsAreCountedAtOneSite) {
  auto as_one = As<s32 (*)(s32)>(&Pair);
  for (int i = 0; i < 3; ++i) as_one(i);
  QT_EXPECT_EQ(qrtest_adapted(0), 3u);
  QT_EXPECT_EQ(qrtest_adapted(1), 1u);
  QT_EXPECT_EQ(qrtest_adapted(2), 3u);
}

QT_TEST_TRAPS(Adapted, MoreThanEightIntegersTrap, 6) {
  auto as = As<void (*)(s32)>(&Nine);
  as(1);
}

QT_TEST(Trampoline, CallsAnElementWithTheRegistersInGuestMemory) {
  EabiRegisters regs = {};
  regs.ints[0] = u64(s64(-5));
  QT_EXPECT_EQ(u32(CallEabiTrampoline(Index(&Triple), GuestAddress(regs.ints), GuestAddress(regs.floats))),
               u32(-15));
  regs.ints[0] = 4;
  regs.floats[0] = 1.5f;
  QT_EXPECT_BITS(CallEabiTrampolineF(Index(&Mixed), GuestAddress(regs.ints), GuestAddress(regs.floats)),
                 0x40200000u);
}

QT_TEST(Trampoline, TheIntegerBlockMayEndAtTheLastByte) {
  u64* ints = GuestPointer<u64>(0x01FFFFC0u);
  ints[0] = 2;
  QT_EXPECT_EQ(u32(CallEabiTrampoline(Index(&Triple), 0x01FFFFC0u, 0x01FFFF00u)), 6u);
}

QT_TEST_TRAPS(Trampoline, AnIntegerBlockPastTheEndTraps, 1) {
  CallEabiTrampoline(Index(&Triple), 0x01FFFFC1u, 0x01FFFF00u);
}

QT_TEST_TRAPS(Trampoline, ABadIndexTraps, 6) {
  EabiRegisters regs = {};
  CallEabiTrampoline(0, GuestAddress(regs.ints), GuestAddress(regs.floats));
}

QT_TEST(Callback, OnlyANilFunctionWithoutParametersIsCalled) {
  g_calls = 0;
  QT_EXPECT_EQ(qrtest_callback(Index(&Plain)), 1u);
  QT_EXPECT_EQ(g_calls, 1u);
  QT_EXPECT_EQ(qrtest_callback(Index(&Pair)), 0u);
  QT_EXPECT_EQ(qrtest_callback(0), 0u);
  QT_EXPECT_EQ(qrtest_callback(0x00123456u), 0u);
  QT_EXPECT_EQ(g_calls, 1u);
}

namespace {

volatile u32 g_sink, g_depth_seen;

__attribute__((noinline)) void RecordDepth() { g_depth_seen = qrtest_depth(); }

// The ways a function is called other than directly: through the table by its own type, through
// the table by another type (adapted from the host), by the host's void callback, by the EABI
// trampoline.
enum Way : u32 { kTable, kAdapted, kCallback, kTrampoline };
constexpr Way kWays[] = {kTable, kAdapted, kCallback, kTrampoline};

// Inlined into its caller, so that it adds no frame of its own.
__attribute__((always_inline)) inline void CallRecordDepth(Way way) {
  EabiRegisters regs = {};
  switch (way) {
    case kTable: As<void (*)()>(&RecordDepth)(); break;
    case kAdapted: As<void (*)(s32)>(&RecordDepth)(1); break;
    case kCallback: qrtest_callback(Index(&RecordDepth)); break;
    case kTrampoline: CallEabiTrampoline(Index(&RecordDepth), GuestAddress(regs.ints), GuestAddress(regs.floats)); break;
  }
}

// Nests n module functions below the caller and calls RecordDepth from the deepest: RecordDepth runs
// n + 2 frames below the caller. The store after the call keeps each frame real.
__attribute__((noinline)) u32 NestThenCall(u32 n, Way way) {
  if (n == 0) {
    CallRecordDepth(way);
    return g_depth_seen;
  }
  const u32 r = NestThenCall(n - 1, way);
  g_sink = r;
  return r;
}

}  // namespace

// A function reached through the table or from the host counts one frame below its caller, up to
// the limit.
QT_TEST(Depth, AFunctionCalledIndirectlyOrFromTheHostIsOneBelowItsCaller) {
  const u32 base = qrtest_depth();
  QT_ASSERT_LT(base + 2, 500u);
  const u32 depths[] = {base + 2, 250, 500};
  for (Way way : kWays) {
    for (u32 depth : depths) {
      QT_EXPECT_EQ(NestThenCall(depth - base - 2, way), depth);
      QT_EXPECT_EQ(qrtest_depth(), base);
    }
  }
}

QT_TEST_TRAPS(Depth, ATableCallAtDepthFiveHundredTraps, 10) { NestThenCall(501 - qrtest_depth() - 2, kTable); }
QT_TEST_TRAPS(Depth, AnAdaptedCallAtDepthFiveHundredTraps, 10) {
  NestThenCall(501 - qrtest_depth() - 2, kAdapted);
}
QT_TEST_TRAPS(Depth, AHostCallbackAtDepthFiveHundredTraps, 10) {
  NestThenCall(501 - qrtest_depth() - 2, kCallback);
}
QT_TEST_TRAPS(Depth, ATrampolineCallAtDepthFiveHundredTraps, 10) {
  NestThenCall(501 - qrtest_depth() - 2, kTrampoline);
}
