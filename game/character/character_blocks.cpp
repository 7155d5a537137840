/*
 * Builds and resets the part blocks of a playable character. Several constructors store the owner
 * and then run the same code a later reset uses; that code reads the character's properties or
 * type through the owner, so the owner has to be set first. The gun and the sub-state part embed
 * barrel blocks, which are cleared, given a volume and then given their rule pairs. The collision
 * profile turns a per-type table row into stored sizes and probes, and those sizes into two box
 * hulls.
 */
#include "game/character/character_blocks.h"

#include "game/animation/animation_player.h"
#include "game/character/character_parts.h"
#include "game/character/part_operations.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/props_holder.h"
#include "game/libc/string.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kCrouchState = 0x400;
constexpr u32 kCrouchSquash = 0x800;
constexpr u32 kSubState = 224;
constexpr u32 kJumpState = 656;
constexpr u32 kSpinState = 64;
constexpr u32 kGunCounters = 125552;  // ammunition 15, second counter 5
constexpr u32 kBarrelKeptFlags = 0x1F00;
constexpr u32 kPairCountShift = 8;
constexpr u32 kPairCountMask = 0xFu << kPairCountShift;

Vector4 Origin() {
  Vector4 v = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  v.w = 1.0f;
  return v;
}
// The six block offsets the start-up writes after the camera's own tuning vectors.
Vector4 BlockOffset(u32 n) {
  return GuestPointer<const Vector4>(qr::guest::kCameraTuningVectors)[6 + n];
}

const InstancePropsHolderBase* Holder(const PlayableCharacterContext* c) {
  return c->common.base.holder;
}
InstanceCreationHelperPlayableCharacter* Body(PlayableCharacterContext* c) {
  return reinterpret_cast<InstanceCreationHelperPlayableCharacter*>(c->common.base.helper);
}

// The slot is nulled only when HolderTarget finds something; otherwise it keeps its value, so a
// caller that needs null must store it itself.
void DropLive(ReferenceRecord** holder) {
  if (HolderTarget(holder) == nullptr) return;
  RemoveReference(holder);
  *holder = nullptr;
}

void BuildBarrel(BarrelBlock* b, u32 offset, f32 x, f32 y, f32 z, bool first_form) {
  b->offset = BlockOffset(offset);
  if (first_form) {
    FUN_00161c68_n32(b, x, y, z);
  } else {
    FUN_00161c38_n32(b, x, y, z);
  }
}

}  // namespace

BarrelBlock* FUN_0015d098(BarrelBlock* b) {
  b->target = b->marker = nullptr;
  b->blocking_classes = 0;
  InitHull(&b->hull);
  b->target_time = 0;
  b->flags = 0;
  DropLive(&b->target);
  DropLive(&b->marker);
  return b;
}

void FUN_0015d0e8(BarrelBlock* b) {
  b->target_time = 0;
  // The mask spares the pair count, so pairs appended at construction stay in force after a reset;
  // the volume and its offset are not touched either.
  b->flags &= kBarrelKeptFlags;
  DropLive(&b->target);
  DropLive(&b->marker);
}

void FUN_00161c68_n32(BarrelBlock* b, f32 x, f32 y, f32 z) {
  b->dimensions[0] = x;
  b->dimensions[1] = y;
  b->dimensions[2] = z;
  TargetLockMakeHull(AsTargetLock(b), 1);
}
void FUN_00161c38_n32(BarrelBlock* b, f32 x, f32 y, f32 z) {
  b->dimensions[0] = x;
  b->dimensions[1] = y;
  b->dimensions[2] = z;
  TargetLockMakeHull(AsTargetLock(b), 0);
}

void FUN_00161d58(BarrelBlock* b, u32 first, u32 second) {
  // With flags 0x200 the pair lands in pairs[2] and the count bits become 0x300. At 15 the next
  // count would be 0x1000; the mask drops that carry, which would otherwise reach bit 12, a bit
  // the reset keeps.
  const u32 n = (b->flags & kPairCountMask) >> kPairCountShift;
  b->pairs[n][0] = static_cast<u8>(first);
  b->pairs[n][1] = static_cast<u8>(second);
  b->flags = (b->flags & ~kPairCountMask) | (((n + 1) << kPairCountShift) & kPairCountMask);
}

CrouchPart* FUN_0015ea38(CrouchPart* p, PlayableCharacterContext* owner) {
  p->owner = owner;
  FUN_0015ea90(p);
  return p;
}
void FUN_0015ea90(CrouchPart* p) {
  const f32 squash = GetFloatPropAtIndex(Holder(p->owner), 41);
  // The magnitude is compared, so a negative property counts too: the state is 0xC00 for a value
  // beyond the threshold and 0x400 otherwise.
  p->state = kCrouchState | (gm::Abs(squash) > gm::kZeroComponent ? kCrouchSquash : 0u);
  p->strength = 1.0f;
}
void FUN_0015ea68(CrouchPart* p, u32 flags) {
  if ((flags & 1u) != 0) MemoryDeallocate_(p);
}

SubStatePart* FUN_001466b8(SubStatePart* p, PlayableCharacterContext* owner) {
  p->owner = owner;
  p->grabbed = nullptr;  // the 0.0 the constructor stores
  FUN_0015d098(&p->block);
  p->state = kSubState;
  DropLive(&p->grabbed);
  p->pressed_at = 0;
  p->stamp = p->duration = 0;
  FUN_0015d0e8(&p->block);
  BuildBarrel(&p->block, 0, 10.0f, 1.0f, 7.0f, true);
  // Appended after the block's reset and not repeated by FUN_00146740, which relies on the pair
  // count surviving.
  FUN_00161d58(&p->block, 17, 1);
  return p;
}
void FUN_00146740(SubStatePart* p) {
  p->state = kSubState;
  DropLive(&p->grabbed);
  p->grabbed = nullptr;
  p->pressed_at = 0;
  p->stamp = p->duration = 0;
  FUN_0015d0e8(&p->block);
}

JumpController* FUN_0015edf0(JumpController* p, PlayableCharacterContext* owner) {
  p->owner = owner;
  FUN_00149780(p);
  return p;
}
void FUN_00149780(JumpController* p) {
  const InstancePropsHolderBase* holder = Holder(p->owner);
  p->state = kJumpState;
  p->gravity = GetFloatPropAtIndex(holder, 1);
  p->speed_bits = 0;
  p->air_speed = GetFloatPropAtIndex(holder, 15);
  GetFlagPropAtIndex(&p->air_turn_limit, holder, 6);
  p->words_24[0] = p->words_24[1] = p->words_24[2] = p->words_24[3] = 0;
  // The body gets its own copy of gravity as raw bits, so the owner's helper must exist before
  // this runs, and a later change to the part's gravity does not reach that copy by itself.
  Body(p->owner)->reserved = __builtin_bit_cast(u32, p->gravity);
}
void FUN_0015ee20(JumpController* p, u32 flags) {
  if ((flags & 1u) != 0) MemoryDeallocate_(p);
}

Gun* FUN_00149f28(Gun* g, PlayableCharacterContext* owner) {
  g->reference = nullptr;  // 0.0 as the gun writes it
  g->owner = owner;
  for (BarrelBlock& b : g->barrels) FUN_0015d098(&b);
  g->state_start = 0;
  // The packed word is 15 << 13 (122880) plus 5 << 9 (2560) plus 0x70 in the low bits, so changing
  // one starting count means recomputing the whole constant.
  g->counters = kGunCounters;
  g->state_ticks = 0;
  g->stamp = 0;
  g->strength = -1.0f;
  for (BarrelBlock& b : g->barrels) FUN_0015d0e8(&b);
  BuildBarrel(&g->barrels[0], 2, 20.0f, 1.25f, 7.5f, true);
  // Call order fixes the slots: 13 goes to pair 0, 16 to pair 1 and 15 to pair 2, leaving a count
  // of 3.
  FUN_00161d58(&g->barrels[0], 13, 3);
  FUN_00161d58(&g->barrels[0], 16, 2);
  FUN_00161d58(&g->barrels[0], 15, 1);
  BuildBarrel(&g->barrels[1], 3, 50.0f, 1.25f, 24.0f, false);
  FUN_00161d58(&g->barrels[1], 16, 2);
  FUN_00161d58(&g->barrels[1], 15, 1);
  BuildBarrel(&g->barrels[2], 4, 40.0f, 2.5f, 15.0f, false);
  FUN_00161d58(&g->barrels[2], 16, 2);
  FUN_00161d58(&g->barrels[2], 15, 1);
  BuildBarrel(&g->barrels[3], 5, 50.0f, 10.0f, 10.0f, true);
  FUN_00161d58(&g->barrels[3], 16, 1);
  return g;
}

SpinPart* FUN_0015fe60(SpinPart* p, PlayableCharacterContext* owner) {
  p->owner = owner;
  FUN_0015feb8(p);
  return p;
}
void FUN_0015feb8(SpinPart* p) {
  p->state = kSpinState;
  p->angle = 0;
}
void FUN_0015fe90(SpinPart* p, u32 flags) {
  if ((flags & 1u) != 0) MemoryDeallocate_(p);
}

// Only some fields are written here; the rest rely on the block being zero-filled when made, so
// building over a used block would keep stale values.
WalkController* FUN_001602b8(WalkController* p, PlayableCharacterContext* owner) {
  p->state = 1;
  p->reserved = 0;
  p->vector_64 = p->vector_112 = p->vector_128 = Origin();
  p->owner = owner;
  p->words_92[0] = p->words_92[1] = 0;
  p->words_144[0] = p->words_144[1] = 0;
  return p;
}

LookController* FUN_00147310(LookController* l, PlayableCharacterContext* owner) {
  l->table = LookControllerTable();
  l->owner = owner;
  l->registered = 0;
  const f32 limits[5] = {-1.0f, 0.5f, 1.0f, -1.0f, 1.0f};
  memcpy(l->limits, limits, sizeof(limits));
  FUN_00147380(l);
  return l;
}

CharacterCollisionProfile* FUN_0013fee0(CharacterCollisionProfile* p,
                                        PlayableCharacterContext* owner) {
  // The type is read through the owner and the boxes are built into initialised hulls, so
  // FUN_0013c6c8 has to come last.
  p->owner = owner;
  InitHull(&p->standing);
  InitHull(&p->low);
  FUN_0013c6c8(p);
  return p;
}
void FUN_0013ff48(CharacterCollisionProfile* p, u32 flags) {
  // The hulls are embedded in the block, so they are torn down before its memory is given back, in
  // the reverse of their construction order.
  HullDestroy(&p->low, 2);
  HullDestroy(&p->standing, 2);
  if ((flags & 1u) != 0) MemoryDeallocate_(p);
}

namespace {

struct Probe {
  u32 joint;
  f32 x, y, z;
  f32 weight;
};
struct ProfileRow {
  f32 height, half_width, low_height, low_half_width;
  const Probe* probes;
  s32 count;
};
constexpr Probe kType0Probes[] = {{7, 0, 0, 0.2f, 1.0f}, {6, 0, 0, 0.2f, 1.0f}, {0, 0, 0, 0, 4.0f},
                                  {1, 0, 0, 0.13f, 1.6f}, {4, 0, 0, 0, 3.0f},   {3, 0, 0, 0, 3.0f}};
constexpr Probe kType1Probes[] = {{4, 0, 0, 0, 4.0f}, {3, 0, 0, 0, 4.0f}, {1, 0, 0, 0, 4.0f}};
constexpr Probe kType3Probes[] = {{4, 0, 0, 0, 0.7f}, {3, 0, 0, 0, 0.7f}, {2, 0, 0, 0, 1.0f},
                                  {1, 0, 0.35f, 0, 1.0f}};
constexpr Probe kType5Probes[] = {{7, 0, 0, 3.0f, 2.0f},     {6, 0, 0, -3.0f, 2.0f},
                                  {13, 0, 0, 0, 2.0f},       {14, 0, 0, -2.0f, 4.0f},
                                  {16, 0, 0, -2.0f, 4.0f},   {9, 0, -1.0f, 3.2f, 4.0f},
                                  {10, 0, -1.0f, 3.2f, 4.0f}};
// Indexed by character type. The last number of a row is written by hand and must equal the length
// of its probe table; a larger one would read past the end.
constexpr ProfileRow kProfiles[6] = {
    {1.8f, 0.29f, 0.75f, 0.29f, kType0Probes, 6}, {1.8f, 0.29f, 0.75f, 0.29f, kType1Probes, 3},
    {2.0f, 0.29f, 0.75f, 0.29f, nullptr, 0},      {1.8f, 0.29f, 0.75f, 0.29f, kType3Probes, 4},
    {1.0f, 0.5f, 1.0f, 0.5f, nullptr, 0},         {9.0f, 1.6f, 5.5f, 1.6f, kType5Probes, 7}};
static_assert(sizeof(kType5Probes) / sizeof(Probe) <= kMaxLimbProbes);

void WriteProfile(CharacterCollisionProfile* p, const ProfileRow& row) {
  p->height = Exact(row.height);
  p->half_width = Exact(row.half_width);
  p->low_height = Exact(row.low_height);
  p->low_half_width = Exact(row.low_half_width);
  // Slots from row.count up are not cleared: a type 0 row written over a type 5 one leaves slot 6
  // as it was, so readers must stop at probe_count.
  for (s32 i = 0; i < row.count; ++i) {
    const Probe& q = row.probes[i];
    p->probe_joints[i] = q.joint;
    p->probe_offsets[i] = Vector4{Exact(q.x), Exact(q.y), Exact(q.z), 1.0f};
    p->probe_weights[i] = Exact(q.weight);
  }
  p->probe_count = row.count;
}

void BuildBox(CollisionHull* hull, f32 height, f32 half_width) {
  // The box stands on y = 0 and is centred in x and z: height 1.8 and half width 0.29 give corners
  // (-0.29, 0, -0.29) and (0.29, 1.8, 0.29).
  const Vector4 high{half_width, height, half_width, 1.0f};
  const Vector4 low{-half_width, 0.0f, -half_width, 1.0f};
  BuildBoxHull(hull, &low, &high);
}

}  // namespace

void FUN_0013c6c8(CharacterCollisionProfile* p) {
  const s32 type = CharacterType(p->owner);
  // Another type keeps the values it has: 0 in a fresh (zero-filled) profile.
  if (type >= 0 && type < 6) WriteProfile(p, kProfiles[type]);
  // Built from the stored sizes rather than the row, so an unlisted type still gets boxes. Type 4
  // has equal standing and low sizes, hence two identical boxes.
  BuildBox(&p->standing, p->height, p->half_width);
  BuildBox(&p->low, p->low_height, p->low_half_width);
}
// Neither this nor the next function rebuilds the hulls, which keep the shape of their last build.
void FUN_0013c3c0(CharacterCollisionProfile* p) { WriteProfile(p, kProfiles[0]); }
void FUN_0013c540(CharacterCollisionProfile* p) { WriteProfile(p, kProfiles[5]); }

QR_RETAIL_PORT(0x0015D098, FUN_0015d098);
QR_RETAIL_PORT(0x0015D0E8, FUN_0015d0e8);
QR_RETAIL_PORT(0x00161C68, FUN_00161c68_n32);
QR_RETAIL_PORT(0x00161C38, FUN_00161c38_n32);
QR_RETAIL_PORT(0x00161D58, FUN_00161d58);
QR_RETAIL_PORT(0x0015EA38, FUN_0015ea38);
QR_RETAIL_PORT(0x0015EA90, FUN_0015ea90);
QR_RETAIL_PORT(0x0015EA68, FUN_0015ea68);
QR_RETAIL_PORT(0x001466B8, FUN_001466b8);
QR_RETAIL_PORT(0x00146740, FUN_00146740);
QR_RETAIL_PORT(0x0015EDF0, FUN_0015edf0);
QR_RETAIL_PORT(0x00149780, FUN_00149780);
QR_RETAIL_PORT(0x0015EE20, FUN_0015ee20);
QR_RETAIL_PORT(0x00149F28, FUN_00149f28);
QR_RETAIL_PORT(0x0015FE60, FUN_0015fe60);
QR_RETAIL_PORT(0x0015FEB8, FUN_0015feb8);
QR_RETAIL_PORT(0x0015FE90, FUN_0015fe90);
QR_RETAIL_PORT(0x001602B8, FUN_001602b8);
QR_RETAIL_PORT(0x00147310, FUN_00147310);
QR_RETAIL_PORT(0x0013FEE0, FUN_0013fee0);
QR_RETAIL_PORT(0x0013FF48, FUN_0013ff48);
QR_RETAIL_PORT(0x0013C6C8, FUN_0013c6c8);
QR_RETAIL_PORT(0x0013C3C0, FUN_0013c3c0);
QR_RETAIL_PORT(0x0013C540, FUN_0013c540);
