// The shadow shapes, their levels and slots, and the ShadowNode's slot operations, destruction,
// per-frame update and class table (shadows.h).
#include "game/core/class_table.h"
#include "game/platform/float.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/render/shadows.h"

namespace {

constexpr u32 kShadowSlots = 4;
// CastActiveSlot needs these three bits of the owner's flags set together; one missing bit means
// no shadow.
constexpr u32 kCastFlags = (1u << 9) | (1u << 10) | (1u << 12);
constexpr gm::FloatConstant kLeastLength{0x3851B717u};  // 5e-5

// Fills the part shared by the three shape records. It writes through a ShadowHead pointer, so
// each record must begin with that layout. The offset starts as the first three floats of the
// default bounding box.
void InitHead(void* record, u32 kind) {
  auto* head = static_cast<ShadowHead*>(record);
  const f32* origin = reinterpret_cast<const f32*>(qr::guest::DefaultBbox());
  head->offset[0] = origin[0];
  head->offset[1] = origin[1];
  head->offset[2] = origin[2];
  head->one = 1.0f;
  head->kind = static_cast<u8>(kind);
}

// Bit (joint & 31), as a 32-bit shift sign-extended to 64 bits.
u64 JointBit(u32 joint) {
  // Joint 3 gives 8 and joint 32 wraps round to bit 0. Joint 31 gives 0xFFFFFFFF80000000, because
  // the sign extension sets the upper half as well.
  return static_cast<u64>(static_cast<s64>(static_cast<s32>(1u << (joint & 31u))));
}

}  // namespace

ShadowCircle* ShadowCircle::Construct(ShadowCircle* circle, u32 kind, u32 joint, f32 radius,
                                      f32 second) {
  InitHead(circle, kind);
  // Kept as the low 8 bits; the range is checked when the shadow is cast, not here.
  circle->joint = static_cast<u8>(joint);
  circle->radius = radius;
  circle->second_size = second;
  circle->next = 0;
  return circle;
}

ShadowCapsule* ShadowCapsule::Construct(ShadowCapsule* capsule, u32 kind, u32 first, u32 second,
                                        f32 radius) {
  InitHead(capsule, kind);
  capsule->first_joint = static_cast<u8>(first);
  capsule->second_joint = static_cast<u8>(second);
  capsule->radius = radius;
  capsule->next = 0;
  return capsule;
}

ShadowPlain* ShadowPlain::Construct(ShadowPlain* plain, u32 kind, f32 width, f32 depth) {
  InitHead(plain, kind);
  plain->width = width;
  plain->depth = depth;
  return plain;
}

ShadowPlain* ShadowPlain::ConstructSquare(ShadowPlain* plain, u32 kind, f32 size) {
  return Construct(plain, kind, size, size);
}

ShadowShapes* ShadowShapes::ConstructPlain(ShadowShapes* set, ShadowPlain* plain, f32 distance,
                                           f32 cast_length) {
  // The distance is cut to 10 bits and packed with its square above it: 20 becomes 20 + 400 * 1024
  // = 409620. The largest, 1023, has a square just under 2^20, so the two parts fit in 30 bits. A
  // distance of 1030 would wrap to 6.
  const u32 d = static_cast<u32>(FloatToInt(distance)) & 0x3FFu;
  set->joint_mask = 0;
  set->distance = d + d * d * 1024u;
  set->cast_length = cast_length;
  set->plain = GuestAddress(plain);
  set->circles = 0;
  set->capsules = 0;
  set->next = 0;
  return set;
}

ShadowShapes* ShadowShapes::Construct(ShadowShapes* set, f32 distance, f32 cast_length) {
  return ConstructPlain(set, nullptr, distance, cast_length);
}

// The level takes the shape over: Clear frees it along with the level's other shapes.
void ShadowShapes::SetPlain(ShadowShapes* set, ShadowPlain* plain) {
  set->plain = GuestAddress(plain);
}

// Puts the circle at the head of the list, so the last one added is cast first, which matters when
// the shadow table runs out of room. The circle's own `next` is overwritten and Clear later frees
// it, so it may belong to one level only. Its joint must be set beforehand, as the mask is built
// from it.
void ShadowShapes::AddCircle(ShadowShapes* set, ShadowCircle* circle) {
  circle->next = set->circles;
  set->circles = GuestAddress(circle);
  set->joint_mask |= JointBit(circle->joint);
}

void ShadowShapes::AddCapsule(ShadowShapes* set, ShadowCapsule* capsule) {
  capsule->next = set->capsules;
  set->capsules = GuestAddress(capsule);
  // Both ends are marked, since CastCapsule reads the matrices of both joints.
  set->joint_mask |= JointBit(capsule->second_joint) | JointBit(capsule->first_joint);
}

namespace {
// The list from `first` on, iteratively (a long list from script data must not exhaust the call
// depth); `first` itself freed only with bit 0 of flags.
template <typename Shape>
void DeleteShapes(Shape* first, u32 flags) {
  // The flag speaks for the first shape alone: flags of 3 free the whole list, flags of 2 leave
  // the first and free those behind it.
  bool free_it = (flags & 1u) != 0;
  for (Shape* s = first; s != nullptr;) {
    // Read before the shape is freed, as the link lies inside it.
    Shape* next = GuestPointer<Shape>(s->next);
    if (free_it) MemoryDeallocate_(s);
    free_it = true;
    s = next;
  }
}
}  // namespace

void DeleteShadowCircles(ShadowCircle* first, u32 flags) { DeleteShapes(first, flags); }
void DeleteShadowCapsules(ShadowCapsule* first, u32 flags) { DeleteShapes(first, flags); }

// Frees the level's shapes and the levels chained behind it, but not the level itself, which is
// left to the caller. Its fields end up zero, so a second Clear finds nothing to free.
void ShadowShapes::Clear(ShadowShapes* set) {
  if (set->plain != 0) MemoryDeallocate_(GuestPointer<void>(set->plain));
  if (set->circles != 0) DeleteShadowCircles(GuestPointer<ShadowCircle>(set->circles), 3);
  if (set->capsules != 0) DeleteShadowCapsules(GuestPointer<ShadowCapsule>(set->capsules), 3);
  // The further levels, one after the other (each emptied before it is freed).
  u32 next = set->next;
  set->joint_mask = 0;
  set->plain = set->circles = set->capsules = set->next = 0;
  while (next != 0) {
    ShadowShapes* level = GuestPointer<ShadowShapes>(next);
    next = level->next;
    // Cutting the link first keeps the inner Clear to this one level, so the recursion goes one
    // call deep however long the chain is.
    level->next = 0;
    Clear(level);
    MemoryDeallocate_(level);
  }
}

ShadowSlot* ShadowSlot::Construct(ShadowSlot* slot, ShadowShapes* first, f32 cast_length) {
  slot->first = GuestAddress(first);
  slot->cast_length = cast_length;
  // Worked out once, from the level given here. A slot without a level gets 0, and CastActiveSlot
  // then stops at its distance test, since no unsigned distance is below 0.
  slot->reach = first != nullptr ? ShadowLevelReach(first) : 0;
  return slot;
}

// The numbers do not run in step: 188 gives 2 and 189 gives 1. Tokens 269 to 272 repeat the
// pattern of 187 to 190 with 4 added, and other tokens give -1.
s32 ShadowShapeOfToken(u32 id) {
  switch (id) {
    case 187: return 0;
    case 188: return 2;
    case 189: return 1;
    case 190: return 3;
    case 269: return 4;
    case 270: return 6;
    case 271: return 5;
    case 272: return 7;
    default: return -1;
  }
}

u32 ShadowNode::GetClassId(ShadowNode*) { return kShadowNodeClassId; }

// The node owns its slots: the old slot goes first, with its first level and, through Clear, the
// levels chained to that. The new slot must therefore not be the one already stored. Null just
// empties the place, and an n of 4 or more changes nothing.
void ShadowNode::SetSlot(ShadowNode* node, u32 n, ShadowSlot* slot) {
  if (n >= kShadowSlots) return;
  if (node->slots[n] != 0) {
    ShadowSlot* old = GuestPointer<ShadowSlot>(node->slots[n]);
    if (old->first != 0) {
      ShadowShapes* level = GuestPointer<ShadowShapes>(old->first);
      ShadowShapes::Clear(level);
      MemoryDeallocate_(level);
    }
    MemoryDeallocate_(old);
  }
  node->slots[n] = GuestAddress(slot);
}

void ShadowNode::ClearSlot(ShadowNode* node, u32 n) { SetSlot(node, n, nullptr); }

void ShadowNode::Destroy(ShadowNode* node, u32 flags) {
  node->base.table = qr::guest::kShadowNodeMethods;
  // The slots are emptied before DestroyNode_ receives the flags, while the node's fields can
  // still be read.
  for (u32 n = 0; n < kShadowSlots; ++n) ClearSlot(node, n);
  DestroyNode_(&node->base, flags);
}

namespace {

// The level for distance f and its blended cast length; null beyond the last level.
ShadowShapes* LevelFor(const ShadowSlot* slot, u32 f, f32* length) {
  // Levels must come in rising distance; one that is not beyond its predecessor is never picked.
  // This also keeps upper - lower above 0 in the division.
  u32 lower = 0;
  f32 lower_length = slot->cast_length;
  for (ShadowShapes* level = GuestPointer<ShadowShapes>(slot->first); level != nullptr;
       level = GuestPointer<ShadowShapes>(level->next)) {
    const u32 upper = ShadowLevelDistance(level);
    if (f < upper) {
      // With a slot length of 2, a level at 20 with length 4 and one at 40 with length 0, f = 10
      // gives t = 0.5 and a length of 3, f = 30 gives 2, and f = 40 finds no level.
      const f32 t = static_cast<f32>(static_cast<s32>(f - lower)) /
                    static_cast<f32>(static_cast<s32>(upper - lower));
      *length = level->cast_length * t + lower_length * (1.0f - t);
      return level;
    }
    lower = upper;
    lower_length = level->cast_length;
  }
  return nullptr;
}

// Casts the shown slot's level for the owner's current distance. A missing owner, a slot number
// out of range or an empty slot ends it quietly.
void CastActiveSlot(ShadowNode* node) {
  InstanceContext* c = node->base.owner;
  if (c == nullptr || (c->flags & kCastFlags) != kCastFlags) return;
  if (node->shown_slot >= kShadowSlots || node->slots[node->shown_slot] == 0) return;
  const ShadowSlot* slot = GuestPointer<ShadowSlot>(node->slots[node->shown_slot]);
  // The low 24 bits hold a squared distance, so the test against reach needs no square root; 400
  // here becomes f = 20 below. A 24-bit value also converts to f32 exactly.
  const u32 d = c->distance_clock & 0xFFFFFFu;
  if (d >= slot->reach) return;
  const u32 f =
      static_cast<u32>(FloatToInt(__builtin_sqrtf(static_cast<f32>(static_cast<s32>(d)))));
  f32 length = 0.0f;
  ShadowShapes* level = LevelFor(slot, f, &length);
  // A blended length near 0 casts nothing; the absolute value lets negative lengths through.
  if (level != nullptr && __builtin_fabsf(length) > kLeastLength) CastShadow(level, c, length);
}

}  // namespace

// Casts the shadow before the common node update, whose result is returned unchanged.
s32 ShadowNode::Update(ShadowNode* node, TimeClock* clock) {
  CastActiveSlot(node);
  return UpdateNode(&node->base, clock);
}

namespace {
// Destroy and Update are the node's own methods here; entries such as NodeIgnoresRestart are
// functions that take no part in the shadow work above.
const ClassTableSlot kShadowNodeSlots[] = {
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &ShadowNode::Destroy),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &SetContextIfNone),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &NodeAgreesToChange),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &ShadowNodeClass),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),
    QR_SLOT_METHOD(node_slot::kRestart, 0, &NodeIgnoresRestart),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &ShadowNode::Update),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted),
};
}  // namespace
// Tied to the same table address that Destroy writes back into the node.
QR_CLASS_TABLE(ShadowNode, qr::guest::kShadowNodeMethods, kShadowNodeSlots);
