// The part factory's constructors by part kind, the hulls and references the teardown releases,
// and the joint-motion part with its per-type joint entries.
#include "game/character/character_parts.h"

#include "game/animation/ogi_node.h"
#include "game/character/character_blocks.h"
#include "game/character/part_operations.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kEntryHeader = 16;  // the entry array's count header

// The entries pointer addresses the first entry, 16 bytes past the start of the heap block, so the
// header size is taken off before the free. Nulling the pointer lets this run again without a
// second free. The count is left alone: a caller that keeps the part must reset it.
void FreeEntries(JointMotionPart* p) {
  if (p->entries != nullptr)
    MemoryDeallocate2_(GuestPointer<void>(GuestAddress(p->entries) - kEntryHeader));
  p->entries = nullptr;
}

struct SwingRow {
  s32 source, driven;
  f32 half_lives[2], gains[2], values[3];
  s32 components[2], slots[2];
};
// Rows come in pairs. The first two differ only in their joints; the last two also flip the sign
// of the second gain (25 against -25).
constexpr SwingRow kType0Swings[4] = {
    {1, 20, {0.05f, 0.1f}, {-165.0f, -70.0f}, {3.3f, 2.1f, 1.6f}, {0, 2}, {2, 0}},
    {0, 21, {0.05f, 0.1f}, {-165.0f, -70.0f}, {3.3f, 2.1f, 1.6f}, {0, 2}, {2, 0}},
    {9, 26, {0.05f, 0.1f}, {-23.0f, 25.0f}, {3.2f, 1.1f, 1.1f}, {0, 1}, {1, 2}},
    {10, 27, {0.05f, 0.1f}, {-23.0f, -25.0f}, {3.2f, 1.1f, 1.1f}, {0, 1}, {1, 2}}};
constexpr SwingRow kType1Swings[2] = {
    {9, 26, {0.05f, 0.1f}, {-23.0f, 45.0f}, {5.2f, 2.0f, 1.1f}, {0, 1}, {1, 2}},
    {10, 27, {0.05f, 0.1f}, {-23.0f, -45.0f}, {5.2f, 2.0f, 1.1f}, {0, 1}, {1, 2}}};
// Alternates between the runs 6 to 8 and 9 to 11, so entries i and i + 1 (i even) hold matching
// joints of the two runs.
constexpr s32 kLegJoints[6] = {6, 9, 7, 10, 8, 11};

// The call takes slots before components, the reverse of the row's field order. All four are s32,
// so a swap would compile unnoticed.
void Swing(JointEntry* e, const SwingRow& r) {
  FUN_0015f610_n32(e, r.source, r.driven, r.slots[0], r.slots[1], r.components[0], r.components[1],
                   Exact(r.half_lives[0]), Exact(r.half_lives[1]), Exact(r.gains[0]),
                   Exact(r.gains[1]), Exact(r.values[0]), Exact(r.values[1]), Exact(r.values[2]));
}
// Needs six constructed entries from `first` on.
void Legs(JointEntry* first) {
  for (u32 i = 0; i < 6; ++i) FUN_0015f798(&first[i], kLegJoints[i]);
}

}  // namespace

// The old array goes first and the count drops to 0, so a refusal leaves a part with neither
// entries nor a stale count. A count of 0 is accepted: it allocates a block holding just the
// header.
bool FUN_0015f0c8(JointMotionPart* p, s32 count) {
  FreeEntries(p);
  p->count = 0;
  // The counts come from the per-type table; a count whose array would not fit the address space
  // is refused as the heap would refuse it.
  constexpr s32 kMostEntries = static_cast<s32>((0x7FFFFFFFu - kEntryHeader) / sizeof(JointEntry));
  // A negative count must be stopped here, because the size below is computed from its unsigned
  // value.
  if (count < 0 || count > kMostEntries) return false;
  u8* block = static_cast<u8*>(QR_ALLOCATE2(
      static_cast<u32>(count) * sizeof(JointEntry) + kEntryHeader, "JointMotionEntries"));
  if (block == nullptr) return false;  // the part is left without entries
  *reinterpret_cast<s32*>(block) = count;
  auto* entries = reinterpret_cast<JointEntry*>(block + kEntryHeader);
  for (s32 i = 0; i < count; ++i) FUN_0015f528(&entries[i]);
  // The array is attached to the part only once each entry has been constructed.
  p->entries = entries;
  p->count = count;
  return true;
}

// Fills the entries by character type. Type 0 uses all 12: swings in 0 to 3, legs in 4 to 9, then
// one each in 10 and 11. Type 1 uses 8, legs first, and types 2 and 3 have the six legs alone. If
// the allocation fails, foot_probes and scale_spring keep their earlier values.
void FUN_0014a940(JointMotionPart* p) {
  const s32 type = CharacterType(p->owner);
  static constexpr s32 kCounts[4] = {12, 8, 6, 6};
  if (type >= 0 && type < 4 && FUN_0015f0c8(p, kCounts[type])) {
    JointEntry* e = p->entries;
    p->foot_probes = 1;
    if (type == 0) {
      for (u32 i = 0; i < 4; ++i) Swing(&e[i], kType0Swings[i]);
      Legs(&e[4]);
      FUN_0015f7a8_n32(&e[10], 5, Exact(1.3f));
      FUN_0015f7c0(&e[11], 28);
      p->scale_spring = 1;
    } else if (type == 1) {
      Legs(&e[0]);
      Swing(&e[6], kType1Swings[0]);
      Swing(&e[7], kType1Swings[1]);
    } else {
      Legs(&e[0]);
    }
  } else if (type == 5) {
    p->foot_probes = 0;
  }
  // Reached for every type, with or without entries.
  p->scale = 1.0f;
  p->scale_rate = 0.0f;
  p->leg_heights[0] = p->leg_heights[1] = 1.0f;
  p->foot_slopes[0] = p->foot_slopes[1] = 0.0f;
}

// The entries pointer must be null and the owner set before FUN_0014a940 runs: it frees whatever
// entries it finds and reads the type through the owner.
JointMotionPart* FUN_0015f1a8(JointMotionPart* p, PlayableCharacterContext* owner) {
  p->count = 0;
  p->entries = nullptr;
  p->foot_probes = p->scale_spring = 0;
  p->owner = owner;
  p->table = qr::guest::kJointMotionPartMethods;
  p->registered = 0;
  FUN_0014a940(p);
  return p;
}

void FUN_0015f1f8(JointMotionPart* p, u32 flags) {
  p->table = qr::guest::kJointMotionPartMethods;
  // A registered part is reported to the owner's animator while its entries still exist; they are
  // freed on the next line.
  if (p->registered != 0) NotifyAnimatorUnlinked(GuestAddress(p), p->owner->common.base.owner);
  FreeEntries(p);
  p->table = qr::guest::kJointHookMethods;
  // Bit 0 of the flags asks for the part's own memory to be freed too; without it only the
  // contents are torn down.
  if ((flags & 1u) != 0) MemoryDeallocate_(p);
}

// The kind selects both the number of bytes cleared and the constructor, so the block must be at
// least that kind's size.
void* InitCharacterPart(CharacterPartKind kind, void* block, PlayableCharacterContext* character) {
  // Records come zero-filled from the factory: fields no constructor writes read 0.
  memset(block, 0, kCharacterPartSize[kind]);
  switch (kind) {
    case kCharacterJointMotionPart:
      return FUN_0015f1a8(static_cast<JointMotionPart*>(block), character);
    case kCharacterLookPart:
      return FUN_00147310(static_cast<LookController*>(block), character);
    case kCharacterPart304:
      return FUN_0013fee0(static_cast<CharacterCollisionProfile*>(block), character);
    case kCharacterPart64:
      return FUN_0015ea38(static_cast<CrouchPart*>(block), character);
    case kCharacterPart368:
      return FUN_001466b8(static_cast<SubStatePart*>(block), character);
    case kCharacterPart48:
      return FUN_0015edf0(static_cast<JumpController*>(block), character);
    case kCharacterGun:
      return FUN_00149f28(static_cast<Gun*>(block), character);
    case kCharacterPart20:
      return FUN_0015fe60(static_cast<SpinPart*>(block), character);
    case kCharacterPart160:
      return FUN_001602b8(static_cast<WalkController*>(block), character);
    case kCharacterPartKinds:
      break;
  }
  return block;
}

// The hull lies inside the part and lives no longer than it. Counting n up from 0 until null
// visits them all: two answers for the 304-byte part, one for the 368-byte part.
CollisionHull* CharacterPartHull(CharacterPartKind kind, void* part, u32 n) {
  if (kind == kCharacterPart304 && n < 2) {
    auto* p = static_cast<CharacterCollisionProfile*>(part);
    return n == 0 ? &p->standing : &p->low;
  }
  if (kind == kCharacterPart368 && n == 0) return &static_cast<SubStatePart*>(part)->block.hull;
  return nullptr;
}

// Answers the address of the holder, not the record in it, so a caller can change the holder
// itself. No kind is passed and the cast is unchecked: the part must be the 368-byte one.
ReferenceRecord** CharacterPartHolder(void* part, u32 n) {
  auto* p = static_cast<SubStatePart*>(part);
  switch (n) {
    case 0: return &p->block.marker;
    case 1: return &p->block.target;
    case 2: return &p->grabbed;
    default: return nullptr;
  }
}

namespace {
const ClassTableSlot kJointMotionSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &FUN_0015f1f8),
    QR_SLOT_METHOD(joint_listener_slot::kListen, 0, &FUN_0015f370),
    QR_SLOT_METHOD(joint_listener_slot::kStopListening, 0, &FUN_0015f3f0)};
}  // namespace
QR_CLASS_TABLE(CharacterJointMotionPart, qr::guest::kJointMotionPartMethods, kJointMotionSlots);

QR_RETAIL_PORT(0x0015F0C8, FUN_0015f0c8);
QR_RETAIL_PORT(0x0014A940, FUN_0014a940);
QR_RETAIL_PORT(0x0015F1A8, FUN_0015f1a8);
QR_RETAIL_PORT(0x0015F1F8, FUN_0015f1f8);
