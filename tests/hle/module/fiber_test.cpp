/*
 * Exercises the stack-switching primitives with small host functions as fibers. A switch saves the
 * running side in its first context and continues the second, so a fiber gets back to the test
 * only by switching with the two contexts reversed. The contexts are globals because both sides
 * name them.
 */
#include "hle/module/fiber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

FiberContext g_main, g_side;
int g_hits = 0;

// Never returns: each switch in adds one to the counter and hands control back.
void Side(void* arg) {
  int* counter = static_cast<int*>(arg);
  for (;;) {
    ++*counter;
    qr_fiber_switch(&g_side, &g_main);
  }
}

TEST(Fiber, PrepareAlignsTheStackTopDown) {
  // The 32 spare bytes keep the largest case, 4096 + 16, inside the array.
  alignas(16) static uint8_t stack[4096 + 32];
  for (size_t extra : {0u, 1u, 15u, 16u}) {
    FiberContext c;
    // The 0xFF fill proves that the words expected to be zero are written by the prepare call.
    std::memset(&c, 0xFF, sizeof c);
    qr_fiber_prepare(&c, stack, 4096 + extra, Side, &g_hits);
    const uintptr_t top = reinterpret_cast<uintptr_t>(stack) + 4096 + extra;
    // The start is the top rounded down to 16: with 15 extra bytes it falls back to offset 4096,
    // with 16 it stays at 4112.
    EXPECT_EQ(c.words[0], top & ~uintptr_t{15});
    EXPECT_LE(top - c.words[0], 15u);
    EXPECT_EQ(c.words[6], 0u);                  // frame pointer
    EXPECT_EQ(c.words[8], 0u);                  // floating-point control: inherit
    EXPECT_EQ(c.words[7], reinterpret_cast<uintptr_t>(&qr_fiber_trampoline));
    EXPECT_EQ(qr_fiber_frame_pointer(&c), 0u);
  }
}

TEST(Fiber, SwitchRunsTheFiberAndComesBack) {
  // Preset to the opposite of the expected answer, so the call has to write it.
  bool at = true;
  void* base = qr_fiber_map_stack(0, 1 << 20, &at);
  ASSERT_NE(base, nullptr);
  EXPECT_FALSE(at);
  g_hits = 0;
  qr_fiber_prepare(&g_side, base, 1 << 20, Side, &g_hits);
  for (int i = 1; i <= 3; ++i) {
    // The first switch enters Side from its beginning; the later two continue inside its loop.
    qr_fiber_switch(&g_main, &g_side);
    EXPECT_EQ(g_hits, i);
  }
  // The suspended fiber's stack pointer lies in its stack.
  EXPECT_GT(g_side.words[0], reinterpret_cast<uintptr_t>(base));
  EXPECT_LE(g_side.words[0], reinterpret_cast<uintptr_t>(base) + (1 << 20));
  // A prepared context holds 0 here, meaning inherit; once the fiber has been switched out, the
  // top bit marks the word as filled.
  EXPECT_NE(g_side.words[8] >> 63, 0u);
  qr_fiber_unmap_stack(base, 1 << 20);
}

TEST(Fiber, MapsAtTheWantedAddressWhenFree) {
  const uintptr_t wanted = 0x320000000000;
  bool at = false;
  void* base = qr_fiber_map_stack(wanted, 1 << 20, &at);
  ASSERT_NE(base, nullptr);
  EXPECT_TRUE(at);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(base), wanted);
  // Taken now: a second stack lands elsewhere.
  bool at2 = true;
  void* other = qr_fiber_map_stack(wanted, 1 << 20, &at2);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(at2);
  EXPECT_NE(other, base);
  qr_fiber_unmap_stack(other, 1 << 20);
  qr_fiber_unmap_stack(base, 1 << 20);
  qr_fiber_unmap_stack(nullptr, 1 << 20);  // nothing
}

TEST(Fiber, ImpossibleStackIsNull) {
  // 2^50 bytes exceed the 47-bit user address space that x86-64 Linux gives by default. The call
  // also takes a null third argument.
  EXPECT_EQ(qr_fiber_map_stack(0, size_t{1} << 50, nullptr), nullptr);
}

}  // namespace

namespace {

uint16_t X87ControlWord() {
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
void SetX87ControlWord(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }

FiberContext g_x87_main, g_x87_side;
uint16_t g_seen_in_fiber = 0;

void X87Side(void*) {
  SetX87ControlWord(0x0F7F);  // round toward zero, 64-bit precision
  qr_fiber_switch(&g_x87_side, &g_x87_main);
  // Runs on the second switch in, after the host side has been running with its own control word.
  g_seen_in_fiber = X87ControlWord();
  qr_fiber_switch(&g_x87_side, &g_x87_main);
}

TEST(Fiber, EachSideKeepsItsX87ControlWord) {
  const uint16_t host = X87ControlWord();
  void* base = qr_fiber_map_stack(0, 1 << 20, nullptr);
  ASSERT_NE(base, nullptr);
  qr_fiber_prepare(&g_x87_side, base, 1 << 20, X87Side, nullptr);
  qr_fiber_switch(&g_x87_main, &g_x87_side);
  EXPECT_EQ(X87ControlWord(), host);
  qr_fiber_switch(&g_x87_main, &g_x87_side);
  EXPECT_EQ(g_seen_in_fiber, 0x0F7F);
  EXPECT_EQ(X87ControlWord(), host);
  qr_fiber_unmap_stack(base, 1 << 20);
}

}  // namespace
