// The core's ports reach the module's retail function list with their retail addresses.
#include "game/core/ports.h"
#include "game/testkit/qtest.h"

extern "C" u32 qr_retail_function_count;
extern "C" u32 qr_retail_functions[];

namespace {
u32 IndexOf(u32 address) {
  for (u32 i = 0; i < qr_retail_function_count; ++i) {
    if (qr_retail_functions[2 * i] == address) return qr_retail_functions[2 * i + 1];
  }
  return 0;
}
}  // namespace

QT_TEST(Ports, RegisteredWithTheirRetailAddresses) {
  QT_EXPECT_GE(qr_retail_function_count, 171u);
  QT_EXPECT_EQ(IndexOf(0x00204C00u), GuestAddress(reinterpret_cast<const void*>(&FUN_00204c00)));
  QT_EXPECT_EQ(IndexOf(0x00205F08u), GuestAddress(reinterpret_cast<const void*>(&func_00205F08)));
  QT_EXPECT_EQ(IndexOf(0x002CC308u), GuestAddress(reinterpret_cast<const void*>(&FUN_002cc308)));
  for (u32 i = 1; i < qr_retail_function_count; ++i) {
    QT_ASSERT_LT(qr_retail_functions[2 * i - 2], qr_retail_functions[2 * i]);
  }
}
