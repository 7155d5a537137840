// The plain object instance contexts (types 1, 3, 4, 5, 6 and 8), the class tables of the base and
// common classes and of these types, and the shared constants set at start.
#include "game/core/class_table.h"
#include "game/core/colour.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/objects/object_contexts.h"
#include "game/platform/ports.h"
#include "game/instances/props_holder.h"
#include "game/world/chunk_link.h"
#include "game/world/collision_hull.h"

namespace {

constexpr u32 kOwnerNotifiesDamage = 1u << 15;
// With this bit set, type 3 damage neither replaces the stored record nor queues a starter slot.
// CommonObjectStart writes it from instance flag bit 16.
constexpr u32 kEventsNoStarters = 1u << 10;
constexpr u32 kEventsKind3 = 1u << 13;
constexpr u32 kOwnerMarked = 1u << 17;        // set by type 6's start
constexpr u32 kInstanceSnaps = 1u << 18;      // instance flag: type 3 snaps to the ground

// The state word lives in the creation helper, not in the context, and comes back by reference so
// callers change it in place. The cast is unchecked: the context must have been made with a type 3
// helper.
u32& Type3State(ObjectInstanceContextType3* x) {
  return reinterpret_cast<InstanceCreationHelperType3*>(x->common.base.helper)->state;
}

// After the common start: a box shadow of the kind on a first start when the owner has none.
void StartShadow(ObjectInstanceContextBase* x, u32 restart, u32 kind) {
  // A restart adds no shadow, and an owner that already has a node of class 10 keeps the one it
  // has, so shadows don't pile up.
  if (restart == 0 && GetGameNode_(&x->owner->nodes, kContextShadowNodeClass) == nullptr)
    AddBoxShadow(x->owner, kind);
}

// The object node is told first, so it hears of a hit even when starters are off. Unlike
// CommonObjectDamage, this copies the record without looking at its valid byte.
void Type3NotifyAndStore(ObjectInstanceContextType3* x, const DamageRecord* d, InstanceContext* s,
                         u32 notify) {
  InstanceContext* c = x->common.base.owner;
  if (notify != 0 && (c->flags & kOwnerNotifiesDamage) != 0) {
    if (GameNode* node = GetGameNode_(&c->nodes, kObjectNodeClassOfContext)) {
      CallClassTableAt(node, GameNode::kTableWord, agent_slot::kNotifyDamage, GuestAddress(s),
                       d->point.w);
    }
  }
  if ((x->common.base.helper->events & kEventsNoStarters) != 0) return;
  x->common.base.damage = *d;
  QueueStarterSlot(&x->common.base, 2, s);
}

// Type 3's operations 23 to 26 that the game leaves open: 25 sets the follow mode by its argument,
// 26 clears it; 23 (the follow step) and 24 do nothing.
void Type3FollowStep(ObjectInstanceContextType3*, TimeClock*) {}
void Type3Operation24(ObjectInstanceContextType3*, s32) {}
void Type3SetFollow(ObjectInstanceContextType3* x, s32 on) {
  // Any nonzero argument counts as on, so 2 sets the same single bit as 1. The other state bits,
  // the byte at bits 6-13 among them, stay as they were.
  Type3State(x) = (Type3State(x) & ~kType3Follows) | (on != 0 ? kType3Follows : 0u);
}
void Type3StopFollow(ObjectInstanceContextType3* x, s32) { Type3State(x) &= ~kType3Follows; }

}  // namespace

ObjectInstanceContextType3* InitObjectContextType3(ObjectInstanceContextType3* x,
                                                   const InstanceConstructor* c,
                                                   InstancePropsHolderBase* holder,
                                                   InstanceCreationHelperBase* helper) {
  InitObjectInstanceContext(&x->common, c, holder, helper);
  // Has to follow InitObjectInstanceContext, which writes the common class's table into the same
  // word; the other way round, type 3 would run with the common operations.
  x->common.base.table = qr::guest::kObjectInstanceContextType3Methods;
  x->vector = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  x->vector.w = 1.0f;
  return x;
}

// The notify argument is ignored, so the object node never hears of the hit from here.
void Type1Damage(ObjectInstanceContext* x, const DamageRecord* d, InstanceContext* source, u32) {
  x->base.damage = *d;  // whatever its valid byte says
  QueueStarterSlot(&x->base, 2, source);
}

void Type3Start(ObjectInstanceContextType3* x, u32 restart) {
  ObjectInstanceContextBase* b = &x->common.base;
  // Goes first because it resets the creation helper, which holds the state word changed below.
  CommonObjectStart(&x->common, restart);
  // Only the low byte is kept: a property of 300 (0x12C) gives 44, and -1 gives 255.
  const u32 byte = static_cast<u32>(GetInstanceIntProp(b->holder, 2)) & 0xFFu;
  // Bit 0 and bits 6-13 are cleared before the new values are ORed in, or a restart would mix old
  // and new. Bits 1-5, follow and notice among them, survive. A byte of 100 lands as 100 << 6 =
  // 6400.
  u32 state = Type3State(x) & ~(kType3Snaps | (0xFFu << kType3StateByteShift));
  if ((b->holder->instance_flags & kInstanceSnaps) != 0) state |= kType3Snaps;
  Type3State(x) = state | (byte << kType3StateByteShift);
  if ((state & kType3Snaps) != 0) SnapInstanceToGround(b);
  StartShadow(b, restart, 4);
}

// The limits are squared lengths, about 3.2 and 14.1 units. A vector of length 5 (25) queues slot
// 3 alone; one of length 15 (225) queues slot 3, then slot 2. Exactly 10 queues nothing, and the
// answer is 1 in each case.
s32 Type3Impact(ObjectInstanceContextType3* x, InstanceContext* other, s32, const Vector4* v) {
  const f32 q = gm::LengthSquared3(v);
  if (q > 10.0f) QueueStarterSlot(&x->common.base, 3, other);
  if (q > 200.0f) QueueStarterSlot(&x->common.base, 2, other);
  return 1;
}

void Type3Damage(ObjectInstanceContextType3* x, const DamageRecord* d, InstanceContext* source,
                 u32 notify) {
  Type3NotifyAndStore(x, d, source, notify);
}

// The next chunk is read as a link view, whose flag decides. On a refusal the vector is left
// untouched; it goes through the link only when the answer is 1, so it keeps step with the
// object's chunk.
s32 Type3CanChangeChunk(ObjectInstanceContextType3* x, ChunkData*, ChunkData* next) {
  LinkView* link = reinterpret_cast<LinkView*>(next);
  if ((link->flags & kLinkViewPassesAttached) == 0) return 0;  // a type-3 object stays in its chunk
  TransformVectorThroughLink(link, &x->vector, 0);
  return 1;
}

// The three branches exclude each other: following wins over snapping, and the vector test runs
// only when neither bit is set. Operations 23 and 24 are called through the class table, so a
// class with its own entries there gets its own bodies.
void Type3Update(ObjectInstanceContextType3* x, TimeClock* clock) {
  ObjectInstanceContextBase* b = &x->common.base;
  const u32 state = Type3State(x);
  if ((state & kType3Follows) != 0) {
    CallAgentOp(b, agent_op::kOperation23, clock);
  } else if ((state & kType3Snaps) != 0) {
    SnapInstanceToGround(b);
  } else {
    const Vector4* down = GuestPointer<const Vector4>(qr::guest::kObjectDownVector);
    // With the down vector (0, -1, 0) this is just -y: a y of -12 gives 12, which passes a
    // property of 10. An equal value does not pass.
    const f32 dot = (x->vector.x * down->x + x->vector.y * down->y) + x->vector.z * down->z;
    if (dot > GetFloatPropAtIndex(b->holder, 3)) CallAgentOp(b, agent_op::kOperation24, 1);
  }
}

// In type 3's own table operation 25 sets the follow bit, so the next Type3Update takes its first
// branch and no longer snaps or tests the vector.
void Type3Notice(ObjectInstanceContextType3* x) {
  if ((Type3State(x) & kType3Notice) != 0) CallAgentOp(&x->common.base, agent_op::kOperation25, 1);
}

void Type4Start(ObjectInstanceContext* x, u32 restart) {
  CommonObjectStart(x, restart);
  StartShadow(&x->base, restart, 5);
}

// The vector is not looked at, so the lightest contact queues slot 3 once the enable bit is set.
// Without that bit the answer is 0 and nothing is queued.
s32 Type4Impact(ObjectInstanceContext* x, InstanceContext* other, s32, const Vector4*) {
  if ((x->base.helper->events & kEventsKind3) == 0) return 0;
  QueueStarterSlot(&x->base, 3, other);
  return 1;
}

void Type6Start(ObjectInstanceContext* x, u32 restart) {
  CommonObjectStart(x, restart);
  // Bit 17 is none of the owner bits CommonObjectStart rewrites (3, 4, 10 and 12). It is set on
  // restarts too.
  x->base.owner->flags |= kOwnerMarked;
}

// Replaces the common damage operation with nothing: no record stored, no slot queued, no node
// told.
void Type8Damage(ObjectInstanceContext*, const DamageRecord*, InstanceContext*, u32) {}

// Must run before the first Type3Update, which reads the down vector from guest memory.
void InitObjectContextConstants() {
  *GuestPointer<Vector4>(qr::guest::kObjectUpVector) = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  *GuestPointer<Vector4>(qr::guest::kObjectDownVector) = Vector4{0.0f, -1.0f, 0.0f, 1.0f};
  *GuestPointer<Vector4>(qr::guest::kSpringHungGravity) = Vector4{0.0f, -25.0f, 0.0f, 1.0f};
  qr::guest::CharacterZero() = 0.0f;
  qr::guest::CharacterSmallSteps()[0] = gm::Bits(0x3C23D70Au);  // 0.01
  qr::guest::CharacterSmallSteps()[1] = gm::Bits(0x3C23D70Au);
  ColourSet(&qr::guest::CharacterShadowColour(), 0.0f, 0.0f, 0.0f, 0.5f);
  s32* angles = GuestPointer<s32>(qr::guest::kCharacterAngles);
  // Mode 0 is used with radians here, mode 1 with degrees in the loop below.
  AngleFrom(&angles[0], 0, gm::Bits(0x3F490FDBu));  // 45 degrees in radians
  const f32 degrees[] = {-135.0f, 135.0f, -45.0f, 45.0f};
  // Angles start two words apart: the one above at word 0, these at words 2, 4, 6 and 8.
  for (u32 i = 0; i < 4; ++i) AngleFrom(&angles[2 * (i + 1)], 1, degrees[i]);
  qr::guest::CharacterLimit() = 384;
  InitHull(GuestPointer<CollisionHull>(qr::guest::kCharacterEmptyHull));
}

namespace {
// clang-format off
// The base's table ends at operation 19 (the base is in force only while a context is made or
// destroyed).
const ClassTableSlot kBaseSlots[] = {QR_AGENT_SLOTS_TO_19(
    AgentStartDefault, DestroyObjectInstanceContext, AgentAnswersZero, AgentDoesNothing, AgentImpactDefault,
    AgentDamageDefault, AgentCanChangeChunkDefault, AgentGetPointDefault, AgentAnswersZero, AgentLookPositionDefault,
    AgentDoesNothing, AgentNoticeOfTwo)};
// The four arguments are all that differs between the plain types. The destroy entry is fixed to
// DestroyObjectContext, so each of them releases its holder and helper the same way.
#define QR_PLAIN_SLOTS(start, impact, damage, event)                                                              \
  QR_AGENT_SLOTS(start, DestroyObjectContext, AgentAnswersZero, AgentDoesNothing, impact, damage,                 \
                 AgentCanChangeChunkDefault, AgentGetPointDefault, AgentAnswersZero, AgentLookPositionDefault,    \
                 AgentDoesNothing, AgentNoticeOfTwo, event, AgentUpdateDefault)
const ClassTableSlot kCommonSlots[] = {
    QR_PLAIN_SLOTS(CommonObjectStart, AgentImpactDefault, CommonObjectDamage, CommonObjectEvent)};
const ClassTableSlot kType1Slots[] = {
    QR_PLAIN_SLOTS(CommonObjectStart, AgentImpactDefault, Type1Damage, CommonObjectEvent)};
const ClassTableSlot kType4Slots[] = {
    QR_PLAIN_SLOTS(Type4Start, Type4Impact, CommonObjectDamage, CommonObjectEvent)};
const ClassTableSlot kType6Slots[] = {
    QR_PLAIN_SLOTS(Type6Start, AgentImpactDefault, CommonObjectDamage, CommonObjectEvent)};
const ClassTableSlot kType8Slots[] = {
    QR_PLAIN_SLOTS(CommonObjectStart, AgentImpactDefault, Type8Damage, CommonObjectEvent)};
#undef QR_PLAIN_SLOTS
// Needs its own list because Type3Update and Type3Notice call operations 23, 24 and 25, which the
// plain tables lack. A class that reuses those two functions needs these entries as well.
const ClassTableSlot kType3Slots[] = {
    QR_AGENT_SLOTS(Type3Start, DestroyObjectContext, AgentAnswersZero, AgentDoesNothing, Type3Impact, Type3Damage,
                   Type3CanChangeChunk, AgentGetPointDefault, AgentAnswersZero, AgentLookPositionDefault, Type3Notice,
                   AgentNoticeOfTwo, CommonObjectEvent, Type3Update),
    QR_SLOT_METHOD(agent_op::kOperation23, 0, &Type3FollowStep),
    QR_SLOT_METHOD(agent_op::kOperation24, 0, &Type3Operation24),
    QR_SLOT_METHOD(agent_op::kOperation25, 0, &Type3SetFollow),
    QR_SLOT_METHOD(agent_op::kOperation26, 0, &Type3StopFollow)};
// clang-format on
}  // namespace
QR_RETAIL_PORT(0x0013D5F8, Type3Start);
QR_RETAIL_PORT(0x001409E0, Type3Update);
// The address paired with each slot list is the word a constructor stores in base.table, so the
// two must name the same constant, or a context would dispatch through another class's operations.
QR_CLASS_TABLE(ObjectInstanceContextBase, qr::guest::kObjectInstanceContextBaseMethods, kBaseSlots);
QR_CLASS_TABLE(ObjectInstanceContext, qr::guest::kObjectInstanceContextMethods, kCommonSlots);
QR_CLASS_TABLE(ObjectInstanceContextType1, qr::guest::kObjectInstanceContextType1Methods,
               kType1Slots);
QR_CLASS_TABLE(ObjectInstanceContextType3, qr::guest::kObjectInstanceContextType3Methods,
               kType3Slots);
QR_CLASS_TABLE(ObjectInstanceContextType4, qr::guest::kObjectInstanceContextType4Methods,
               kType4Slots);
// Type 5 shares the common slots but keeps an address of its own, so its table word still differs
// from the common class's.
QR_CLASS_TABLE(ObjectInstanceContextType5, qr::guest::kObjectInstanceContextType5Methods,
               kCommonSlots);
QR_CLASS_TABLE(ObjectInstanceContextType6, qr::guest::kObjectInstanceContextType6Methods,
               kType6Slots);
QR_CLASS_TABLE(ObjectInstanceContextType8, qr::guest::kObjectInstanceContextType8Methods,
               kType8Slots);
