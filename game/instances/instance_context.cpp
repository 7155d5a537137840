/*
 * Builds, runs and tears down instance contexts. Construction gives a context a place at the
 * origin, an empty node table and no chunk. From then on callers go through its class table to
 * wake, sleep, remove or move it, and the chunk, slot table and deletion queue are told along the
 * way. The flags word ties these operations together: the dormant and removed bits decide what a
 * later call still does. Nodes get their owner's events here too, such as leaving a chunk or
 * restarting on the clock the context selects.
 */
#include "game/instances/instance_context.h"

#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/guest_map.h"
#include "game/instances/chunk_node_lists.h"
#include "game/instances/context_lists.h"
#include "game/instances/placement_store.h"
#include "game/instances/reference.h"
#include "game/instances/slot_table.h"
#include "game/loading/chunk_data.h"
#include "game/platform/ports.h"
#include "game/world/chunk_world.h"

namespace {

constexpr f32 kUnturned = 5e-5f;

bool Small(f32 v) { return gm::Abs(v) <= kUnturned; }

const Vector4& Origin() { return *reinterpret_cast<const Vector4*>(qr::guest::DefaultBbox()); }

// The place's position, brought up to date from a newer matrix.
const Vector4& CurrentPosition(ObjectPlace* place) { return FUN_0019ab68(place)->position; }

}  // namespace

s32 ResetPlace(ObjectPlace* place) {
  // Must come first: position and rotation can lag behind a newer matrix, and the test below reads
  // them directly.
  FUN_0019ab68(place);
  const Vector4& p = place->position;
  const Vector4& q = place->rotation;
  // w near 1 or -1 both pass because q and -q are the same rotation.
  if (Small(p.x) && Small(p.y) && Small(p.z) && Small(q.x) && Small(q.y) && Small(q.z) &&
      (Small(q.w - 1.0f) || Small(q.w + 1.0f))) {
    return 0;
  }
  place->position = Vector4{Origin().x, Origin().y, Origin().z, 1.0f};
  place->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  // Dropping the matrix bits along with setting the other two keeps the old matrix from being
  // taken as newer than the reset values.
  place->flags = (place->flags & ~(kPlaceTranslationNewer | kPlaceMatrixNewer)) |
                 kPlacePositionNewer | kPlaceRotationNewer;
  return 1;
}

InstanceContext* InitInstanceContext(InstanceContext* c) {
  // The base table stands while the base part is built; the full table replaces it further down,
  // before the node table is set up.
  c->table = qr::guest::kInstanceContextBaseMethods;
  c->reserved = 0;
  c->flags = 0;
  InitCollisionInformation_(&c->collision, c);
  c->chunk = nullptr;
  c->place = static_cast<ObjectPlace*>(FUN_0018d318(nullptr, kPlaceTypeId));
  ResetPlace(c->place);
  c->attachment_parent = nullptr;
  c->reference = nullptr;
  c->table = qr::guest::kInstanceContextMethods;
  c->nodes.classes = 0;
  for (GameNode*& n : c->nodes.nodes) n = nullptr;
  c->pending_messages = nullptr;
  c->last_valid_position = Vector4{Origin().x, Origin().y, Origin().z, 1.0f};
  c->placement_store = nullptr;
  c->list_previous = nullptr;
  c->list_next = nullptr;
  c->second_previous = nullptr;
  c->second_next = nullptr;
  // The top byte, 0xFFFFFFFF >> 24 = 255, is no valid clock number, so ContextClockIn falls back
  // to clock 0.
  c->distance_clock = 0xFFFFFFFFu;  // distance 0xFFFFFF, clock number 255
  c->slot = -1;
  return c;
}

void DestroyInstanceContextBase(InstanceContext* c, u32 flag) {
  c->table = qr::guest::kInstanceContextBaseMethods;
  MemoryDeallocate2_(c->place);
  c->place = nullptr;
  DestroyObjectCollision(&c->collision, 2);
  if ((flag & 1u) != 0) MemoryDeallocate2_(c);
}

void DestroyInstanceContext(InstanceContext* c, u32 flag) {
  ForgetCutsceneAgent(c);
  c->table = qr::guest::kInstanceContextMethods;
  // The chunk names, the store's own and one per record, are freed before the store that holds
  // them.
  if (PlacementStore* store = c->placement_store) {
    StringDelete(&store->chunk);
    for (CharacterPlacement& p : store->records) StringDelete(&p.chunk);
    MemoryDeallocate2_(store);
    c->placement_store = nullptr;
  }
  DropMessages(c);
  for (GameNode*& node : c->nodes.nodes) {
    if (node == nullptr) continue;
    // Flag 3 has bit 0 set, so the node's memory goes with it and the slot must not keep the
    // pointer.
    NodeDestroy(node, 3);
    node = nullptr;
  }
  // The record can outlive the context, so its holders find null instead of a freed address.
  if (c->reference != nullptr) c->reference->target = nullptr;
  // Last, since with bit 0 set it frees the context itself.
  DestroyInstanceContextBase(c, flag);
}

// Answers 1 when the context was dormant, 0 when it was already awake.
s32 ActivateBase(InstanceContext* c) {
  const s32 was = static_cast<s32>(c->flags & kContextDormant);
  c->flags &= ~kContextDormant;
  return was;
}

s32 DeactivateBase(InstanceContext* c) {
  const bool was_clear = (c->flags & kContextDormant) == 0;
  c->flags |= kContextDormant;
  return was_clear ? 1 : 0;
}

s32 RemoveBase(InstanceContext* c) {
  const bool was_clear = (c->flags & kContextRemoved) == 0;
  c->flags |= kContextRemoved;
  return was_clear ? 1 : 0;
}

void OnMovedBase(InstanceContext* c) { c->flags &= ~kContextOnMovedList; }

s32 Activate(InstanceContext* c) {
  if (c->chunk != nullptr) ChunkWakeInstance(c->chunk, c);
  c->flags &= ~kContextDormant;
  return 1;
}

s32 Deactivate(InstanceContext* c) {
  // A context with a slot is removed rather than put to sleep; slot 0 counts, as only -1 means
  // none.
  if (c->slot != -1) return CallRemove(c);
  if (c->chunk != nullptr) ChunkSleepInstance(c->chunk, c);
  return DeactivateBase(c);
}

s32 Remove(InstanceContext* c) {
  // A context with a placement store but no slot may be moved on instead; a 0 from DismissToStore
  // ends the call before the removed bit is set.
  if (c->placement_store != nullptr && c->slot == -1 &&
      DismissToStore(c->placement_store, c) == 0) {
    return 1;  // sent to its next placement instead
  }
  // A second removal stops here, so the context is released or queued once.
  if ((c->flags & kContextRemoved) != 0) return 0;
  c->flags |= kContextRemoved;
  if (c->slot != -1) {
    // The table lives with the chunk table; without one there is nothing to take the context out
    // of.
    if (ContextSlotTable* table = GuestPointer<ContextSlotTable>(qr::guest::ContextSlotTable())) {
      RemoveContext(table, c);
    }
    c->slot = -1;
  }
  if (c->chunk != nullptr) {
    ChunkReleaseInstance(c->chunk, c);
  } else {
    QueueContextForDeletion(c);
  }
  // The answer tells whether the dormant bit was still clear, not whether the removal took place.
  return DeactivateBase(c);
}

void OnMoved(InstanceContext* c) {
  if ((c->flags & kContextDormant) != 0) {
    // A dormant context skips the collision step; wherever it stands is taken as valid.
    c->last_valid_position = CurrentPosition(c->place);
  } else if (StepObjectCollision(&c->collision) != nullptr) {
    c->last_valid_position = CurrentPosition(c->place);
  } else {
    // The step found nothing, so the context goes back to its last valid position. The exact
    // comparison avoids rewriting a place that is already there.
    const Vector4& p = CurrentPosition(c->place);
    const Vector4& last = c->last_valid_position;
    if (p.x != last.x || p.y != last.y || p.z != last.z) {
      c->place->position = last;
      c->place->flags = (c->place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
      if ((c->flags & kContextOnMovedList) == 0) {
        c->flags |= kContextOnMovedList;
        ReferenceRecord* holder = AddReference(c);
        PushReference(&MovedContexts(), &holder);
      }
    }
    // Steps again from the restored position; the result is not used.
    StepObjectCollision(&c->collision);
  }
  c->flags &= ~kContextOnMovedList;
}

void SetPlace(InstanceContext* c, const ObjectPlace* place) { *c->place = *place; }

TimeClock* ContextClockIn(TimeClock* set, const InstanceContext* c) {
  const u8 n = ContextClockNumber(c);
  // A distance_clock of 0x03000010 gives clock 3; numbers 8 to 255 give clock 0.
  return &set[n < 8 ? n : 0];
}

TimeClock* GetContextClock(const InstanceContext* c) {
  TimeClock* set = c->chunk != nullptr ? c->chunk->clocks : nullptr;
  // Also reached when the context has a chunk whose clock set is null.
  if (set == nullptr && qr::guest::GameClockController() != 0) {
    set = GuestPointer<GameClockController>(qr::guest::GameClockController())->clocks;
  }
  return set != nullptr ? ContextClockIn(set, c) : &game_clock::GlobalClock();
}
QR_RETAIL_PORT(0x00197DA8, GetContextClock);

s32 IsAttachedUnder(const InstanceContext* c, const InstanceContext* ancestor) {
  for (const InstanceContext* p = c->attachment_parent;; p = p->attachment_parent) {
    // Tested before the null check, which is why a null ancestor answers 1. The context itself
    // does not count, as the walk starts at its parent.
    if (p == ancestor) return 1;
    if (p == nullptr) return 0;
  }
}

s32 ClearNodeSlot(NodeTable* table, GameNode* node) {
  const u32 k = NodeClass(node);
  // The slot is found by class alone. For class 10 the mask clears bit 0x400, keeping the bits in
  // step with the slots.
  if (k >= kNodeClassCount || table->nodes[k] == nullptr) return 0;
  table->classes &= ~(1u << k);
  table->nodes[k] = nullptr;
  return 1;
}

s32 UnregisterNode(InstanceContext* c, s32 clear, GameNode* node) {
  // The slot is emptied even when the answer below is 0.
  if (clear != 0) ClearNodeSlot(&c->nodes, node);
  if (c->chunk == nullptr) return 1;
  if ((node->flags & kNodeListed) == 0 || c->chunk->node_lists == nullptr) return 0;
  RemoveNode(c->chunk->node_lists, node);
  return 1;
}

void TellNodesLeaveChunk(InstanceContext* c, s32 flag) {
  for (GameNode* node : c->nodes.nodes) {
    if (node != nullptr) NodeLeaveChunk(node, flag);
  }
  // Cleared after the loop, so nodes can still reach the chunk through their owner while they
  // leave it.
  c->chunk = nullptr;
}

void RestartNodes(InstanceContext* c, TimeClock* clocks, s32 value) {
  // Dropped first, so events from before the restart do not reach the restarted nodes.
  DropMessages(c);
  TimeClock* clock = clocks != nullptr ? ContextClockIn(clocks, c) : &game_clock::GlobalClock();
  for (GameNode* node : c->nodes.nodes) {
    if (node != nullptr) NodeRestart(node, clock, value);
  }
}

namespace {
// These bodies change flags only, apart from the destructor; they are in force only while the base
// part is built or destroyed.
const ClassTableSlot kInstanceContextBaseSlots[] = {
    QR_SLOT_METHOD(context_slot::kDestroy, 0, &DestroyInstanceContextBase),
    QR_SLOT_METHOD(context_slot::kActivate, 0, &ActivateBase),
    QR_SLOT_METHOD(context_slot::kDeactivate, 0, &DeactivateBase),
    QR_SLOT_METHOD(context_slot::kRemove, 0, &RemoveBase),
    QR_SLOT_METHOD(context_slot::kOnMoved, 0, &OnMovedBase),
};
const ClassTableSlot kInstanceContextSlots[] = {
    QR_SLOT_METHOD(context_slot::kDestroy, 0, &DestroyInstanceContext),
    QR_SLOT_METHOD(context_slot::kActivate, 0, &Activate),
    QR_SLOT_METHOD(context_slot::kDeactivate, 0, &Deactivate),
    QR_SLOT_METHOD(context_slot::kRemove, 0, &Remove),
    QR_SLOT_METHOD(context_slot::kOnMoved, 0, &OnMoved),
};
}  // namespace
QR_CLASS_TABLE(InstanceContextBase, qr::guest::kInstanceContextBaseMethods,
               kInstanceContextBaseSlots);
QR_CLASS_TABLE(InstanceContext, qr::guest::kInstanceContextMethods, kInstanceContextSlots);

QR_RETAIL_PORT(0x001978B0, SetPlace);
QR_RETAIL_PORT(0x00197990, UnregisterNode);
QR_RETAIL_PORT(0x00198178, IsAttachedUnder);
