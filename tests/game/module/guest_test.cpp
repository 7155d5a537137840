// The module's view of guest memory: the fixed layout, the guest map's accessors, values written by
// the host's guest image, and fakes of imports.
#include "game/guest_map.h"
#include "game/libc/new.h"
#include "game/platform/module.h"
#include "game/testkit/qtest.h"

QR_IMPORT("kit_probe") u32 kit_probe(s32 a, f32 b, u64 c);

namespace {
u32 g_static_word = 0x600DF00Du;
u32 g_zero_word;
}  // namespace

QT_TEST(Layout, StackStaticsAndHeapLieInTheirRanges) {
  volatile u32 local = 0;
  const u32 stack = GuestAddress(const_cast<u32*>(&local));
  QT_EXPECT_LT(stack, qr::guest::kStackPointerStart);
  QT_EXPECT_GE(GuestAddress(&g_static_word), qr::guest::kModuleStatics);
  QT_EXPECT_LT(GuestAddress(&g_zero_word), qr::guest::kModuleStatics + qr::guest::kModuleStaticsSize);
  QT_EXPECT_EQ(g_static_word, 0x600DF00Du);
  QT_EXPECT_EQ(g_zero_word, 0u);
}

QT_TEST(GuestMap, AccessorsReadWhatTheHostWrote) {
  QT_EXPECT_EQ(qr::guest::FrameCounter(), 1234u);
  QT_EXPECT_EQ(qr::guest::GameContext(), 0x00400000u);
  // Nothing else in the data image was touched.
  QT_EXPECT_EQ(*GuestPointer<u32>(qr::guest::kRetailDataImage), 0u);
}

QT_TEST(GuestMap, WritesLandAtTheFixedAddress) {
  qr::guest::ChunkLoadingManager() = 0x00500010u;
  qr::guest::FrameCounter() += 1;
}

QT_TEST(GuestImage, ClassTableEntriesAreEightBytes) {
  struct Slot {
    s16 adjust;
    s16 second;
    u32 index;
  };
  static_assert(sizeof(Slot) == 8);
  const Slot* table = GuestPointer<Slot>(0x002E0000u);
  QT_EXPECT_EQ(table[0].adjust, 0);
  QT_EXPECT_EQ(table[0].index, 17u);
  QT_EXPECT_EQ(table[1].adjust, -8);
  QT_EXPECT_EQ(table[1].index, 18u);
  QT_EXPECT_EQ(*GuestPointer<f32>(0x002E0100u), 0.5f);
}

QT_TEST(Fakes, ImportsAreRecordedAndReturnWhatTheTestSet) {
  QT_EXPECT_EQ(kit_probe(-5, 1.5f, 0x100000000ull), 0u);
  qt::SetReturn("kit_probe", 42);
  QT_EXPECT_EQ(kit_probe(7, -2.0f, 3), 42u);
  QT_ASSERT_EQ(qt::Calls("kit_probe"), 2u);
  QT_EXPECT_EQ(qt::CallArg("kit_probe", 0, 0), static_cast<u64>(-5ll));
  QT_EXPECT_EQ(qt::CallArg("kit_probe", 0, 1), 0x3FC00000ull);
  QT_EXPECT_EQ(qt::CallArg("kit_probe", 0, 2), 0x100000000ull);
  QT_EXPECT_EQ(qt::CallArg("kit_probe", 1, 0), 7ull);
}

QT_TEST(GuestImage, PlacementNewBuildsARecordInGuestMemory) {
  struct Record {
    u32 tag = 0x51524543u;
    f32 scale = 0.25f;
  };
  Record* r = new (GuestPointer<void>(0x00400000u)) Record;
  QT_EXPECT_EQ(GuestAddress(r), 0x00400000u);
  QT_EXPECT_EQ(*GuestPointer<u32>(0x00400000u), 0x51524543u);
  QT_EXPECT_EQ(r->scale, 0.25f);
}
