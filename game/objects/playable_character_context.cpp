/*
 * Builds and tears down the playable character's context and starts the effect of a health
 * pick-up. Construction lays the common part first, clears the rest, then makes the contact sets
 * and the character's parts; destruction undoes this, parts first and common part last. The small
 * functions near the end answer the agent operations and are bound, with shared defaults, into the
 * class table.
 */
#include "game/objects/playable_character_context.h"

#include "game/agents/key_points.h"
#include "game/animation/animation_player.h"
#include "game/character/character_hits.h"
#include "game/character/character_parts.h"
#include "game/character/chunk_change.h"
#include "game/character/resets_falls.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/libc/string.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/world/collision_hull.h"
#include "game/world/touch_tracking.h"

namespace {

constexpr u32 kStateField = 0xF0u;           // bits 4-7
constexpr u32 kEventsPickedUp = 1u << 10;
constexpr u32 kContactsSurfaceMask = 16;

}  // namespace

PlayableCharacterContext* InitPlayableCharacterContext(PlayableCharacterContext* x,
                                                       const InstanceConstructor* c,
                                                       InstancePropsHolderBase* holder,
                                                       InstanceCreationHelperBase* helper) {
  // Must come before the clear below, which starts right after the common part, and before the
  // owner is read for the contact cache.
  InitObjectInstanceContext(&x->common, c, holder, helper);
  // The class's own words start clear: the character code reads some before it writes them.
  memset(reinterpret_cast<u8*>(x) + sizeof(ObjectInstanceContext), 0,
         sizeof(PlayableCharacterContext) - sizeof(ObjectInstanceContext));
  // Replaces the table that the common construction works with, so operations reach this class's
  // entries.
  x->common.base.table = qr::guest::kPlayableCharacterContextMethods;
  x->velocity = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  x->velocity.w = 1.0f;
  ReferenceSet::Construct(&x->contact_report, nullptr);
  ConstructCollisionCache(&x->contacts, x->common.base.owner, kContactsSurfaceMask);
  // Runs once the owner, the velocity and both contact sets are ready, since the part builder
  // receives the whole context.
  BuildParts(x, 1);
  x->coop_link = nullptr;
  return x;
}

void DestroyPlayableCharacterContext(PlayableCharacterContext* x, u32 flags) {
  // Set back first, so that calls made through the table during teardown find this class's
  // entries.
  x->common.base.table = qr::guest::kPlayableCharacterContextMethods;
  TearDownParts(x, 1);
  FUN_00292f70(&x->contacts, 2);
  RemoveReference(&x->third_holder);
  RemoveReference(&x->second_holder);
  RemoveReference(&x->first_holder);
  DestroyReferenceSet(&x->contact_report, 2);
  // Last, because the steps above still use fields of the context and the flags are handed on with
  // it.
  DestroyObjectContext(&x->common, flags);
}

void PickUp(PlayableCharacterContext* x, u32 kind) {
  u32& events = x->common.base.helper->events;
  // The bit lives in the helper and is not cleared here, so a second pick-up changes neither the
  // state nor the countdown while it is set.
  if ((events & kEventsPickedUp) != 0) return;
  events |= kEventsPickedUp;
  // Replaces only bits 4-7: a state of 0x35 becomes 0x15. This happens for every kind, while a
  // kind other than 0 or 1 leaves the countdown as it was.
  x->state = (x->state & ~kStateField) | (1u << 4);
  if (kind == 1) {
    // The factor is seconds: if TicksToTime() gives 300, the countdown is 2400 ticks here and 600
    // for kind 0.
    x->hurt_blink_ticks = FloatToInt(qr::guest::TicksToTime() * 8.0f);
  } else if (kind == 0) {
    x->hurt_blink_ticks = FloatToInt(qr::guest::TicksToTime() * 2.0f);
  }
}

namespace {

s32 CharacterGetPoint(PlayableCharacterContext* x, Vector4* out) {
  *out = x->velocity;
  return 1;
}
// Answers the helper as a guest address, a 32-bit value, instead of a host pointer.
u32 CharacterHelper(PlayableCharacterContext* x) { return GuestAddress(x->common.base.helper); }
// The look position is the owner's key point 1, not the context's own position.
void CharacterLookPosition(PlayableCharacterContext* x, Vector4* out) {
  KeyPointPosition(x->common.base.owner, 1, out, nullptr);
}

// Operation 9 takes a hit (character_hits.h), 10 is the chunk change. The resets, the fall
// operations (1, 6, 13, 15, 16, 23 to 25) and the update (22) are filled after this table by the
// character code's own fills (resets_falls.cpp, part_machine.cpp, installed in name order); here
// they keep the base's bodies, so a module without them still has callable entries.
const ClassTableSlot kCharacterSlots[] = {
    QR_AGENT_SLOTS(CommonObjectStart, DestroyPlayableCharacterContext, AgentAnswersOne,
                   AgentDoesNothing, AgentImpactDefault, FUN_00137510, FUN_0013be10,
                   CharacterGetPoint, CharacterHelper, CharacterLookPosition, AgentDoesNothing,
                   AgentNoticeOfTwo, CommonObjectEvent, AgentUpdateDefault),
    QR_SLOT_METHOD(agent_op::kOperation23, 0, &AgentOperationOfOne),
    QR_SLOT_METHOD(agent_op::kOperation24, 0, &AgentOperationOfOne),
    QR_SLOT_METHOD(agent_op::kOperation25, 0, &AgentOperationOfOne)};

}  // namespace
QR_RETAIL_PORT(0x00136F70, InitPlayableCharacterContext);
QR_CLASS_TABLE(PlayableCharacterObjectInstanceContext, qr::guest::kPlayableCharacterContextMethods,
               kCharacterSlots);
