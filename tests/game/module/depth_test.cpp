// The module's call depth: 500 nested module functions run, the 501st traps with code 10.
#include "game/platform/module.h"
#include "game/testkit/qtest.h"

QR_IMPORT("qrtest_depth") u32 qrtest_depth();

namespace {

volatile u32 g_sink;
u32 g_deepest;

// Nests `n` module functions below the caller; the store after the call keeps each frame real.
__attribute__((noinline)) u32 Nest(u32 n) {
  if (n == 0) {
    g_deepest = qrtest_depth();
    return 0;
  }
  u32 r = Nest(n - 1);
  g_sink = r;
  return r + 1;
}

}  // namespace

QT_TEST(Depth, FiveHundredNestedCallsRun) {
  const u32 base = qrtest_depth();  // the functions that run this test body
  QT_ASSERT_LT(base, 500u);
  // Nest(k) adds k + 1 frames: the deepest reaches exactly 500.
  QT_EXPECT_EQ(Nest(500 - base - 1), 500 - base - 1);
  QT_EXPECT_EQ(g_deepest, 500u);
  QT_EXPECT_EQ(qrtest_depth(), base);
}

QT_TEST_TRAPS(Depth, TheFiveHundredAndFirstNestedCallTraps, 10) {
  const u32 base = qrtest_depth();
  Nest(500 - base);
  QT_FAIL("nesting 501 calls returned");
}

namespace {
volatile u8* volatile g_escape;

// Each frame keeps 1 KiB on the data stack (its address escapes, so the whole block is real).
__attribute__((noinline)) u32 Deep(u32 n) {
  volatile u8 block[1024];
  g_escape = block;
  block[0] = static_cast<u8>(n);
  block[1023] = static_cast<u8>(n);
  if (n == 0) return block[0];
  u32 r = Deep(n - 1);
  g_sink = r;
  return r + block[1023];
}
}  // namespace

// The data stack ends at guest 0: a stack that grows past it wraps to the top of the 32-bit space,
// which the bounds checks refuse.
QT_TEST_TRAPS(Depth, DataStackOverflowTrapsOutOfBounds, 1) {
  Deep(300);  // 300 KiB: more than the 256 KiB data stack, well within the call-depth limit
  QT_FAIL("the data stack did not overflow");
}

QT_TEST(Depth, DataStackHoldsTwoHundredKilobytes) { QT_EXPECT_GT(Deep(200), 0u); }
