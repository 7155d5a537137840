// Control-packet operands: slots past the count, 255 and selectors past the value count missing,
// property selectors into the holder, the angle conversions, and the vector and triple getters.
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/script/packet_operands.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/qtest.h"

namespace {

// A packet keeps its values as raw words, so a float goes in by its bits: 1.0f becomes 0x3F800000,
// not 1.
u32 F(f32 v) { return __builtin_bit_cast(u32, v); }

// A packet of `m` values and `n` selectors.
ControlPacket* Packet(const u32* values, u32 m, const u8* selectors, u32 n) {
  ControlPacket* p = static_cast<ControlPacket*>(MemoryAllocate(sizeof(ControlPacket)));
  p->slots = static_cast<u8>(n);
  p->values = static_cast<u8>(m);
  p->extra = 0;
  p->mode = 0;
  // One allocation holds the value words first and the selector bytes from byte 4 * m on. With two
  // values and two selectors, the selectors are bytes 8 and 9 and the padding is bytes 10 to 13.
  u8* block = static_cast<u8*>(MemoryAllocate2(4 * m + n + 4));
  memcpy(block, values, 4 * m);
  memcpy(block + 4 * m, selectors, n);
  // Zero is itself a usable selector, naming value 0, so reading beyond the last slot would give a
  // plausible value instead of a missing one.
  memset(block + 4 * m + n, 0, 4);  // bytes past the block that a careless read would take
  p->block = GuestAddress(block);
  return p;
}

// Entries equal their index, except entry 3, so a wrong index shows in the value read.
const f32 kFloats[18] = {0, 1, 2, 3.5f, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
const s32 kInts[2] = {20, 21};

}  // namespace

QT_TEST(PacketOperands, SlotsGivenAndMissing) {
  const u32 values[2] = {F(1.5f), 7};
  // Slot 0 selects value 1, the word 7, so a reader that took the slot number as the value index
  // would return the bits of 1.5f instead.
  const u8 selectors[2] = {1, 255};
  ControlPacket* p = Packet(values, 2, selectors, 2);
  struct Case {
    u32 slot;
    u32 given;
  };
  const Case cases[] = {{0, 1}, {1, 0}, {2, 0}, {255, 0}};
  for (const Case& c : cases) {
    QT_EXPECT_EQ(PacketHasSlot(p, c.slot), c.given);
    // The start values 0xEEEE and -9 show that a missing slot leaves the output as it was, which
    // lets callers preload a default.
    u32 word = 0xEEEE;
    QT_EXPECT_EQ(PacketRawWord(p, c.slot, &word), c.given);
    QT_EXPECT_EQ(word, c.given != 0 ? 7u : 0xEEEEu);
    s32 i = -9;
    QT_EXPECT_EQ(GetIntFromByteIndexInScriptSupport1(p, c.slot, nullptr, &i), c.given);
    QT_EXPECT_EQ(i, c.given != 0 ? 7 : -9);
  }
  // Slot 2 is missing whatever the bytes after the selectors hold.
  GuestPointer<u8>(p->block)[4 * 2 + 2] = 0;
  QT_EXPECT_EQ(PacketHasSlot(p, 2), 0u);
}

QT_TEST(PacketOperands, SelectorsPastTheValueCountAreMissing) {
  const u32 values[2] = {1, 2};
  // With two values, 2 is the first selector out of range and 0x7F the highest without the
  // property bit. 0x85 has that bit set, and 1 names the last value.
  const u8 selectors[4] = {2, 0x7F, 0x85, 1};
  ControlPacket* p = Packet(values, 2, selectors, 4);
  u32 word = 5;
  QT_EXPECT_EQ(PacketRawWord(p, 0, &word), 0u);
  QT_EXPECT_EQ(PacketRawWordB(p, 1, &word), 0u);
  QT_EXPECT_EQ(PacketRawWordC(p, 2, &word), 0u);  // the raw words do not take property selectors
  QT_EXPECT_EQ(word, 5u);
  QT_EXPECT_EQ(PacketRawWordC(p, 3, &word), 1u);
  QT_EXPECT_EQ(word, 2u);
  // No holder is passed here, so the answer rests on the selector alone and does not promise that
  // the property exists.
  QT_EXPECT_EQ(PacketHasSlot(p, 2), 1u);  // a property
  // Readers that take property selectors still find no value past the value count.
  f32 f = 9.0f;
  QT_EXPECT_EQ(PacketHasSlot(p, 0), 0u);
  QT_EXPECT_EQ(PacketHasSlot(p, 1), 0u);
  QT_EXPECT_EQ(GetFloatFromByteIndexInScriptControlPacket(p, 1, nullptr, &f), 0u);
  QT_EXPECT_EQ(f, 9.0f);
  // The slot count alone would admit slot 0, so the null block has to be noticed before a selector
  // is read from it.
  ControlPacket empty = {3, 0, 0, 0, 0};  // slots but no block
  QT_EXPECT_EQ(PacketHasSlot(&empty, 0), 0u);
}

QT_TEST(PacketOperands, PropertySelectorsReadTheHolder) {
  InstancePropsHolderBase* h = qt::NewHolder(7, qt::NewPropsList({nullptr, 0}, {kFloats, 18}, {kInts, 2}));
  const u32 values[1] = {F(0.25f)};
  // Bit 7 marks a property and the low bits are its index: 0x83 is property 3, 0x81 is property 1,
  // and plain 0 is the packet's own value 0.
  const u8 selectors[3] = {0x83, 0x81, 0};
  ControlPacket* p = Packet(values, 1, selectors, 3);
  f32 f = 0;
  QT_EXPECT_EQ(GetFloatFromByteIndexInScriptControlPacket(p, 0, h, &f), 1u);
  QT_EXPECT_EQ(f, 3.5f);  // float property 3
  s32 i = 0;
  // The getter decides which array a property selector indexes: the int getter takes 0x81 to
  // kInts[1], which is 21.
  QT_EXPECT_EQ(GetIntFromByteIndexInScriptSupport1(p, 1, h, &i), 1u);
  QT_EXPECT_EQ(i, 21);
  QT_EXPECT_EQ(GetFloatFromByteIndexInScriptControlPacket(p, 2, h, &f), 1u);
  QT_EXPECT_EQ(f, 0.25f);
}

QT_TEST(PacketOperands, AnglesInUnits) {
  const s32 flags[2] = {4096, 16384};
  InstancePropsHolderBase* h = qt::NewHolder(5, qt::NewPropsList({flags, 2}, {kFloats, 4}, {kInts, 2}));
  const u32 values[2] = {0x3FC90FDBu, F(-1.0f)};  // π/2 and -1 radians
  const u8 selectors[5] = {0, 1, 0x80, 0x81, 255};
  ControlPacket* p = Packet(values, 2, selectors, 5);
  struct Case {
    u32 slot;
    s32 units;
  };
  // A full turn is 65536 units, about 10430.378 to the radian, so -1 radian gives -10430 with the
  // fraction dropped. A quarter turn reads 16383, one below 16384, both from the packet's π/2 and
  // from the flag property 16384.
  const Case cases[] = {{0, 16383}, {1, -10430}, {2, 4096}, {3, 16383}};
  for (const Case& c : cases) {
    s32 a = 0;
    QT_EXPECT_EQ(GetFlagFromByteIndexInScriptSupport1(p, c.slot, h, &a), 1u);
    QT_EXPECT_EQ(a, c.units);
  }
  s32 a = 77;
  QT_EXPECT_EQ(GetFlagFromByteIndexInScriptSupport1(p, 4, h, &a), 0u);
  QT_EXPECT_EQ(a, 77);
  s32 triple[3] = {9, 9, 9};
  // The triple getters answer the other way round from the single ones: 0 when slots 1 to 3 are
  // all present, 1 when the triple starts at slot 2 and its third slot holds 255.
  QT_EXPECT_EQ(PacketAngleTripleWithProperties(p, 1, h, triple), 0u);
  QT_EXPECT_EQ(triple[0], -10430);
  QT_EXPECT_EQ(triple[1], 4096);
  QT_EXPECT_EQ(triple[2], 16383);
  QT_EXPECT_EQ(PacketAngleTripleWithProperties(p, 2, h, triple), 1u);
  QT_EXPECT_EQ(triple[2], 0);
  triple[0] = triple[1] = triple[2] = 9;
  QT_EXPECT_EQ(PacketAngleTriple(p, 0, triple), 1u);  // values only: the property slot is missing, 0
  QT_EXPECT_EQ(triple[0], 16383);
  QT_EXPECT_EQ(triple[1], -10430);
  QT_EXPECT_EQ(triple[2], 0);
}

QT_TEST(PacketOperands, TheVectorWithZMissing) {
  const u32 values[2] = {F(1.0f), F(2.0f)};
  const u8 selectors[3] = {0, 1, 255};
  ControlPacket* p = Packet(values, 2, selectors, 3);
  // The nines show that a missing z is written as 0 and that w is set to 1, neither being left
  // over.
  Vector4 v = {9, 9, 9, 9};
  QT_EXPECT_EQ(GetVector4FromByteIndexInScriptSupport1(p, 0, nullptr, &v), 1u);
  QT_EXPECT_EQ(v.x, 1.0f);
  QT_EXPECT_EQ(v.y, 2.0f);
  QT_EXPECT_EQ(v.z, 0.0f);
  QT_EXPECT_EQ(v.w, 1.0f);
  const u8 all[3] = {1, 0, 1};
  // Selectors may repeat: value 1 serves as both x and z. With all three present the return is 0.
  QT_EXPECT_EQ(GetVector4FromByteIndexInScriptSupport1(Packet(values, 2, all, 3), 0, nullptr, &v), 0u);
  QT_EXPECT_EQ(v.x, 2.0f);
  QT_EXPECT_EQ(v.y, 1.0f);
  QT_EXPECT_EQ(v.z, 2.0f);
}
