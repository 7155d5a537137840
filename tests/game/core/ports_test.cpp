// The core's ports reach the module's retail function list with their retail addresses.
#include "game/core/ports.h"
#include "game/testkit/qtest.h"

extern "C" u32 qr_retail_function_count;
extern "C" u32 qr_retail_functions[];

QT_TEST(Ports, RegisteredWithTheirRetailAddresses) {
  QT_EXPECT_GE(qr_retail_function_count, 171u);
  QT_EXPECT_EQ(qt::RetailPortIndex(0x00204C00u), GuestAddress(reinterpret_cast<const void*>(&FUN_00204c00)));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x00205F08u), GuestAddress(reinterpret_cast<const void*>(&func_00205F08)));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x002CC308u), GuestAddress(reinterpret_cast<const void*>(&FUN_002cc308)));
  // Ports with a name whose retail address is known are in the list under it.
  struct Named {
    u32 address;
    u32 index;
  };
  const Named named[] = {
      {0x00181CF0u, qt::PortIndex(&MemoryAllocate)},   {0x00181D20u, qt::PortIndex(&MemoryDeallocate2_)},
      {0x00181D50u, qt::PortIndex(&MemoryAllocate2)},  {0x00181D80u, qt::PortIndex(&MemoryDeallocate_)},
      {0x00204338u, qt::PortIndex(&StringDelete)},     {0x00204718u, qt::PortIndex(&CreateStringFromChar)},
      {0x002047F0u, qt::PortIndex(&ConcatenateString)}, {0x00205CB8u, qt::PortIndex(&GetReadDiskDataPosition_)},
      {0x001A0008u, qt::PortIndex(&StringDelete)},  // the renderer's copy of the string deleter
      {0x002C7BC0u, qt::PortIndex(&qsort)},
  };
  for (const Named& n : named) QT_EXPECT_EQ(qt::RetailPortIndex(n.address), n.index);
  for (u32 i = 1; i < qr_retail_function_count; ++i) {
    QT_ASSERT_LT(qr_retail_functions[2 * i - 2], qr_retail_functions[2 * i]);
  }
}
