// Traps raised by module code land at the game fiber's base with their codes.
#include "game/platform/module.h"
#include "game/testkit/qtest.h"

namespace {

volatile u32 g_address;
volatile s32 g_divisor;
volatile s32 g_dividend;
volatile f32 g_float;
volatile u32 g_index;

u32 Load(u32 address) { return *GuestPointer<volatile u32>(address); }
void Store(u32 address, u32 value) { *GuestPointer<volatile u32>(address) = value; }
void Store8(u32 address, u8 value) { *GuestPointer<volatile u8>(address) = value; }

}  // namespace

QT_TEST(Bounds, LastWordAndByteOfMemoryAreReachable) {
  Store(0x01FFFFFC, 0xA1B2C3D4u);
  QT_EXPECT_EQ(Load(0x01FFFFFC), 0xA1B2C3D4u);
  Store8(0x01FFFFFF, 0x5A);
  QT_EXPECT_EQ(*GuestPointer<volatile u8>(0x01FFFFFF), 0x5A);
}

QT_TEST_TRAPS(Bounds, LoadStraddlingTheEndTraps, 1) {
  g_address = 0x01FFFFFD;
  Load(g_address);
  QT_FAIL("the load returned");
}

QT_TEST_TRAPS(Bounds, StoreBeyondTheEndTraps, 1) {
  g_address = 0x02000000;
  Store8(g_address, 1);
  QT_FAIL("the store returned");
}

// Every access width has its own checked helper in the generated C.
QT_TEST_TRAPS(Bounds, FloatLoadStraddlingTheEndTraps, 1) {
  g_address = 0x01FFFFFD;
  g_float = *GuestPointer<volatile f32>(g_address);
  QT_FAIL("the load returned");
}

QT_TEST_TRAPS(Bounds, DoubleWordStoreStraddlingTheEndTraps, 1) {
  g_address = 0x01FFFFF9;
  *GuestPointer<volatile u64>(g_address) = 1;
  QT_FAIL("the store returned");
}

QT_TEST_TRAPS(Bounds, HalfWordLoadAtTheEndTraps, 1) {
  g_address = 0x01FFFFFF;
  g_index = *GuestPointer<volatile u16>(g_address);
  QT_FAIL("the load returned");
}

QT_TEST(Bounds, EveryWidthReachesTheLastBytes) {
  *GuestPointer<volatile u64>(0x01FFFFF8) = 0x0102030405060708ull;
  QT_EXPECT_EQ(*GuestPointer<volatile u64>(0x01FFFFF8), 0x0102030405060708ull);
  *GuestPointer<volatile f32>(0x01FFFFFC) = 1.5f;
  const f32 last = *GuestPointer<volatile f32>(0x01FFFFFC);
  QT_EXPECT_BITS(last, 0x3FC00000u);
  *GuestPointer<volatile u16>(0x01FFFFFE) = 0xBEEF;
  QT_EXPECT_EQ(*GuestPointer<volatile u16>(0x01FFFFFE), 0xBEEF);
}

QT_TEST_TRAPS(Bounds, AddressNearFourGigabytesTraps, 1) {
  g_address = 0xFFFFFFFEu;
  Load(g_address);
}

// A value plus a constant, summed as a 32-bit address that wraps past 4 GiB (a subtraction, a
// negative index), names the bytes of the wrapped sum, for loads and stores alike.
QT_TEST(Bounds, AnAddressSumThatWrapsNamesTheWrappedBytes) {
  static u32 cells[2];
  cells[0] = 0x600DF00Du;
  const u32 at = GuestAddress(cells);
  g_address = at + 0xFFFF0000u;  // 64 KiB below the cells, past 4 GiB
  QT_EXPECT_EQ(Load(g_address + 0x10000u), 0x600DF00Du);
  Store(g_address + 0x10004u, 7);
  QT_EXPECT_EQ(cells[1], 7u);
  g_address = at + 8;
  QT_EXPECT_EQ(Load(g_address - 8), 0x600DF00Du);
}

QT_TEST_TRAPS(Bounds, AnAddressSumThatWrapsPastTheEndTraps, 1) {
  g_address = 0xFFFFF000u;
  Load(g_address + 0x02001000u);  // wraps to the end of the memory
  QT_FAIL("the load returned");
}

QT_TEST_TRAPS(Arithmetic, DivideByZeroTraps, 3) {
  g_dividend = 7;
  g_divisor = 0;
  g_dividend = g_dividend / g_divisor;
}

QT_TEST_TRAPS(Arithmetic, MostNegativeDividedByMinusOneTraps, 2) {
  g_dividend = INT32_MIN;
  g_divisor = -1;
  g_dividend = g_dividend / g_divisor;
}

QT_TEST_TRAPS(Arithmetic, TrappingConversionOfNaNTraps, 4) {
  g_float = __builtin_nanf("");
  g_dividend = __builtin_wasm_trunc_s_i32_f32(g_float);
}

QT_TEST_TRAPS(Arithmetic, TrappingConversionOutOfRangeTraps, 2) {
  g_float = 3.0e9f;
  g_dividend = __builtin_wasm_trunc_s_i32_f32(g_float);
}

QT_TEST_TRAPS(Control, UnreachableTraps, 5) { __builtin_trap(); }

QT_TEST_TRAPS(Control, IndirectCallThroughEmptyElementTraps, 6) {
  g_index = 0;
  reinterpret_cast<void (*)()>(static_cast<uintptr_t>(g_index))();
}

QT_TEST_TRAPS(Control, IndirectCallBeyondTheTableTraps, 6) {
  g_index = 0x00123456;  // a retail address the code-pointer patch left
  reinterpret_cast<void (*)()>(static_cast<uintptr_t>(g_index))();
}

namespace {
__attribute__((noinline)) void TakesTwo(u32 a, u32 b) { g_address = a + b; }
void (*volatile g_two)(u32, u32) = TakesTwo;
}  // namespace

// A call site whose type differs from the element's is adapted: the element runs by its own type
// with the missing argument taken from a zeroed register, and a missing result reads as 0.
QT_TEST(Control, IndirectCallOfAnotherTypeIsAdapted) {
  g_address = 99;
  auto as_one = reinterpret_cast<u32 (*)(u32)>(g_two);
  g_index = as_one(5);
  QT_EXPECT_EQ(g_address, 5u);
  QT_EXPECT_EQ(g_index, 0u);
}

QT_TEST(Control, IndirectCallOfTheSameTypeRuns) {
  g_two(2, 3);
  QT_EXPECT_EQ(g_address, 5u);
}
