// Property holders: the nine types through their class tables, the copy of a list with and without
// an extra block, the block's surplus values (rounding toward zero on the angle conversions, the
// seven-value bound), stores and reads by index on both sides of the counts, and destruction.
#include "game/core/heap.h"
#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/props_holder.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/qtest.h"

namespace {

// The holder keeps its block as a guest address, and 0 means that it has none.
const ExtraPropertyBlock* Block(const InstancePropsHolderBase* h) {
  return h->extra != 0 ? GuestPointer<const ExtraPropertyBlock>(h->extra) : nullptr;
}

// Float i is 10 + i and int i is 100 + i, so a value found anywhere tells its kind and its place
// in the list: 13.0 is float 3. The flags are angle units, where 16384 is a quarter turn.
const f32 kFloats[8] = {10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 17.0f};
const s32 kInts[8] = {100, 101, 102, 103, 104, 105, 106, 107};
const s32 kFlags[8] = {16384, -15, 1, 0, 90, 91, 92, 93};

// These lend out the arrays above without copying, so n may be at most 8.
qt::PropValues Floats(u32 n) { return {kFloats, n}; }
qt::PropValues Ints(u32 n) { return {kInts, n}; }
qt::PropValues Flags(u32 n) { return {kFlags, n}; }

// A holder class of the test's own: 2 flag slots, 1 float slot, no int slot.
struct TestHolder {
  // The base has to come first: the copy gets the address of base, and the table's functions take
  // that same address as a TestHolder.
  InstancePropsHolderBase base;
  s32 flags[2];
  f32 floats[1];
};
// Answers the slot's address, not its value, which is why one function can serve both the read and
// the write entry. It checks no bounds; the count functions below give the limits.
void* TestFlag(TestHolder* h, u32 i) { return &h->flags[i]; }
void* TestFloat(TestHolder* h, u32 i) { return &h->floats[i]; }
u32 Two(TestHolder*) { return 2; }
u32 One(TestHolder*) { return 1; }
u32 Zero(TestHolder*) { return 0; }
TestHolder* NewTestHolder() {
  // The table is built on the first call and shared by later holders. It has no int read or write
  // entry, which fits an int count of 0: no int index lies inside this holder.
  static u32 table = 0;
  if (table == 0) {
    table = qt::ClassTable::New(13)
                .Entry(holder_slot::kFlagRead, &TestFlag)
                .Entry(holder_slot::kFloatRead, &TestFloat)
                .Entry(holder_slot::kFlagWrite, &TestFlag)
                .Entry(holder_slot::kFloatWrite, &TestFloat)
                .Entry(holder_slot::kDestroy, &DestroyPropsHolderBase)
                .Entry(holder_slot::kFlagCount, &Two)
                .Entry(holder_slot::kFloatCount, &One)
                .Entry(holder_slot::kIntCount, &Zero)
                .address();
  }
  TestHolder* h = qt::NewRecord<TestHolder>();
  // No constructor runs on this record, so the table word must be set by hand before anything is
  // called through it.
  h->base.table = table;
  return h;
}

}  // namespace

// Checks that the counts, the size and the slot addresses agree. A holder is 12 bytes of base, 40
// more for type 0, then 4 bytes for each flag, float and int in that order. Type 3 has 1 + 6 + 3
// slots, so 12 + 40 = 52 bytes, with its last int at offset 48.
QT_TEST(PropsHolder, EveryTypeThroughItsClassTable) {
  struct Case {
    u32 type, table, flags, floats, ints, last, size;
  };
  const Case cases[] = {
      {0, 0x2F2CC8, 9, 56, 3, 19, 324}, {1, 0x2F2360, 0, 1, 2, 18, 24}, {2, 0x2F27E0, 0, 3, 2, 19, 32},
      {3, 0x2F2D38, 1, 6, 3, 19, 52},   {4, 0x2F2540, 0, 1, 2, 18, 24}, {5, 0x2F2930, 1, 4, 2, 18, 40},
      {6, 0x2F23F0, 0, 1, 3, 18, 28},   {7, 0x2F2690, 0, 18, 2, 18, 92}, {8, 0x2F2210, 0, 1, 2, 18, 24},
  };
  for (const Case& c : cases) {
    InstancePropsHolderBase* h = qt::NewHolder(c.type, nullptr);
    QT_EXPECT_EQ(h->table, c.table);
    QT_EXPECT_EQ(h->extra, 0u);
    QT_EXPECT_EQ(h->instance_flags, 0u);
    QT_EXPECT_EQ(HolderType(h), c.type);
    QT_EXPECT_EQ(HolderFlagCount(h), c.flags);
    QT_EXPECT_EQ(HolderFloatCount(h), c.floats);
    QT_EXPECT_EQ(HolderIntCount(h), c.ints);
    QT_EXPECT_EQ(
        CallClassTableAt(h, InstancePropsHolderBase::kTableWord, holder_slot::kLastConstant),
        c.last);
    QT_EXPECT_EQ(HolderShapeOf(c.type).size, c.size);
    // The slots follow one another to the holder's end, read and write sides alike.
    const u32 start = GuestAddress(h) + 12 + (c.type == 0 ? 40 : 0);
    const u32 last_int = GuestAddress(CallClassTableAt(h, InstancePropsHolderBase::kTableWord,
                                                       holder_slot::kIntWrite, c.ints - 1));
    QT_EXPECT_EQ(last_int, GuestAddress(h) + c.size - 4);
    QT_EXPECT_EQ(GuestAddress(CallClassTableAt(h, InstancePropsHolderBase::kTableWord,
                                               holder_slot::kFloatRead, 0)),
                 start + 4 * c.flags);
    QT_EXPECT_EQ(GuestAddress(CallClassTableAt(h, InstancePropsHolderBase::kTableWord,
                                               holder_slot::kFloatWrite, 0)),
                 start + 4 * c.flags);
    // This holds for types without flag slots too: in type 1 the flag read at index 0 answers the
    // start, which is also the address of the first float.
    QT_EXPECT_EQ(GuestAddress(CallClassTableAt(h, InstancePropsHolderBase::kTableWord,
                                               holder_slot::kFlagRead, 0)),
                 start);
  }
}

QT_TEST(PropsHolder, TypeZeroLeavesItsTenLeadingWords) {
  auto* h = static_cast<InstancePropsHolderPlayableCharacter*>(MemoryAllocate(324));
  // The fill comes before the constructor, so any leading word it wrote would no longer read
  // 0xA5A5A5A5.
  memset(h, 0xA5, 324);
  InitHolderType0(h, qt::NewPropsList(Flags(1), Floats(1), Ints(1)));
  for (u32 w : h->leading) QT_EXPECT_EQ(w, 0xA5A5A5A5u);
  QT_EXPECT_EQ(h->flags[0], 16384);
  QT_EXPECT_EQ(*GetPlayableCharacterFlag(h, 0), 16384);
  QT_EXPECT_EQ(h->floats[0], 10.0f);
  QT_EXPECT_EQ(h->ints[0], 100);
  QT_EXPECT_EQ(h->flags[1], 0);  // slots the list does not reach start at 0
  QT_EXPECT_EQ(h->ints[2], 0);
  // The flag comes back through the pointer, and the -1 would remain if the read stored nothing.
  s32 flag = -1;
  GetFlagPropAtIndex(&flag, &h->base, 0);
  QT_EXPECT_EQ(flag, 16384);
}

QT_TEST(PropsHolder, CopyWithSurplusMakesABlock) {
  // Five floats into type 2's three float slots: three copied, two in the block.
  InstancePropsList* list = qt::NewPropsList(Flags(0), Floats(5), Ints(2), 0x40);
  InstancePropsHolderBase* h = qt::NewHolder(2, list);
  QT_EXPECT_EQ(h->instance_flags, 0x40u);
  auto* t2 = reinterpret_cast<InstancePropsHolderType2*>(h);
  QT_EXPECT_EQ(t2->floats[2], 12.0f);
  QT_EXPECT_EQ(t2->ints[1], 101);
  const ExtraPropertyBlock* b = Block(h);
  QT_ASSERT_TRUE(b != nullptr);
  QT_EXPECT_EQ(b->flags, 0u);
  QT_EXPECT_EQ(b->floats, 2u);
  QT_EXPECT_EQ(b->ints, 0u);
  QT_EXPECT_EQ(GetExtraFloatProp(b, 0), 13.0f);
  // Indices run on from the holder into the block: index 4 less type 2's three slots is the
  // block's float 1, which is 14.0.
  QT_EXPECT_EQ(GetFloatPropAtIndex(h, 4), 14.0f);
  QT_EXPECT_EQ(GetFloatPropAtIndex(h, 5), 0.0f);  // past the block's values: entries left 0
}

QT_TEST(PropsHolder, ExactCountsMakeNoBlockAndOutsideIndicesReadZero) {
  InstancePropsHolderBase* h = qt::NewHolder(5, qt::NewPropsList(Flags(1), Floats(4), Ints(2)));
  QT_EXPECT_EQ(h->extra, 0u);
  QT_EXPECT_EQ(GetFloatPropAtIndex(h, 3), 13.0f);
  QT_EXPECT_EQ(GetFloatPropAtIndex(h, 4), 0.0f);
  QT_EXPECT_EQ(GetInstanceIntProp(h, 2), 0);
  s32 flag = -1;
  GetFlagPropAtIndex(&flag, h, 1);
  // An index outside still writes the output, replacing the -1 with 0.
  QT_EXPECT_EQ(flag, 0);
  // Writes past the counts are dropped.
  StoreInstanceIntInHolder(h, 2, 55);
  StoreInstanceFloatInHolder(h, 4, 5.0f);
  const s32 units = 77;
  StoreInstanceFlagInHolder(h, 1, &units);
  QT_EXPECT_EQ(GetInstanceIntProp(h, 2), 0);
  QT_EXPECT_EQ(h->extra, 0u);
  auto* t5 = reinterpret_cast<InstancePropsHolderType5*>(h);
  // The last int slot keeps its list value, so the dropped store at index 2 did not land on its
  // neighbour.
  QT_EXPECT_EQ(t5->ints[1], 101);
}

// Type 1 has a single float slot, so index 1 means the block's float 0. A list of two floats has
// already made that block and the store is kept; with one float there is no block, and the store
// is dropped instead of making one.
QT_TEST(PropsHolder, TypeOneFloatOneGoesToTheBlockOrNowhere) {
  struct Case {
    u32 floats;
    bool kept;
  };
  const Case cases[] = {{2, true}, {1, false}};
  for (const Case& c : cases) {
    InstancePropsHolderBase* h = qt::NewHolder(1, qt::NewPropsList(Flags(0), Floats(c.floats), Ints(2)));
    StoreInstanceFloatInHolder(h, 0, 3.5f);
    StoreInstanceFloatInHolder(h, 1, 4.5f);
    QT_EXPECT_EQ(reinterpret_cast<InstancePropsHolderType1*>(h)->floats[0], 3.5f);
    QT_EXPECT_EQ(GetFloatPropAtIndex(h, 1), c.kept ? 4.5f : 0.0f);
    QT_EXPECT_EQ(h->extra != 0, c.kept);
  }
}

// The surplus is counted for each kind: 3 - 2 flags, 1 - 1 floats and 2 - 0 ints. The block packs
// them in that order without gaps, so the flag is value 0 and the ints are values 1 and 2.
QT_TEST(PropsHolder, BlockOfSurplusFlagsAndInts) {
  // 2 flag slots, 1 float slot, 0 int slots; a list of 3 flags, 1 float and 2 ints.
  TestHolder* h = NewTestHolder();
  CopyInstanceProperties(&h->base, qt::NewPropsList(Flags(3), Floats(1), Ints(2)));
  QT_EXPECT_EQ(h->flags[1], -15);
  QT_EXPECT_EQ(h->floats[0], 10.0f);
  const ExtraPropertyBlock* b = Block(&h->base);
  QT_ASSERT_TRUE(b != nullptr);
  QT_EXPECT_EQ(b->flags, 1u);
  QT_EXPECT_EQ(b->floats, 0u);
  QT_EXPECT_EQ(b->ints, 2u);
  QT_EXPECT_BITS(gm::Bits(b->values[0]), 0x38C90FDBu);  // flag 2 (1 unit) in radians
  QT_EXPECT_EQ(b->values[1], 100u);
  QT_EXPECT_EQ(b->values[2], 101u);
  QT_EXPECT_EQ(GetInstanceIntProp(&h->base, 1), 101);
  QT_EXPECT_EQ(GetExtraIntProp(b, 0), 100);
}

// The block holds an angle as float radians. Going back to units lands just short of the whole
// number, and rounding toward zero drops the fraction, so 16384 returns as 16383, -15 as -14 and 1
// as 0. Exact equality with the stored angle must not be expected.
QT_TEST(PropsHolder, ExtraAnglesComeBackOneUnitCloserToZero) {
  struct Case {
    s32 units;
    u32 radians_bits;
    s32 back;
  };
  const Case cases[] = {
      {16384, 0x3FC90FDBu, 16383}, {-15, 0xBABC7EDDu, -14}, {1, 0x38C90FDBu, 0}, {0, 0u, 0},
  };
  for (const Case& c : cases) {
    ExtraPropertyBlock* b = qt::NewRecord<ExtraPropertyBlock>();
    AddExtraFlag(b, 0, &c.units);
    QT_EXPECT_BITS(gm::Bits(b->values[0]), c.radians_bits);
    s32 back = 12345;
    GetExtraAngleProp(&back, b, 0);
    QT_EXPECT_EQ(back, c.back);
  }
}

// Flag i sits at position i, float i at flags + i, and int i at flags + floats + i. With 1 flag
// and 2 floats, int 0 is at position 3 and float 1 at position 2.
QT_TEST(PropsHolder, ExtraPositionsFollowTheCounts) {
  ExtraPropertyBlock* b = qt::NewRecord<ExtraPropertyBlock>();
  // The counts must be set before values are added, since they decide where floats and ints go.
  b->flags = 1;
  b->floats = 2;
  AddExtraInt(b, 0, 0x1234);
  AddExtraFloat(b, 1, 2.5f);
  QT_EXPECT_EQ(b->values[3], 0x1234u);  // the fourth value position
  QT_EXPECT_EQ(b->values[2], __builtin_bit_cast(u32, 2.5f));
  // Positions past the block's seven are neither written nor read; nothing wraps.
  AddExtraInt(b, 4, 9);
  AddExtraInt(b, 0xFFFFFFFFu, 9);
  AddExtraFloat(b, 0xFFFFFFFEu, 9.0f);
  const s32 units = 5;
  AddExtraFlag(b, 7, &units);
  for (u32 i = 4; i < kExtraValues; ++i) QT_EXPECT_EQ(b->values[i], 0u);
  QT_EXPECT_EQ(b->values[0], 0u);
  QT_EXPECT_EQ(b->values[1], 0u);
  QT_EXPECT_EQ(GetExtraIntProp(b, 4), 0);
  QT_EXPECT_EQ(GetExtraIntProp(b, 0xFFFFFFFDu), 0);
  QT_EXPECT_EQ(GetExtraFloatProp(b, 0xFFFFFFFFu), 0.0f);
}

// Reading is limited by the block's seven positions and not by its counts. Type 1 has two int
// slots, so index 2 is extra int 0, placed at position 1 behind the one surplus float.
QT_TEST(PropsHolder, ASpawnValueStoredAsExtraIntZeroReadsBack) {
  // The block's int count stays 0; the value is found by index all the same.
  InstancePropsHolderBase* h = qt::NewHolder(1, qt::NewPropsList(Flags(0), Floats(2), Ints(0)));
  // The second float of the list is what makes this block exist; with one float extra would be 0.
  ExtraPropertyBlock* b = GuestPointer<ExtraPropertyBlock>(h->extra);
  AddExtraInt(b, 0, 42);
  QT_EXPECT_EQ(b->ints, 0u);
  QT_EXPECT_EQ(GetInstanceIntProp(h, 0), 0);  // int slot 0 (the list had none)
  QT_EXPECT_EQ(GetInstanceIntProp(h, 2), 42);
  StoreInstanceIntInHolder(h, 3, 43);
  QT_EXPECT_EQ(GetInstanceIntProp(h, 3), 43);
}

// Surplus is packed flags first, then floats, then ints. The 5 flags take positions 0 to 4, two of
// the 4 surplus floats take 5 and 6, and the other two floats and the int are dropped: 10 - 7 = 3.
// The block's counts give what was kept, not what was asked for.
QT_TEST(PropsHolder, SurplusOverSevenKeepsTheFirstSeven) {
  // Type 1 (0 flags, 1 float, 2 ints): 5 flags, 5 floats and 3 ints give 5 + 4 + 1 surplus values.
  qt::ClearCalls();
  InstancePropsHolderBase* h = qt::NewHolder(1, qt::NewPropsList(Flags(5), Floats(5), Ints(3)));
  const ExtraPropertyBlock* b = Block(h);
  QT_ASSERT_TRUE(b != nullptr);
  QT_EXPECT_EQ(b->flags, 5u);
  QT_EXPECT_EQ(b->floats, 2u);
  QT_EXPECT_EQ(b->ints, 0u);
  QT_EXPECT_EQ(GetExtraFloatProp(b, 1), 12.0f);
  QT_EXPECT_EQ(GetInstanceIntProp(h, 2), 0);
  QT_EXPECT_EQ(qr_extra_block_fault.dropped, 3u);
  QT_EXPECT_EQ(qr_extra_block_fault.count, 1u);
  QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), 1u);
}

// A kind with fewer values than slots must count as 0 surplus. Taken as unsigned differences, 0 -
// 1 flags and 1 - 3 ints would be huge and would push the two surplus floats out of the block.
QT_TEST(PropsHolder, AShortKindNextToASurplusCountsZero) {
  // Type 3 (1 flag, 6 floats, 3 ints): no flags, 8 floats, 1 int.
  InstancePropsHolderBase* h = qt::NewHolder(3, qt::NewPropsList(Flags(0), Floats(8), Ints(1)));
  const ExtraPropertyBlock* b = Block(h);
  QT_ASSERT_TRUE(b != nullptr);
  QT_EXPECT_EQ(b->flags, 0u);
  QT_EXPECT_EQ(b->floats, 2u);
  QT_EXPECT_EQ(b->ints, 0u);
  QT_EXPECT_EQ(GetFloatPropAtIndex(h, 7), 17.0f);
  QT_EXPECT_EQ(qr_extra_block_fault.count, 0u);
}

// The copy is bounded by the arrays as well as by the header. Two floats fit type 2's three slots,
// so there is no surplus and no block, and the third slot stays 0.
QT_TEST(PropsHolder, HeaderCountsAboveTheArraysReadOnlyTheArrays) {
  InstancePropsList* list = qt::NewPropsList(Flags(0), Floats(2), Ints(2));
  list->header = 0x00FFFFFF;  // counts of 255 over arrays of 0, 2 and 2
  InstancePropsHolderBase* h = qt::NewHolder(2, list);
  QT_EXPECT_EQ(h->extra, 0u);
  QT_EXPECT_EQ(reinterpret_cast<InstancePropsHolderType2*>(h)->floats[2], 0.0f);
}

QT_TEST(PropsHolder, ReadsWithoutAHolderGiveZero) {
  s32 flag = 3;
  GetFlagPropAtIndex(&flag, nullptr, 0);
  QT_EXPECT_EQ(flag, 0);
  QT_EXPECT_EQ(GetFloatPropAtIndex(nullptr, 0), 0.0f);
  QT_EXPECT_EQ(GetInstanceIntProp(nullptr, 0), 0);
}

// Type 4 has one float slot, so a list of two floats gives the holder a block. The block is freed
// whatever the argument, the holder only when bit 0 is set: two floats with 3 free 2 items, one
// float with 2 frees none.
QT_TEST(PropsHolder, DestructionFreesTheBlockAndTheHolderWhenAsked) {
  struct Case {
    u32 floats;
    u32 flags;
    u32 freed;
  };
  const Case cases[] = {{1, 3, 1}, {2, 3, 2}, {2, 2, 1}, {1, 2, 0}};
  for (const Case& c : cases) {
    InstancePropsHolderBase* h = qt::NewHolder(4, qt::NewPropsList(Flags(0), Floats(c.floats), Ints(0)));
    // Counted after the list, the holder and its block are made, so the difference shows only what
    // the destruction frees.
    const u32 items = qt::HeapItemsInUse();
    CallClassTableAt(h, InstancePropsHolderBase::kTableWord, holder_slot::kDestroy, c.flags);
    QT_EXPECT_EQ(qt::HeapItemsInUse(), items - c.freed);
    // The table may be read only when bit 0 was clear, because otherwise the holder's memory has
    // been given back. Destruction leaves the base class's table in the holder.
    if ((c.flags & 1) == 0) QT_EXPECT_EQ(h->table, qr::guest::kPropsHolderBaseMethods);
  }
}
