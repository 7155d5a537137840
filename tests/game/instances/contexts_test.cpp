// Instance contexts: construction and destruction, the place reset, the four operations and the
// node-table members.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/placement_store.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/instances/reference.h"
#include "game/instances/slot_table.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/animation/cutscene_skip_kit.h"

// A fresh context belongs nowhere, and the empty value differs by field: null for the chunk, -1
// for the slot and the grid cell.
QT_TEST(InstanceContext, AFreshContext) {
  InstanceContext* c = qt::NewContext(nullptr);
  SetContextClockNumber(c, 255);
  QT_EXPECT_EQ(c->table, qr::guest::kInstanceContextMethods);
  QT_EXPECT_EQ(c->nodes.classes, 0u);
  QT_EXPECT_EQ(c->chunk, nullptr);
  QT_EXPECT_EQ(c->slot, -1);
  QT_EXPECT_EQ(ContextClockNumber(c), 255);
  QT_EXPECT_EQ(c->distance_clock & 0xFFFFFFu, 0xFFFFFFu);
  QT_EXPECT_EQ(c->last_valid_position.w, 1.0f);
  QT_EXPECT_EQ(c->last_valid_position.x, 0.0f);
  QT_EXPECT_EQ(c->place->rotation.w, 1.0f);
  QT_EXPECT_EQ(c->place->position.x, 0.0f);
  QT_EXPECT_EQ(c->collision.owner, c);
  QT_EXPECT_EQ(c->collision.grid_cell, -1);
  QT_EXPECT_EQ(c->collision.flags & kCollisionCacheJoints, kCollisionCacheJoints);
}

QT_TEST(InstanceContext, ResetPlaceLeavesAnUnturnedPlaceAtTheOrigin) {
  struct Case {
    const char* label;
    Vector4 position, rotation;
    s32 answer;
  };
  // A quaternion and its negative are the same rotation, so w = -1 counts as unturned. The offsets
  // bracket the tolerance: 4e-5 in position and 3e-5 in rotation pass, while 1e-4 in rotation does
  // not.
  const Case cases[] = {
      {"w = -1 within the tolerance", {4e-5f, 0, -4e-5f, 1}, {0, 3e-5f, 0, -1}, 0},
      {"identity", {0, 0, 0, 1}, {0, 0, 0, 1}, 0},
      {"moved", {1, 0, 0, 1}, {0, 0, 0, 1}, 1},
      {"turned", {0, 0, 0, 1}, {0, 1e-4f, 0, 1}, 1},
  };
  InstanceContext* c = qt::NewContext(nullptr);
  for (const Case& k : cases) {
    c->place->position = k.position;
    c->place->rotation = k.rotation;
    c->place->flags = 0;
    if (ResetPlace(c->place) != k.answer) QT_FAIL(k.label);
    if (k.answer == 0) {
      // An answer of 0 means the place was left as it was: w keeps its -1 and no flag is raised.
      QT_EXPECT_EQ(c->place->rotation.w, k.rotation.w);
      QT_EXPECT_EQ(c->place->flags, 0ull);
    } else {
      QT_EXPECT_EQ(c->place->position.x, 0.0f);
      QT_EXPECT_EQ(c->place->rotation.y, 0.0f);
      // A reset raises both low flag bits, even when just the position or just the rotation was
      // off.
      QT_EXPECT_EQ(c->place->flags & 3, 3ull);
    }
  }
}

QT_TEST(InstanceContext, DestroyingDeletesItsNodesInSlotOrder) {
  // Counted before the nodes and the context are made, so their allocations have to be given back
  // for the final count to match.
  const u32 items = qt::HeapItemsInUse();
  qt::RecordingNode* later = qt::NewRecordingNode(17, 17);
  qt::RecordingNode* earlier = qt::NewRecordingNode(3, 3);
  InstanceContext* c = qt::NewContext(nullptr, later, earlier);
  qt::RecordCutscene(c);
  ReferenceRecord* holder = AddReference(c);
  const Vector4 corner{1, 1, 1, 1};
  SetCentredCollisionBox(&c->collision, &corner, 1, 1);  // the collision record owns a hull
  qt::ClearNodeLog();
  DestroyInstanceContext(c, 3);
  u32 tags[3];
  QT_ASSERT_EQ(qt::NodeLogTags(qt::NodeEvent::kDestroyed, tags, 3), 2u);
  // Slots are numbered by class, so class 3 goes before class 17 although 17 was handed over
  // first.
  QT_EXPECT_EQ(tags[0], 3u);
  QT_EXPECT_EQ(tags[1], 17u);
  // The reference record outlives its target and reads as null from then on, so the holder is not
  // left with a dangling pointer.
  QT_EXPECT_EQ(HolderTarget(&holder), nullptr);
  QT_EXPECT_EQ(SkipState().agent_count, 0u);  // the cutscene skip forgot it
  // Everything is given back (the collision record's hull with it, the record freed once with the
  // context) but the reference record the holder keeps.
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 1);
}

QT_TEST(InstanceContext, DeactivateSleepsOrRemovesASlottedContext) {
  qt::InitInstanceFramework();
  ChunkData* chunk = qt::NewTestChunk();
  qt::RecordingNode* node = qt::NewRecordingNode(4);
  InstanceContext* c = qt::NewContext(chunk, node);
  // Without a slot, deactivating moves the context from the class lists to the dormant list and
  // activating reverses it. A second deactivation answers 0.
  QT_EXPECT_EQ(CallDeactivate(c), 1);
  QT_EXPECT_EQ(chunk->node_lists->dormant, c);
  QT_EXPECT_EQ(chunk->node_lists->classes[4], nullptr);
  QT_EXPECT_EQ(node->unlisted, 1u);
  QT_EXPECT_EQ(CallDeactivate(c), 0);
  QT_EXPECT_EQ(CallActivate(c), 1);
  QT_EXPECT_EQ(c->flags & kContextDormant, 0u);
  QT_EXPECT_EQ(chunk->node_lists->dormant, nullptr);
  QT_EXPECT_EQ(chunk->node_lists->classes[4], &node->base);
  // A slotted context is removed instead: out of the table, out of the chunk, queued.
  auto* table = GuestPointer<ContextSlotTable>(qr::guest::ContextSlotTable());
  // Five fillers take slots 0 to 4, so c lands in slot 5; once it is removed the count is back to
  // 5.
  for (u32 i = 0; i < 5; ++i) AddContext(table, qt::NewContext(nullptr));
  AddContext(table, c);
  QT_ASSERT_EQ(c->slot, 5);
  QT_EXPECT_EQ(CallDeactivate(c), 1);
  QT_EXPECT_EQ(c->flags & (kContextRemoved | kContextDormant), kContextRemoved | kContextDormant);
  QT_EXPECT_EQ(c->slot, -1);
  QT_EXPECT_EQ(table->count, 5);
  QT_EXPECT_EQ(c->chunk, nullptr);
  QT_EXPECT_EQ(ContextDeletionQueue(), c);
  QT_EXPECT_EQ(CallRemove(c), 0);  // once
}

QT_TEST(InstanceContext, RemoveWithAPlacementStoreAsksForADismissalFirst) {
  InstanceContext* c = qt::NewContext(nullptr);
  ChunkData* elsewhere = qt::NewLoadedChunk("elsewhere");
  GetPlacementStore(c, elsewhere);
  // The answer does not say whether the context was removed: this 1 leaves kContextRemoved clear,
  // while the later 0 comes with it set. The flag is what tells.
  QT_EXPECT_EQ(CallRemove(c), 1);  // sent to its placement in a loaded chunk instead
  QT_EXPECT_EQ(c->flags & kContextRemoved, 0u);
  QT_EXPECT_EQ(HomelessContexts(), c);
  FlushHomelessContexts();  // taken off the homeless list again
  // With its chunk unlisted, the placement no longer offers a place to go, so the next call really
  // removes the context.
  qt::UnlistChunk(elsewhere);
  QT_EXPECT_EQ(CallRemove(c), 0);  // nowhere left to go: removed (it was already dormant)
  QT_EXPECT_EQ(c->flags & kContextRemoved, kContextRemoved);
  QT_EXPECT_EQ(ContextDeletionQueue(), c);
}

QT_TEST(InstanceContext, OnMovedOutsideEveryChunkSnapsBack) {
  ChunkData* chunk = qt::NewTestChunk();
  InstanceContext* c = qt::NewContext(chunk);
  c->last_valid_position = Vector4{1, 2, 3, 1};
  c->place->position = Vector4{9, 2, 3, 1};
  c->place->flags = kPlacePositionNewer;
  const u32 moved = MovedContexts().count;
  c->flags |= 1u << 17;  // may cross links: outside every chunk (no scenery holds it, no link takes it)
  CallOnMoved(c);
  QT_EXPECT_EQ(c->place->position.x, 1.0f);
  QT_EXPECT_EQ(MovedContexts().count, moved + 1);
  // The flag is clear although an entry was added, so the next step sets it by hand to get the
  // already-listed case.
  QT_EXPECT_EQ(c->flags & kContextOnMovedList, 0u);
  // Already on the list: snapped back without a second entry.
  c->flags |= kContextOnMovedList;
  c->place->position.x = 7;
  CallOnMoved(c);
  QT_EXPECT_EQ(c->place->position.x, 1.0f);
  QT_EXPECT_EQ(MovedContexts().count, moved + 1);
  // Still inside a chunk (it may not cross links): the new position becomes the last valid one.
  c->flags &= ~(1u << 17);
  c->place->position.x = 5;
  // An accepted move updates the last valid position, which is where a later move outside every
  // chunk would snap back to.
  CallOnMoved(c);
  QT_EXPECT_EQ(c->last_valid_position.x, 5.0f);
}

QT_TEST(InstanceContext, AttachmentChains) {
  InstanceContext* a = qt::NewContext(nullptr);
  InstanceContext* b = qt::NewContext(nullptr);
  InstanceContext* top = qt::NewContext(nullptr);
  // A context is not under itself, because its own address is not part of its parent chain. The
  // chain ends in null, so asking about null answers 1 even for a context with no parent.
  QT_EXPECT_EQ(IsAttachedUnder(a, a), 0);
  QT_EXPECT_EQ(IsAttachedUnder(a, nullptr), 1);
  a->attachment_parent = b;
  b->attachment_parent = top;
  QT_EXPECT_EQ(IsAttachedUnder(a, top), 1);
  QT_EXPECT_EQ(IsAttachedUnder(top, a), 0);
}

QT_TEST(InstanceContext, DetachNodeClearsTheSlotAndTakesItOffItsList) {
  ChunkData* chunk = qt::NewTestChunk();
  qt::RecordingNode* node = qt::NewRecordingNode(6);
  InstanceContext* c = qt::NewContext(chunk, node);
  QT_EXPECT_EQ(UnregisterNode(c, 1, &node->base), 1);
  QT_EXPECT_EQ(c->nodes.classes, 0u);
  QT_EXPECT_EQ(chunk->node_lists->classes[6], nullptr);
  QT_EXPECT_EQ(node->unlisted, 1u);
  // The first call already emptied the slot and unlinked the node, so this one finds it on no list
  // and answers 0.
  QT_EXPECT_EQ(UnregisterNode(c, 0, &node->base), 0);  // not listed any more
  c->chunk = nullptr;
  // Having no chunk means there is no list to leave, which counts as success and not as a failed
  // removal.
  QT_EXPECT_EQ(UnregisterNode(c, 0, &node->base), 1);  // no chunk
  QT_EXPECT_EQ(ClearNodeSlot(&c->nodes, &node->base), 0);
}

QT_TEST(InstanceContext, RestartGivesEachNodeItsClockAfterDroppingEvents) {
  InstanceContext* c = qt::NewContext(nullptr, qt::NewRecordingNode(2), qt::NewRecordingNode(9));
  SetContextClockNumber(c, 3);
  ReferenceRecord* event = qt::NewTestEvent(~0u);
  // The event is queued before the restart so that a message count of 0 shows it was dropped and
  // not delivered to the nodes.
  QueueEvent(c, &event);
  TimeClock* set = GuestPointer<GameClockController>(qr::guest::GameClockController())->clocks;
  RestartNodes(c, set, 42);
  QT_EXPECT_EQ(c->pending_messages, nullptr);
  const u32 classes[] = {2, 9};
  for (u32 k : classes) {
    // Nodes are stored at their class number, and the cast relies on the node base lying at the
    // start of RecordingNode.
    auto* n = reinterpret_cast<qt::RecordingNode*>(c->nodes.nodes[k]);
    QT_EXPECT_EQ(n->restarts, 1u);
    QT_EXPECT_EQ(n->last_clock, &set[3]);
    QT_EXPECT_EQ(n->last_value, 42);
    QT_EXPECT_EQ(n->messages, 0u);
  }
  TellNodesLeaveChunk(c, 5);
  // The leave value replaces the 42 from the restart, so reading 5 here shows that this call
  // reached the node.
  QT_EXPECT_EQ(reinterpret_cast<qt::RecordingNode*>(c->nodes.nodes[9])->last_value, 5);
}

QT_TEST(InstanceContext, ASlottedContextIsRemovedWithoutASlotTable) {
  qr::guest::ContextSlotTable() = 0;  // no chunk table yet
  InstanceContext* c = qt::NewContext(nullptr);
  // The slot is set by hand because there is no table to hand one out. Removal still has to reset
  // it to -1 and queue the context, without reading through the null table.
  c->slot = 3;
  QT_EXPECT_EQ(CallRemove(c), 1);
  QT_EXPECT_EQ(c->slot, -1);
  QT_EXPECT_EQ(ContextDeletionQueue(), c);
}
