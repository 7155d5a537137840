// Instance property holders: each instance keeps its properties in a holder of its instance type
// (0 to 8) with a fixed number of flag (angle), float and int slots; the values of a property list
// beyond those slots go to the holder's ExtraPropertyBlock. Scripts and game code read and write
// properties by kind and index through the holder's class table, never by knowing its type.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/instances/instance_props.h"
#include "game/platform/module.h"

struct InstancePropsHolderBase {
  static constexpr u32 kTableWord = 8;

  u32 instance_flags;  // the property list's instance flags
  u32 extra;           // ExtraPropertyBlock, 0 when the list fits the slots
  u32 table;           // class table
};
static_assert(offsetof(InstancePropsHolderBase, extra) == 4);
static_assert(offsetof(InstancePropsHolderBase, table) == InstancePropsHolderBase::kTableWord);
static_assert(sizeof(InstancePropsHolderBase) == 12);

// The surplus values of a list: flag values as f32 radians, then floats, then ints. The block is
// 32 bytes: seven values in all.
inline constexpr u32 kExtraValues = 7;
struct ExtraPropertyBlock {
  u8 flags;   // extra flag (angle) values
  u8 floats;  // extra floats
  u8 ints;    // extra ints
  u8 spare;
  u32 values[kExtraValues];
};
static_assert(offsetof(ExtraPropertyBlock, values) == 4);
static_assert(sizeof(ExtraPropertyBlock) == 32);

// Byte offsets of a holder's class-table operations.
namespace holder_slot {
inline constexpr ClassSlot<8, void*(u32)> kFlagRead{};     // (i) -> address of flag slot i
inline constexpr ClassSlot<16, void*(u32)> kFloatRead{};
inline constexpr ClassSlot<24, void*(u32)> kIntRead{};
inline constexpr ClassSlot<32, u32*(u32)> kFlagWrite{};
inline constexpr ClassSlot<40, f32*(u32)> kFloatWrite{};
inline constexpr ClassSlot<48, s32*(u32)> kIntWrite{};
inline constexpr ClassSlot<56, void(u32)> kDestroy{};     // (flags): bit 0 frees the holder
inline constexpr ClassSlot<64, u32()> kType{};        // -> the instance type
inline constexpr ClassSlot<72, u32()> kFlagCount{};
inline constexpr ClassSlot<80, u32()> kFloatCount{};
inline constexpr ClassSlot<88, u32()> kIntCount{};
inline constexpr ClassSlot<96, u32()> kLastConstant{};
}  // namespace holder_slot

// The nine holders: the base, then (type 0 only) ten words the holder leaves alone, then the flag,
// float and int slots.
struct InstancePropsHolderPlayableCharacter {
  InstancePropsHolderBase base;
  u32 leading[10];
  s32 flags[9];
  f32 floats[56];
  s32 ints[3];
};
static_assert(offsetof(InstancePropsHolderPlayableCharacter, flags) == 52);
static_assert(sizeof(InstancePropsHolderPlayableCharacter) == 324);

#define QR_PROPS_HOLDER(name, f, x, i) \
  struct name {                        \
    InstancePropsHolderBase base;      \
    s32 flags[f];                      \
    f32 floats[x];                     \
    s32 ints[i];                       \
  }
#define QR_PROPS_HOLDER_NO_FLAGS(name, x, i) \
  struct name {                              \
    InstancePropsHolderBase base;            \
    f32 floats[x];                           \
    s32 ints[i];                             \
  }
QR_PROPS_HOLDER_NO_FLAGS(InstancePropsHolderType1, 1, 2);
QR_PROPS_HOLDER_NO_FLAGS(InstancePropsHolderType2, 3, 2);
QR_PROPS_HOLDER(InstancePropsHolderType3, 1, 6, 3);
QR_PROPS_HOLDER_NO_FLAGS(InstancePropsHolderType4, 1, 2);
QR_PROPS_HOLDER(InstancePropsHolderType5, 1, 4, 2);
QR_PROPS_HOLDER_NO_FLAGS(InstancePropsHolderType6, 1, 3);
QR_PROPS_HOLDER_NO_FLAGS(InstancePropsHolderType7, 18, 2);
QR_PROPS_HOLDER_NO_FLAGS(InstancePropsHolderType8, 1, 2);
#undef QR_PROPS_HOLDER
#undef QR_PROPS_HOLDER_NO_FLAGS
static_assert(sizeof(InstancePropsHolderType1) == 24);
static_assert(sizeof(InstancePropsHolderType2) == 32);
static_assert(sizeof(InstancePropsHolderType3) == 52);
static_assert(sizeof(InstancePropsHolderType4) == 24);
static_assert(sizeof(InstancePropsHolderType5) == 40);
static_assert(sizeof(InstancePropsHolderType6) == 28);
static_assert(sizeof(InstancePropsHolderType7) == 92);
static_assert(sizeof(InstancePropsHolderType8) == 24);

// What each type declares: counts, last constant, the allocation size and its class table.
struct HolderShape {
  u32 flags;
  u32 floats;
  u32 ints;
  u32 last;
  u32 size;
  u32 table;
};
inline constexpr u32 kHolderTypes = 9;
// The shape of type t (t below kHolderTypes).
const HolderShape& HolderShapeOf(u32 type);

// Base holder: its class table, no flags, no block.
InstancePropsHolderBase* InitPropsHolderBase(InstancePropsHolderBase* holder);
// The one destructor of every holder: the base table again, the block freed, the holder freed on
// bit 0 of flags.
void DestroyPropsHolderBase(InstancePropsHolderBase* holder, u32 flags);

// The constructors: the type's class table, no flags, no block; then, with a list, the holder copy.
InstancePropsHolderBase* InitHolderType0(InstancePropsHolderPlayableCharacter* holder,
                                         InstancePropsList* list);
InstancePropsHolderBase* InitHolderType1(InstancePropsHolderType1* holder, InstancePropsList* list);
InstancePropsHolderBase* InitHolderType2(InstancePropsHolderType2* holder, InstancePropsList* list);
InstancePropsHolderBase* InitHolderType3(InstancePropsHolderType3* holder, InstancePropsList* list);
InstancePropsHolderBase* InitHolderType4(InstancePropsHolderType4* holder, InstancePropsList* list);
InstancePropsHolderBase* InitHolderType5(InstancePropsHolderType5* holder, InstancePropsList* list);
InstancePropsHolderBase* InitHolderType6(InstancePropsHolderType6* holder, InstancePropsList* list);
InstancePropsHolderBase* InitHolderType7(InstancePropsHolderType7* holder, InstancePropsList* list);
// Type 8 as the factory builds it: the base constructor, the type-8 table, the copy with a list.
InstancePropsHolderBase* InitHolderType8(InstancePropsHolderType8* holder, InstancePropsList* list);
// The holder of instance type `type` (below kHolderTypes) on the game heap, constructed with the
// list (null: none); null when the heap is full.
InstancePropsHolderBase* NewInstanceHolder(u32 type, InstancePropsList* list);

// Through the class table (at +8).
inline u32 HolderFlagCount(const InstancePropsHolderBase* h) {
  return CallClassTableAt(h, InstancePropsHolderBase::kTableWord, holder_slot::kFlagCount);
}
inline u32 HolderFloatCount(const InstancePropsHolderBase* h) {
  return CallClassTableAt(h, InstancePropsHolderBase::kTableWord, holder_slot::kFloatCount);
}
inline u32 HolderIntCount(const InstancePropsHolderBase* h) {
  return CallClassTableAt(h, InstancePropsHolderBase::kTableWord, holder_slot::kIntCount);
}
u32 HolderType(const InstancePropsHolderBase* h);

// Copies a list into a holder: each kind's values into its slots (up to the holder's count), the
// instance flags, and an extra block (32 bytes from the heap) when some kind has more values than
// the holder has slots.
void CopyInstanceProperties(InstancePropsHolderBase* holder, const InstancePropsList* list);
// Fills a fresh block with the list's surplus values over the holder's counts. Each kind's surplus
// is clamped at 0; a surplus over seven values keeps the first seven (flags, then floats, then
// ints) and says so in one line. Answers the block.
ExtraPropertyBlock* BuildExtraPropertyBlock(ExtraPropertyBlock* block,
                                            const InstancePropsList* list,
                                            InstancePropsHolderBase* holder);

// The block by index. Entries outside the block's seven read 0 and take no write.
void AddExtraFlag(ExtraPropertyBlock* block, u32 index, const s32* units);  // stored as radians
void AddExtraFloat(ExtraPropertyBlock* block, u32 index, f32 value);
void AddExtraInt(ExtraPropertyBlock* block, u32 index, s32 value);
void GetExtraAngleProp(s32* out, const ExtraPropertyBlock* block, u32 i);  // back to units
f32 GetExtraFloatProp(const ExtraPropertyBlock* block, u32 j);
s32 GetExtraIntProp(const ExtraPropertyBlock* block, u32 i);

// Stores by kind and index: below the count the slot, else the extra block, else nothing.
void StoreInstanceFlagInHolder(InstancePropsHolderBase* holder, u32 n, const s32* units);
void StoreInstanceFloatInHolder(InstancePropsHolderBase* holder, u32 n, f32 value);
void StoreInstanceIntInHolder(InstancePropsHolderBase* holder, u32 n, s32 value);

// Reads by kind and index: below the count the slot, else the extra block, else 0.
void GetFlagPropAtIndex(s32* out, const InstancePropsHolderBase* holder, u32 i);  // units
f32 GetFloatPropAtIndex(const InstancePropsHolderBase* holder, u32 i);
s32 GetInstanceIntProp(const InstancePropsHolderBase* holder, u32 i);

// The type 0 holder's slot addresses (both sides compute the same).
s32* GetPlayableCharacterFlag(InstancePropsHolderPlayableCharacter* holder, u32 i);
f32* GetPlayableCharacterFloat(InstancePropsHolderPlayableCharacter* holder, u32 i);
s32* GetPlayableCharacterInteger(InstancePropsHolderPlayableCharacter* holder, u32 i);

// The group's plain deleting destructor: frees the record on bit 0 of flags.
void DestroyPlainRecord(void* record, u32 flags);

// A surplus that did not fit a block (module data, for diagnostics): values dropped and a count.
struct ExtraBlockFault {
  u32 dropped;
  u32 count;
};
extern "C" ExtraBlockFault qr_extra_block_fault;

