// The title's small start-up pieces.
#include "game/flow/startup_tables.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

// The rate is scale / (span + 1) under the game thread's rounding toward zero.
QT_TEST(StartupTables, RateRecords) {
  // The squares are taken before the difference: span is outer² − inner². For 25 and 100 that is
  // 10000 − 625 = 9375, and the rate is 3 / 9376.
  struct Case {
    s32 inner, outer;
    f32 scale;
    // Both stored results are 16 bits wide, the square signed and the span unsigned, so larger
    // radii wrap: 200² = 40000 is kept as −25536, while a span of 50000 still fits.
    s16 inner_squared;
    u16 span;
    u32 rate_bits;
  };
  // The last case has the inner value above the outer one. 100 − 90000 = −89900 wraps to 41172,
  // and the expected bits are those of 1 / 41173, so the divisor comes from the wrapped span and
  // the rate stays positive.
  const Case cases[] = {{25, 100, 3.0f, 625, 9375, 0x39A7C117u},
                        {0, 0, 1.0f, 0, 0, 0x3F800000u},
                        {200, 300, 2.0f, static_cast<s16>(40000), static_cast<u16>(50000), 0x3827C4D0u},
                        {300, 10, 1.0f, static_cast<s16>(90000), static_cast<u16>(100 - 90000), 0x37CBBD92u}};
  for (const Case& c : cases) {
    RateRecord r{};
    QT_EXPECT_EQ(MakeRate(&r, c.inner, c.outer, c.scale), &r);
    QT_EXPECT_EQ(r.inner_squared, c.inner_squared);
    QT_EXPECT_EQ(r.span, c.span);
    // After the call the record's scale holds the finished rate, not the scale passed in. It is
    // compared bit for bit because the rounding mode can change the last place.
    QT_EXPECT_BITS(r.scale, c.rate_bits);
  }
}

// Colour channels take x × 192 and alpha x × 128, converted toward zero; the other bytes stay.
QT_TEST(StartupTables, ColourChannels) {
  u8 colour[4] = {1, 2, 3, 4};
  ColourSetAlpha(colour, 0.5f);
  QT_EXPECT_EQ(colour[3], 64u);
  ColourSetRed(colour, 1.0f);
  QT_EXPECT_EQ(colour[0], 192u);
  // 0.999 × 192 is 191.808, which rounding to nearest would turn into 192; 191 shows the fraction
  // being cut off.
  ColourSetGreen(colour, 0.999f);
  QT_EXPECT_EQ(colour[1], 191u);
  ColourSetBlue(colour, 0.0f);
  QT_EXPECT_EQ(colour[2], 0u);
  ColourSetAlpha(colour, 1.0f);
  QT_EXPECT_EQ(colour[3], 128u);
}

// The colour module's statics are set only by the static initialiser's (1, 0xFFFF) form.
QT_TEST(StartupTables, ColourModuleStatics) {
  // The first two forms each get one argument wrong, so both arguments have to match before
  // anything is written.
  const u32 forms[][2] = {{0, 0xFFFF}, {1, 0}, {1, 0xFFFF}};
  for (const auto& f : forms) {
    // Filled with 0xFF because some of the values set are zero: over cleared memory a skipped
    // write would look the same as a done one.
    memset(GuestPointer<u8>(qr::guest::kColourModuleRanges), 0xFF, 16);
    memset(GuestPointer<u8>(qr::guest::kColourModuleSteps), 0xFF, 20);
    InitColourModule(f[0], f[1]);
    const bool set = f[0] == 1 && f[1] == 0xFFFF;
    const f32* ranges = GuestPointer<f32>(qr::guest::kColourModuleRanges);
    const u8* steps = GuestPointer<u8>(qr::guest::kColourModuleSteps);
    QT_EXPECT_EQ(*reinterpret_cast<const u32*>(steps), set ? 0u : 0xFFFFFFFFu);
    if (!set) continue;
    QT_EXPECT_EQ(ranges[0], 0.0f);
    QT_EXPECT_EQ(ranges[1], 1.0f);
    QT_EXPECT_EQ(ranges[2], 0.0f);
    QT_EXPECT_EQ(ranges[3], 1.0f);
    QT_EXPECT_EQ(*reinterpret_cast<const f32*>(steps + 8), 0.01f);
    QT_EXPECT_EQ(*reinterpret_cast<const f32*>(steps + 12), 0.01f);
    QT_EXPECT_EQ(*reinterpret_cast<const f32*>(steps + 16), 2.0f);
  }
}

// Walks a list of two words, the items' address and their count, with an iterator that holds the
// list's address and an index. An empty list is done from either end.
QT_TEST(StartupTables, StringListIteration) {
  u32* list = GuestPointer<u32>(GuestAddress(qt::NewBlock(8)));
  StringListIterator it{0, GuestAddress(list), 7};
  StringListIterator::First(&it);
  QT_EXPECT_EQ(StringListIterator::IsDone(&it), 1u);
  StringListIterator::Last(&it);
  QT_EXPECT_EQ(StringListIterator::IsDone(&it), 1u);

  list[0] = 0x4000;
  list[1] = 3;
  StringListIterator::Last(&it);
  QT_EXPECT_EQ(it.index, 2);
  // Items are 12 bytes apart, so index 2 lies 24 bytes past the first. Current gives the item's
  // address; the test puts no items at 0x4000.
  QT_EXPECT_EQ(StringListIterator::Current(&it), 0x4000u + 24u);
  u32 visited = 0;
  for (StringListIterator::First(&it); StringListIterator::IsDone(&it) == 0; StringListIterator::Next(&it)) ++visited;
  QT_EXPECT_EQ(visited, 3u);
  StringListIterator other{0, 0, 0};
  // The loop left the index at 3, one past the end; stepping back makes it 2, the value the copy
  // must then show.
  StringListIterator::Previous(&it);
  StringListIterator::Assign(&other, &it);
  QT_EXPECT_EQ(other.list, GuestAddress(list));
  QT_EXPECT_EQ(other.index, 2);
  // With flag 0 only the method table is put back, as suits an iterator on the stack, whose memory
  // the heap must not be given.
  StringListIterator::Destroy(&other, 0);
  QT_EXPECT_EQ(other.table, qr::guest::kStringListIteratorMethods);
  // Flag bit 0 frees an iterator of the heap as well: the next one is made in its place.
  auto* made = qt::NewRecord<StringListIterator>();
  StringListIterator::Destroy(made, 1);
  QT_EXPECT_EQ(qt::NewRecord<StringListIterator>(), made);
}

// The custom pickup and projectile records are zeroed.
QT_TEST(StartupTables, CustomSlotResets) {
  qr::guest::PickupSlotParams()[4] = 9;
  qr::guest::PickupSlotInstalled()[4] = 1;
  qr::guest::ProjectileSlotSetUps()[8] = 9;
  qr::guest::ProjectileSlotInstalled()[8] = 1;
  ResetCustomPickups();
  QT_EXPECT_EQ(qr::guest::PickupSlotParams()[4], 0u);
  QT_EXPECT_EQ(qr::guest::PickupSlotInstalled()[4], 0u);
  // The pickups' reset has run alone so far, so the projectile mark must still be there.
  QT_EXPECT_EQ(qr::guest::ProjectileSlotSetUps()[8], 9u);
  ResetCustomProjectiles();
  QT_EXPECT_EQ(qr::guest::ProjectileSlotSetUps()[8], 0u);
  QT_EXPECT_EQ(qr::guest::ProjectileSlotInstalled()[8], 0u);
}

// The custom pickups' and projectiles' resets clear every byte of their four tables each (the
// parameters, the mode lists, the set-ups and the installed marks), and only their own.
QT_TEST(StartupTables, EachCustomSlotTableClearedWhole) {
  struct Table {
    // Tables of different element types are viewed as bytes, with sizes in bytes, so one loop can
    // fill and check them all.
    u8* bytes;
    u32 size;
    bool pickup;
  };
  const Table tables[] = {
      {reinterpret_cast<u8*>(qr::guest::PickupSlotParams()), qr::guest::kPickupSlotParamsSize, true},
      {reinterpret_cast<u8*>(qr::guest::PickupSlotModeLists()), qr::guest::kPickupSlotModeListsSize, true},
      {reinterpret_cast<u8*>(qr::guest::PickupSlotSetUps()), qr::guest::kPickupSlotSetUpsSize, true},
      {reinterpret_cast<u8*>(qr::guest::PickupSlotInstalled()), qr::guest::kPickupSlotInstalledSize, true},
      {reinterpret_cast<u8*>(qr::guest::ProjectileSlotParams()), qr::guest::kProjectileSlotParamsSize, false},
      {reinterpret_cast<u8*>(qr::guest::ProjectileSlotModeLists()), qr::guest::kProjectileSlotModeListsSize,
       false},
      {reinterpret_cast<u8*>(qr::guest::ProjectileSlotSetUps()), qr::guest::kProjectileSlotSetUpsSize, false},
      {reinterpret_cast<u8*>(qr::guest::ProjectileSlotInstalled()), qr::guest::kProjectileSlotInstalledSize,
       false},
  };
  const bool pickups[] = {true, false};
  for (const bool pickup : pickups) {
    // All the tables are refilled before each reset, since the pass before left half of them zero
    // and a reset that did nothing to those would go unnoticed.
    for (const Table& t : tables) memset(t.bytes, 0xAB, t.size);
    if (pickup) ResetCustomPickups();
    else ResetCustomProjectiles();
    for (const Table& t : tables) {
      // In the pickups' pass their tables must read 0 and the projectiles' must keep 0xAB; the
      // second pass swaps the two.
      const u8 want = t.pickup == pickup ? 0 : 0xAB;
      for (u32 i = 0; i < t.size; ++i) {
        if (t.bytes[i] != want) {
          QT_FAIL(pickup ? "after the pickups' reset" : "after the projectiles' reset");
          break;
        }
      }
    }
  }
}
