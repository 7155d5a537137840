/*
 * Finds the instances touching a trigger node's owner and tells the node what changed since its
 * last check. An update gathers them into a sorted set on the stack, walks it beside the set the
 * node kept, calls the node's operations and then stores the new set. Both sets must be in
 * ascending address order, since the walk pairs entries by comparing addresses. The found set owns
 * counted references, so its maker releases it after the comparison.
 */
#include "game/world/touch_tracking.h"

#include "game/core/clock.h"
#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/libc/stdlib.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"
#include "game/script/trigger_node.h"
#include "game/world/collision_information.h"
#include "game/world/placement_query.h"

namespace {

constexpr u32 kSetRoom = 32;
constexpr u16 kCheckPostponed = 1u;

u32 ObjectOf(const ReferenceRecord* slot) {
  return slot != nullptr ? GuestAddress(slot->target) : 0u;
}

// Two slots by their objects' addresses, as a signed 32-bit difference (an empty slot is 0).
int CompareSlotObjects(const void* a, const void* b) {
  // The unsigned difference is read as signed, so 0x100 against 0x180 gives -0x80 and sorts first.
  // This agrees with the merge's unsigned comparison while addresses lie less than 2^31 apart.
  const u32 x = ObjectOf(*static_cast<ReferenceRecord* const*>(a));
  const u32 y = ObjectOf(*static_cast<ReferenceRecord* const*>(b));
  return static_cast<s32>(x - y);
}

InstanceContext* Instance(const ReferenceRecord* slot) {
  return GuestPointer<InstanceContext>(ObjectOf(slot));
}

void Tell(BaseTriggerNode* node, AnySlot<void(InstanceContext*)> slot,
          const ReferenceRecord* reference) {
  CallClassTableAt(node, GameNode::kTableWord, slot, Instance(reference));
}

// The entered operation the flags choose, first match wins; 0 for none.
using TouchSlot = AnySlot<void(InstanceContext*)>;
constexpr TouchSlot kEnteredSlots[] = {touch_slot::kEnteredFirstTime, touch_slot::kEnteredEveryTime,
                                       touch_slot::kEnteredOrStayed};
const TouchSlot* EnteredSlot(u32 flags) {
  // Needs the first bit set and the found-once bit clear: flags 0x10000 choose slot 12, but
  // 0x210000 fall through to the tests below.
  if ((flags & (kTouchReportFirst | kTouchFoundOnce)) == kTouchReportFirst)
    return &kEnteredSlots[0];
  if ((flags & kTouchReportEvery) != 0) return &kEnteredSlots[1];
  if ((flags & kTouchReportInside) != 0) return &kEnteredSlots[2];
  return nullptr;
}

// The sets' cursors walk their slots up to the count; the merge advances them itself.
struct Cursor {
  const ReferenceSet* set;
  u32 index;
  bool Done() const { return index >= set->count; }
  const ReferenceRecord* Current() const { return set->holders[index]; }
  void Advance() {
    if (index < set->count) index += 1;
  }
};

}  // namespace

ReferenceSet* ReferenceSet::Construct(ReferenceSet* set, InstanceContext* instance) {
  // The zero fill comes first because callers pass raw stack memory and RemoveReference is handed
  // the slot's address.
  memset(set, 0, sizeof(ReferenceSet));
  if (instance != nullptr) {
    set->count = 1;
    RemoveReference(&set->holders[0]);
    set->holders[0] = AddReference(instance);
  }
  return set;
}

// At most 32 slots, by the library sort (equal addresses are the same object, whose order does
// not show).
void ReferenceSet::Sort(ReferenceSet* set) {
  const u32 n = set->count < kSetRoom ? set->count : kSetRoom;
  if (n > 1) qsort(set->holders, n, sizeof set->holders[0], &CompareSlotObjects);
}

u32 GatherTriggerInstances(ReferenceSet* set, ChunkData* chunk, u32 kinds, InstanceContext* owner) {
  // Old slots are overwritten without a release, so the set must hold no references on entry; the
  // update passes a freshly constructed one.
  memset(set->holders, 0, sizeof set->holders);
  u32 results[kSetRoom];
  PlacementQuery query;
  InitGatherQuery(&query, results, kSetRoom);
  SkipInQuery(&query, owner);
  CollisionHull* hull = nullptr;
  Matrix4x4 matrix;
  GetHullAndMatrix(&owner->collision, UpdateObjectMatrix(owner), 0, &hull, &matrix);
  // Without a hull the grid's hull query would take the owner's bounds for a sensor: an owner
  // without a collision hull senses nothing.
  const u32 n = hull != nullptr ? ChunkInstancesInHull(chunk, hull, &matrix, kinds, &query, 0) : 0u;
  set->count = n;
  for (u32 i = 0; i < n; ++i)
    set->holders[i] = AddReference(GuestPointer<InstanceContext>(results[i]));
  if (n > 1) ReferenceSet::Sort(set);
  return n;
}

s32 BaseTriggerNodeUpdate(BaseTriggerNode* node, TimeClock* clock) {
  if ((node->word & kTouchChecksOff) != 0) return 0;
  if ((clock->flags & 1u) != 0) {
    // Unsigned subtraction survives a wrap of the clock: stamp 0xFFFFFFF0 and time 0x10 give 32
    // elapsed, which an interval of 100 still postpones.
    if (static_cast<s32>(static_cast<u32>(clock->time) - node->base.stamp) < node->interval) {
      node->base.flags = static_cast<u16>(node->base.flags | kCheckPostponed);
    } else {
      ReferenceSet found;
      GatherTriggerInstances(ReferenceSet::Construct(&found, nullptr), node->chunk,
                             node->node_classes, node->base.owner);
      BaseTriggerNodeCompare(node, &found);
      ReleaseAll(&found);
    }
  }
  return UpdateNode(&node->base, clock);
}

void BaseTriggerNodeCompare(BaseTriggerNode* node, ReferenceSet* found) {
  CallClassTableAt(node, GameNode::kTableWord, touch_slot::kBeginCheck);
  // Read after the begin operation, so flag changes it makes count; this one copy then serves the
  // whole pass.
  const u32 flags = node->word;
  const TouchSlot* entered = EnteredSlot(flags);
  const bool leaving = (flags & kTouchReportLeaving) != 0;
  Cursor old{&node->references, 0};
  Cursor now{found, 0};
  // With 0x100 and 0x200 kept and 0x200 and 0x300 found, 0x100 has left, 0x200 matches and has
  // stayed, and 0x300 remains for the last loop as an entry.
  while (!old.Done() && !now.Done()) {
    const u32 o = ObjectOf(old.Current());
    const u32 n = ObjectOf(now.Current());
    if (o == n) {
      if ((flags & kTouchReportInside) != 0)
        Tell(node, touch_slot::kEnteredOrStayed, old.Current());
      old.Advance();
      now.Advance();
    } else if (o < n) {
      if (leaving) Tell(node, touch_slot::kLeft, old.Current());
      old.Advance();
    } else {
      if (entered != nullptr) Tell(node, *entered, now.Current());
      now.Advance();
    }
  }
  for (; leaving && !old.Done(); old.Advance()) Tell(node, touch_slot::kLeft, old.Current());
  for (; entered != nullptr && !now.Done(); now.Advance()) Tell(node, *entered, now.Current());
  // Kept whatever the report flags are, since the next check needs it to tell an entry from a
  // stay.
  AssignReferenceSet(&node->references, found);
  // Set after the calls, so the entrants of the first successful check all get the same operation.
  // Adding to the current word, not the earlier copy, keeps changes the operations made.
  if (found->count != 0) node->word |= kTouchFoundOnce;
}

// Goes straight to the comparison, past the interval and the checks-off bit. A null instance makes
// an empty set, so whatever the node held counts as having left. The new stamp restarts the
// interval for the update.
void BaseTriggerNodeCheckWith(BaseTriggerNode* node, InstanceContext* instance) {
  TimeClock* clock = GetContextClock(node->base.owner);
  ReferenceSet found;
  ReferenceSet::Construct(&found, instance);
  BaseTriggerNodeCompare(node, &found);
  node->base.stamp = static_cast<u32>(clock->time);
  ReleaseAll(&found);
}

void BaseTriggerNodeNothing16(BaseTriggerNode*) {}

QR_RETAIL_PORT(0x001F4BC0, ReferenceSet::Construct);
QR_RETAIL_PORT(0x001F5FA8, ReferenceSet::Sort);
QR_RETAIL_PORT(0x001F4CD0, GatherTriggerInstances);
QR_RETAIL_PORT(0x001F5428, BaseTriggerNodeUpdate);
QR_RETAIL_PORT(0x001F4EC0, BaseTriggerNodeCompare);
QR_RETAIL_PORT(0x001F6208, BaseTriggerNodeCheckWith);
QR_RETAIL_PORT(0x001F5FE0, BaseTriggerNodeNothing16);
