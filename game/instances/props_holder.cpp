/*
 * Builds, fills, reads and destroys the property holders of the nine instance types. One table of
 * shapes drives the allocation size, the slot addresses and the counts, and the class tables at
 * the end bind those to the operations that the rest of the code calls. A new holder gets its
 * class table first, then its list is copied through that table, with the surplus values packed
 * into one block that the holder owns. Later reads and stores ask the table for the slot count and
 * turn to the block for higher indices. Flag values are kept as integer units in the slots but as
 * f32 radians in the block, so they are converted on the way in and out.
 */
#include "game/instances/props_holder.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/vector.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/float.h"
#include "game/platform/imports.h"

extern "C" ExtraBlockFault qr_extra_block_fault = {};

namespace {

// Columns are flags, floats, ints, last constant, byte size and class table. The size must equal
// the slot start plus four bytes for each slot, and match the struct in the header: type 3 gives
// 12 + 4 * (1 + 6 + 3) = 52, type 0 gives 52 + 4 * (9 + 56 + 3) = 324.
constexpr HolderShape kShapes[kHolderTypes] = {
    {9, 56, 3, 19, 324, qr::guest::kPropsHolderType0Methods},
    {0, 1, 2, 18, 24, qr::guest::kPropsHolderType1Methods},
    {0, 3, 2, 19, 32, qr::guest::kPropsHolderType2Methods},
    {1, 6, 3, 19, 52, qr::guest::kPropsHolderType3Methods},
    {0, 1, 2, 18, 24, qr::guest::kPropsHolderType4Methods},
    {1, 4, 2, 18, 40, qr::guest::kPropsHolderType5Methods},
    {0, 1, 3, 18, 28, qr::guest::kPropsHolderType6Methods},
    {0, 18, 2, 18, 92, qr::guest::kPropsHolderType7Methods},
    {0, 1, 2, 18, 24, qr::guest::kPropsHolderType8Methods},
};

// Byte offset of the first flag slot: after the base, and for type 0 after its ten leading words.
constexpr u32 SlotsStart(u32 type) {
  return sizeof(InstancePropsHolderBase) + (type == 0 ? 40 : 0);
}

// The slot operations of type T (read and write side alike; the callers keep i below the count).
template <u32 T>
void* FlagSlot(InstancePropsHolderBase* h, u32 i) {
  return reinterpret_cast<u8*>(h) + SlotsStart(T) + 4 * i;
}
// Floats follow the flags directly. In type 3, with one flag, float 2 lies at 12 + 4 * (1 + 2) =
// 24.
template <u32 T>
void* FloatSlot(InstancePropsHolderBase* h, u32 i) {
  return reinterpret_cast<u8*>(h) + SlotsStart(T) + 4 * (kShapes[T].flags + i);
}
// Ints come after both other kinds, so a changed flag or float count moves them. In type 3, int 0
// lies at 12 + 4 * (1 + 6) = 40.
template <u32 T>
void* IntSlot(InstancePropsHolderBase* h, u32 i) {
  return reinterpret_cast<u8*>(h) + SlotsStart(T) + 4 * (kShapes[T].flags + kShapes[T].floats + i);
}
// The argument is ignored: a holder has no type field, and its class table alone tells its type
// and counts.
template <u32 T>
u32 TypeOf(InstancePropsHolderBase*) { return T; }
template <u32 T>
u32 FlagCountOf(InstancePropsHolderBase*) { return kShapes[T].flags; }
template <u32 T>
u32 FloatCountOf(InstancePropsHolderBase*) { return kShapes[T].floats; }
template <u32 T>
u32 IntCountOf(InstancePropsHolderBase*) { return kShapes[T].ints; }
template <u32 T>
u32 LastOf(InstancePropsHolderBase*) { return kShapes[T].last; }

// Answers for all three kinds in the base table, so a holder carrying that table has no slot index
// in range.
u32 NoCount(InstancePropsHolderBase*) { return 0; }

// Shared body of the nine constructors. The table must be set before the list is copied, because
// the copy finds counts and slot addresses through it; extra must be 0 by then, because the copy
// frees any block it finds there.
template <typename H>
InstancePropsHolderBase* Construct(H* holder, u32 type, InstancePropsList* list) {
  InstancePropsHolderBase* base = &holder->base;
  base->instance_flags = 0;
  base->extra = 0;
  base->table = kShapes[type].table;
  // The slots start at 0 so that a list shorter than the slots leaves nothing undefined.
  const HolderShape& s = kShapes[type];
  // Only the slots are cleared: 40 bytes from offset 12 for type 3, 272 bytes from offset 52 for
  // type 0, whose ten leading words keep what the memory held.
  memset(reinterpret_cast<u8*>(holder) + SlotsStart(type), 0, 4 * (s.flags + s.floats + s.ints));
  if (list != nullptr) CopyInstanceProperties(base, list);
  return base;
}

// The holder keeps its block as a guest address, with 0 for none; callers get an ordinary pointer
// and test it for null.
ExtraPropertyBlock* BlockOf(const InstancePropsHolderBase* holder) {
  return holder->extra != 0 ? GuestPointer<ExtraPropertyBlock>(holder->extra) : nullptr;
}

// A list's values of each kind: the header's count, never more than its array holds.
u32 Smaller(u32 a, u32 b) { return a < b ? a : b; }
u32 ListFlags(const InstancePropsList* l) { return Smaller(ListFlagCount(l), l->flag_count); }
u32 ListFloats(const InstancePropsList* l) { return Smaller(ListFloatCount(l), l->float_count); }
u32 ListInts(const InstancePropsList* l) { return Smaller(ListIntCount(l), l->int_count); }

// The comparison comes before the subtraction because the counts are unsigned: 2 values for 5
// slots must give 0, not a wrapped huge number.
u32 Surplus(u32 count, u32 declared) { return count > declared ? count - declared : 0; }

// Entry `entry` of the block, 0 outside its seven.
u32 EntryOf(const ExtraPropertyBlock* block, u64 entry) {
  return entry < kExtraValues ? block->values[entry] : 0;
}
void SetEntry(ExtraPropertyBlock* block, u64 entry, u32 value) {
  if (entry < kExtraValues) block->values[entry] = value;
}

// The block holds plain words, so the radians are returned as the bit pattern of the f32 and not
// as a rounded integer.
u32 UnitsToRadiansBits(s32 units) {
  return gm::BitsOf(static_cast<f32>(units) * gm::kUnitsToRadians);
}

// Serves the three read operations, which share one signature. The address comes back untyped, so
// the caller must cast it to the type that belongs to the slot it passed.
void* ReadSlot(const InstancePropsHolderBase* h, AnySlot<void*(u32)> slot, u32 i) {
  return CallClassTableAt(h, InstancePropsHolderBase::kTableWord, slot, i);
}

}  // namespace

const HolderShape& HolderShapeOf(u32 type) {
  // A type of 9 or more gets the shape of type 8, the same choice as the default case in
  // NewInstanceHolder, so the size and the constructor agree.
  return kShapes[type < kHolderTypes ? type : kHolderTypes - 1];
}

InstancePropsHolderBase* InitPropsHolderBase(InstancePropsHolderBase* holder) {
  holder->instance_flags = 0;
  holder->extra = 0;
  holder->table = qr::guest::kPropsHolderBaseMethods;
  return holder;
}

// One destructor can serve every type because the block is the only thing a holder owns. The block
// goes before the holder, since its address is stored there.
void DestroyPropsHolderBase(InstancePropsHolderBase* holder, u32 flags) {
  holder->table = qr::guest::kPropsHolderBaseMethods;
  if (holder->extra != 0) MemoryDeallocate2_(GuestPointer<void>(holder->extra));
  // With bit 0 of the flags clear the holder's memory stays, and the 0 keeps a second call from
  // freeing the block again.
  holder->extra = 0;
  if ((flags & 1) != 0) MemoryDeallocate2_(holder);
}

InstancePropsHolderBase* InitHolderType0(InstancePropsHolderPlayableCharacter* h,
                                         InstancePropsList* l) {
  return Construct(h, 0, l);
}
InstancePropsHolderBase* InitHolderType1(InstancePropsHolderType1* h, InstancePropsList* l) {
  return Construct(h, 1, l);
}
InstancePropsHolderBase* InitHolderType2(InstancePropsHolderType2* h, InstancePropsList* l) {
  return Construct(h, 2, l);
}
InstancePropsHolderBase* InitHolderType3(InstancePropsHolderType3* h, InstancePropsList* l) {
  return Construct(h, 3, l);
}
InstancePropsHolderBase* InitHolderType4(InstancePropsHolderType4* h, InstancePropsList* l) {
  return Construct(h, 4, l);
}
InstancePropsHolderBase* InitHolderType5(InstancePropsHolderType5* h, InstancePropsList* l) {
  return Construct(h, 5, l);
}
InstancePropsHolderBase* InitHolderType6(InstancePropsHolderType6* h, InstancePropsList* l) {
  return Construct(h, 6, l);
}
InstancePropsHolderBase* InitHolderType7(InstancePropsHolderType7* h, InstancePropsList* l) {
  return Construct(h, 7, l);
}
InstancePropsHolderBase* InitHolderType8(InstancePropsHolderType8* h, InstancePropsList* l) {
  // Construct writes the same three words again, so the base table stands only until the next
  // line.
  InitPropsHolderBase(&h->base);
  return Construct(h, 8, l);
}

u32 HolderType(const InstancePropsHolderBase* h) {
  return CallClassTableAt(h, InstancePropsHolderBase::kTableWord, holder_slot::kType);
}

// Works on a constructed holder only, since the counts and the slot addresses come through its
// class table. Slots beyond the end of a shorter list keep the values they had.
void CopyInstanceProperties(InstancePropsHolderBase* holder, const InstancePropsList* list) {
  const u32 declared_flags = HolderFlagCount(holder);
  const u32 declared_floats = HolderFloatCount(holder);
  const u32 declared_ints = HolderIntCount(holder);
  const u32 flags = ListFlags(list), floats = ListFloats(list), ints = ListInts(list);
  const u32* flag_values = GuestPointer<const u32>(list->flags);
  const u32* float_values = GuestPointer<const u32>(list->floats);
  const u32* int_values = GuestPointer<const u32>(list->ints);
  // The smaller count bounds both sides: no read past the list's values and no write past the
  // holder's slots. The flag values go in unconverted, as units.
  for (u32 i = 0; i < Smaller(declared_flags, flags); ++i) {
    *CallClassTableAt(holder, InstancePropsHolderBase::kTableWord, holder_slot::kFlagWrite, i) =
        flag_values[i];
  }
  // The list stores floats as raw words, so the bits are reinterpreted and not converted:
  // 0x3F800000 becomes 1.0.
  for (u32 i = 0; i < Smaller(declared_floats, floats); ++i) {
    *CallClassTableAt(holder, InstancePropsHolderBase::kTableWord, holder_slot::kFloatWrite, i) =
        __builtin_bit_cast(f32, float_values[i]);
  }
  for (u32 i = 0; i < Smaller(declared_ints, ints); ++i) {
    *CallClassTableAt(holder, InstancePropsHolderBase::kTableWord, holder_slot::kIntWrite, i) =
        static_cast<s32>(int_values[i]);
  }
  holder->instance_flags = list->instance_flags;
  // A surplus in one kind is enough to need a block, even when the other kinds leave slots empty;
  // free slots of one kind never take values of another.
  if (flags <= declared_flags && floats <= declared_floats && ints <= declared_ints) return;
  // The new block is allocated before the old one is freed. When the heap is full the holder keeps
  // its filled slots and whatever block it had, and the surplus is not stored.
  ExtraPropertyBlock* block = QR_NEW(ExtraPropertyBlock, "CopyInstanceProperties");
  if (block == nullptr) return;
  // A second copy replaces the block of the first instead of losing it.
  if (holder->extra != 0) MemoryDeallocate2_(GuestPointer<void>(holder->extra));
  holder->extra = GuestAddress(BuildExtraPropertyBlock(block, list, holder));
}

// Reads the holder for its slot counts only, so it can run before the block is attached. The
// caller does the attaching.
ExtraPropertyBlock* BuildExtraPropertyBlock(ExtraPropertyBlock* block,
                                            const InstancePropsList* list,
                                            InstancePropsHolderBase* holder) {
  const u32 declared_flags = HolderFlagCount(holder);
  const u32 declared_floats = HolderFloatCount(holder);
  const u32 declared_ints = HolderIntCount(holder);
  const u32 sf = Surplus(ListFlags(list), declared_flags);
  const u32 sx = Surplus(ListFloats(list), declared_floats);
  const u32 si = Surplus(ListInts(list), declared_ints);
  // Each kind takes what the kinds before it left of the seven entries. A surplus of 4 flags, 5
  // floats and 2 ints gives 4, 3 and 0, and neither subtraction can go below zero.
  const u32 nf = Smaller(sf, kExtraValues);
  const u32 nx = Smaller(sx, kExtraValues - nf);
  const u32 ni = Smaller(si, kExtraValues - nf - nx);
  // Entries that get no value must read as 0 later, and the fresh memory is not known to be zero.
  memset(block, 0, sizeof(ExtraPropertyBlock));
  // The three counts are also the layout: floats start at entry nf and ints at nf + nx, which is
  // how the accessors find them later. None exceeds 7, so a byte is enough.
  block->flags = static_cast<u8>(nf);
  block->floats = static_cast<u8>(nx);
  block->ints = static_cast<u8>(ni);
  const s32* flag_values = GuestPointer<const s32>(list->flags);
  const u32* float_values = GuestPointer<const u32>(list->floats);
  const u32* int_values = GuestPointer<const u32>(list->ints);
  // The surplus starts right after the values that went to slots: with one flag slot, the list's
  // flag 1 becomes entry 0.
  for (u32 k = 0; k < nf; ++k)
    block->values[k] = UnitsToRadiansBits(flag_values[declared_flags + k]);
  for (u32 k = 0; k < nx; ++k) block->values[nf + k] = float_values[declared_floats + k];
  for (u32 k = 0; k < ni; ++k) block->values[nf + nx + k] = int_values[declared_ints + k];
  // In the example of 4, 5 and 2 surplus values this is 11 - 7 = 4.
  const u32 dropped = sf + sx + si - (nf + nx + ni);
  if (dropped != 0) {
    // The amount is that of the latest overflow, while the count adds up over all of them.
    qr_extra_block_fault.dropped = dropped;
    qr_extra_block_fault.count += 1;
    static const char kLine[] =
        "[quillrun] property list: more surplus values than the extra block holds; the first 7 are "
        "kept\n";
    orve_system_kputs(GuestAddress(kLine));
  }
  return block;
}

void AddExtraFlag(ExtraPropertyBlock* block, u32 index, const s32* units) {
  SetEntry(block, index, UnitsToRadiansBits(*units));
}
// The index counts from the first extra float. In a block with 2 flags, index 1 writes entry 3.
void AddExtraFloat(ExtraPropertyBlock* block, u32 index, f32 value) {
  SetEntry(block, u64{block->flags} + index, gm::BitsOf(value));
}
// Ints lie behind both other kinds: with 2 flags and 3 floats in the block, index 0 writes entry
// 5.
void AddExtraInt(ExtraPropertyBlock* block, u32 index, s32 value) {
  SetEntry(block, u64{block->flags} + block->floats + index, static_cast<u32>(value));
}

// Undoes the conversion made when the value was stored. The value has passed through f32, so large
// units may not come back exactly.
void GetExtraAngleProp(s32* out, const ExtraPropertyBlock* block, u32 i) {
  *out = FloatToInt(gm::Bits(EntryOf(block, i)) * gm::kRadiansToUnits);
}
f32 GetExtraFloatProp(const ExtraPropertyBlock* block, u32 j) {
  return gm::Bits(EntryOf(block, u64{block->flags} + j));
}
s32 GetExtraIntProp(const ExtraPropertyBlock* block, u32 i) {
  return static_cast<s32>(EntryOf(block, u64{block->flags} + block->floats + i));
}

// The index runs on from the slots into the block: on a type 3 holder, which has one flag slot,
// flag 3 becomes extra flag 2. The slot takes the units as they are, and AddExtraFlag converts
// them.
void StoreInstanceFlagInHolder(InstancePropsHolderBase* holder, u32 n, const s32* units) {
  const u32 count = HolderFlagCount(holder);
  if (n < count) {
    *CallClassTableAt(holder, InstancePropsHolderBase::kTableWord, holder_slot::kFlagWrite, n) =
        static_cast<u32>(*units);
  } else if (ExtraPropertyBlock* block = BlockOf(holder)) {
    AddExtraFlag(block, n - count, units);
  }
}
// A store never creates a block, so an index past the slots only has a place when the list copied
// earlier had a surplus.
void StoreInstanceFloatInHolder(InstancePropsHolderBase* holder, u32 n, f32 value) {
  const u32 count = HolderFloatCount(holder);
  if (n < count) {
    *CallClassTableAt(holder, InstancePropsHolderBase::kTableWord, holder_slot::kFloatWrite, n) =
        value;
  } else if (ExtraPropertyBlock* block = BlockOf(holder)) {
    AddExtraFloat(block, n - count, value);
  }
}
void StoreInstanceIntInHolder(InstancePropsHolderBase* holder, u32 n, s32 value) {
  const u32 count = HolderIntCount(holder);
  if (n < count) {
    *CallClassTableAt(holder, InstancePropsHolderBase::kTableWord, holder_slot::kIntWrite, n) =
        value;
  } else if (ExtraPropertyBlock* block = BlockOf(holder)) {
    AddExtraInt(block, n - count, value);
  }
}

// The answer is set to 0 first, which covers both a null holder and a holder without a block.
// Either source then gives units, so callers cannot tell where the value was kept.
void GetFlagPropAtIndex(s32* out, const InstancePropsHolderBase* holder, u32 i) {
  *out = 0;
  if (holder == nullptr) return;
  const u32 count = HolderFlagCount(holder);
  if (i < count) {
    *out = *static_cast<const s32*>(ReadSlot(holder, holder_slot::kFlagRead, i));
  } else if (const ExtraPropertyBlock* block = BlockOf(holder)) {
    GetExtraAngleProp(out, block, i - count);
  }
}
// The count test must come before the subtraction, since i - count is unsigned and would wrap for
// an index that belongs to a slot.
f32 GetFloatPropAtIndex(const InstancePropsHolderBase* holder, u32 i) {
  if (holder == nullptr) return 0.0f;
  const u32 count = HolderFloatCount(holder);
  if (i < count) return *static_cast<const f32*>(ReadSlot(holder, holder_slot::kFloatRead, i));
  const ExtraPropertyBlock* block = BlockOf(holder);
  return block != nullptr ? GetExtraFloatProp(block, i - count) : 0.0f;
}
s32 GetInstanceIntProp(const InstancePropsHolderBase* holder, u32 i) {
  if (holder == nullptr) return 0;
  const u32 count = HolderIntCount(holder);
  if (i < count) return *static_cast<const s32*>(ReadSlot(holder, holder_slot::kIntRead, i));
  const ExtraPropertyBlock* block = BlockOf(holder);
  return block != nullptr ? GetExtraIntProp(block, i - count) : 0;
}

// Reaches the slots through the struct's members instead of SlotsStart, with the same result:
// flags at 52, floats at 52 + 36 = 88, ints at 88 + 224 = 312. The index is not checked here;
// callers compare it with the count first.
s32* GetPlayableCharacterFlag(InstancePropsHolderPlayableCharacter* h, u32 i) {
  return &h->flags[0] + i;
}
f32* GetPlayableCharacterFloat(InstancePropsHolderPlayableCharacter* h, u32 i) {
  return &h->floats[0] + i;
}
s32* GetPlayableCharacterInteger(InstancePropsHolderPlayableCharacter* h, u32 i) {
  return &h->ints[0] + i;
}

// Looks at nothing inside the record, so whatever the record owns must be released before the
// call.
void DestroyPlainRecord(void* record, u32 flags) {
  if ((flags & 1) != 0) MemoryDeallocate2_(record);
}

// The class tables: the base has its destructor and no slots; each type its twelve operations.
namespace {
using namespace holder_slot;
// Has no type or slot-address operations, so a holder with this table may only be destroyed or
// asked for its counts.
const ClassTableSlot kPropsHolderBaseSlots[] = {
    QR_SLOT_METHOD(kDestroy, 0, &DestroyPropsHolderBase),
    QR_SLOT_METHOD(kFlagCount, 0, &NoCount),
    QR_SLOT_METHOD(kFloatCount, 0, &NoCount),
    QR_SLOT_METHOD(kIntCount, 0, &NoCount),
};
// The six operations that are bound the same way for all nine types, including type 0, whose slot
// operations are listed by hand.
#define QR_HOLDER_COMMON_SLOTS(T)                                                                   \
  QR_SLOT_METHOD(kDestroy, 0, &DestroyPropsHolderBase), QR_SLOT_METHOD(kType, 0, &TypeOf<T>),         \
      QR_SLOT_METHOD(kFlagCount, 0, &FlagCountOf<T>), QR_SLOT_METHOD(kFloatCount, 0, &FloatCountOf<T>), \
      QR_SLOT_METHOD(kIntCount, 0, &IntCountOf<T>), QR_SLOT_METHOD(kLastConstant, 0, &LastOf<T>)
// Read and write entries share one function for each kind, because both only need the slot's
// address. The order within the array differs from the byte offsets; each entry names its own
// slot.
#define QR_HOLDER_SLOTS(T)                                                                        \
  const ClassTableSlot kPropsHolderType##T##Slots[] = {                                           \
      QR_SLOT_METHOD(kFlagRead, 0, &FlagSlot<T>),   QR_SLOT_METHOD(kFloatRead, 0, &FloatSlot<T>),    \
      QR_SLOT_METHOD(kIntRead, 0, &IntSlot<T>),     QR_SLOT_METHOD(kFlagWrite, 0, &FlagSlot<T>),     \
      QR_SLOT_METHOD(kFloatWrite, 0, &FloatSlot<T>), QR_SLOT_METHOD(kIntWrite, 0, &IntSlot<T>),      \
      QR_HOLDER_COMMON_SLOTS(T)}
// Type 0 binds its own named accessors in place of the slot templates.
const ClassTableSlot kPropsHolderType0Slots[] = {
    QR_SLOT_METHOD(kFlagRead, 0, &GetPlayableCharacterFlag),
    QR_SLOT_METHOD(kFloatRead, 0, &GetPlayableCharacterFloat),
    QR_SLOT_METHOD(kIntRead, 0, &GetPlayableCharacterInteger),
    QR_SLOT_METHOD(kFlagWrite, 0, &GetPlayableCharacterFlag),
    QR_SLOT_METHOD(kFloatWrite, 0, &GetPlayableCharacterFloat),
    QR_SLOT_METHOD(kIntWrite, 0, &GetPlayableCharacterInteger),
    QR_HOLDER_COMMON_SLOTS(0)};
QR_HOLDER_SLOTS(1);
QR_HOLDER_SLOTS(2);
QR_HOLDER_SLOTS(3);
QR_HOLDER_SLOTS(4);
QR_HOLDER_SLOTS(5);
QR_HOLDER_SLOTS(6);
QR_HOLDER_SLOTS(7);
QR_HOLDER_SLOTS(8);
#undef QR_HOLDER_SLOTS
#undef QR_HOLDER_COMMON_SLOTS
}  // namespace
// Each table is bound to the same guest address that kShapes or the base functions write into a
// holder, so the two must change together.
QR_CLASS_TABLE(InstancePropsHolderBase, qr::guest::kPropsHolderBaseMethods, kPropsHolderBaseSlots);
QR_CLASS_TABLE(InstancePropsHolderPlayableCharacter, qr::guest::kPropsHolderType0Methods,
               kPropsHolderType0Slots);
QR_CLASS_TABLE(InstancePropsHolderType1, qr::guest::kPropsHolderType1Methods,
               kPropsHolderType1Slots);
QR_CLASS_TABLE(InstancePropsHolderType2, qr::guest::kPropsHolderType2Methods,
               kPropsHolderType2Slots);
QR_CLASS_TABLE(InstancePropsHolderType3, qr::guest::kPropsHolderType3Methods,
               kPropsHolderType3Slots);
QR_CLASS_TABLE(InstancePropsHolderType4, qr::guest::kPropsHolderType4Methods,
               kPropsHolderType4Slots);
QR_CLASS_TABLE(InstancePropsHolderType5, qr::guest::kPropsHolderType5Methods,
               kPropsHolderType5Slots);
QR_CLASS_TABLE(InstancePropsHolderType6, qr::guest::kPropsHolderType6Methods,
               kPropsHolderType6Slots);
QR_CLASS_TABLE(InstancePropsHolderType7, qr::guest::kPropsHolderType7Methods,
               kPropsHolderType7Slots);
QR_CLASS_TABLE(InstancePropsHolderType8, qr::guest::kPropsHolderType8Methods,
               kPropsHolderType8Slots);

// The new holder belongs to the caller, who ends it through the destroy operation with bit 0 set
// to give back the memory as well.
InstancePropsHolderBase* NewInstanceHolder(u32 type, InstancePropsList* list) {
  void* room = QR_ALLOCATE(HolderShapeOf(type).size, "NewInstanceHolder");
  if (room == nullptr) return nullptr;
  // Each case must construct the type whose size was just allocated: type 0 writes up to byte 324,
  // while type 1 has only 24.
  switch (type) {
    case 0: return InitHolderType0(static_cast<InstancePropsHolderPlayableCharacter*>(room), list);
    case 1: return InitHolderType1(static_cast<InstancePropsHolderType1*>(room), list);
    case 2: return InitHolderType2(static_cast<InstancePropsHolderType2*>(room), list);
    case 3: return InitHolderType3(static_cast<InstancePropsHolderType3*>(room), list);
    case 4: return InitHolderType4(static_cast<InstancePropsHolderType4*>(room), list);
    case 5: return InitHolderType5(static_cast<InstancePropsHolderType5*>(room), list);
    case 6: return InitHolderType6(static_cast<InstancePropsHolderType6*>(room), list);
    case 7: return InitHolderType7(static_cast<InstancePropsHolderType7*>(room), list);
    default: return InitHolderType8(static_cast<InstancePropsHolderType8*>(room), list);
  }
}
