// Character placement: the placement records, the placement store's compaction and recording, and
// dismissing and placing a character between loaded chunks.
#include "game/agents/second_placement.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/placement_store.h"
#include "game/instances/reference.h"
#include "game/instances/slot_table.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {

// A character: a context with a kit agent as its object node (class 1), standing in `chunk` (or
// none) at x.
InstanceContext* NewCharacter(ChunkData* chunk, f32 x = 0) {
  InstanceContext* c = qt::NewAgentContext(chunk, qt::NewTestAgent());
  c->place->position = Vector4{x, 0, 0, 1};
  c->place->rotation = Vector4{0, 0, 0, 1};
  // With no flags set the position counts as current. A leftover kPlaceTranslationNewer would make
  // recording take the matrix's translation in place of x.
  c->place->flags = 0;
  return c;
}

// Records where the character stands in each chunk, oldest first.
PlacementStore* StoreWith(InstanceContext* c, ChunkData* const* chunks, u32 n) {
  // Making the store already records the first chunk, so the loop starts at 1 and n must be at
  // least 1. Record i normally has x = i, and the character is left at the last x.
  PlacementStore* store = GetPlacementStore(c, chunks[0]);
  for (u32 i = 1; i < n; ++i) {
    c->place->position.x = static_cast<f32>(i);
    RecordInStore(store, c, chunks[i]);
  }
  return store;
}

// StringsNotEqual gives 0 for equal strings, hence the comparison.
bool Named(const GameString* s, const char* name) { return StringsNotEqual(s, name) == 0; }

// The target belongs to the class 1 node, so the context must have one, as those from NewCharacter
// do.
CharacterPlacement* Target(InstanceContext* c) { return NodeTargetPlacement(c->nodes.nodes[1]); }

}  // namespace

QT_TEST(CharacterPlacement, RecordingAPlacement) {
  ChunkData* a = qt::NewLoadedChunk("a");
  InstanceContext* c = NewCharacter(nullptr, 4);
  c->place->matrix.m[12] = 9;  // a newer matrix gives the position
  c->place->flags = kPlaceTranslationNewer;
  CharacterPlacement p;
  CharacterPlacement::Construct(&p, a);
  QT_EXPECT_TRUE(Named(&p.chunk, "a"));
  // The last argument decides the keep flag: 1 sets it, and the later call with 0 clears it again.
  CharacterPlacement::Take(&p, c, 1);
  QT_EXPECT_TRUE(Named(&p.chunk, "a"));  // a context in no chunk keeps the old name
  QT_EXPECT_EQ(p.position.x, 9.0f);
  QT_EXPECT_EQ(p.flags, kPlacementKeep);
  qt::PlaceInChunk(c, qt::NewLoadedChunk("b"));
  CharacterPlacement::Take(&p, c, 0);
  QT_EXPECT_TRUE(Named(&p.chunk, "b"));
  QT_EXPECT_EQ(p.flags, 0u);
  // The chunk passed in wins over the one the character stands in, which is b at this point.
  RecordPlacementIn(&p, c, a, 0);
  QT_EXPECT_TRUE(Named(&p.chunk, "a"));
  CharacterPlacement copy;
  CopyCharacterPlacement(&copy, &p);
  QT_EXPECT_TRUE(Named(&copy.chunk, "a"));
  // The copy must have its own text. With a shared pointer, changing or freeing one placement's
  // name would affect the other.
  QT_EXPECT_NE(copy.chunk.text, p.chunk.text);
}

QT_TEST(CharacterPlacement, ApplyingAPlacement) {
  struct Case {
    const char* label;
    Vector4 rotation, position;
    bool marked_moved;
  };
  // Values are compared component by component. A rotation with w = -1 is the same turn as w = 1
  // but still counts as a change, while the position's w is left out of the comparison.
  const Case cases[] = {
      {"the same place", {0, 0, 0, 1}, {2, 3, 4, 1}, false},
      {"the other sign of the same turn", {0, 0, 0, -1}, {2, 3, 4, 1}, true},
      {"another w only", {0, 0, 0, 1}, {2, 3, 4, 7}, false},
      {"moved", {0, 0, 0, 1}, {2, 3, 5, 1}, true},
  };
  for (const Case& k : cases) {
    ChunkData* a = qt::NewLoadedChunk("a");
    InstanceContext* c = NewCharacter(nullptr);
    c->place->position = Vector4{2, 3, 4, 1};
    CharacterPlacement p;
    CharacterPlacement::Construct(&p, a);
    p.rotation = k.rotation;
    p.position = k.position;
    qt::ClearCalls();
    // Applying reports 1 even when nothing moved, so callers can't use the result to tell whether
    // the place changed.
    QT_EXPECT_EQ(CharacterPlacement::Apply(&p, c), 1);
    if (((c->flags & kContextOnMovedList) != 0) != k.marked_moved) QT_FAIL(k.label);
    if (c->chunk != a) QT_FAIL(k.label);
    if (c->place->rotation.w != k.rotation.w) QT_FAIL(k.label);
    c->flags &= ~kContextOnMovedList;
  }
}

QT_TEST(CharacterPlacement, ApplyingAPlacementInAChunkThatIsNotLoaded) {
  // The flag decides the outcome when no loaded chunk has the placement's name: with it the
  // character stays, without it the character is marked as removed.
  const u32 keeps[] = {kPlacementKeep, 0u};
  for (u32 keep : keeps) {
    InstanceContext* c = NewCharacter(nullptr);
    CharacterPlacement p;
    CharacterPlacement::Construct(&p, nullptr);
    CopyToString(&p.chunk, "gone");
    p.flags = keep;
    CharacterPlacement::Apply(&p, c);
    QT_EXPECT_EQ((c->flags & kContextRemoved) != 0, keep == 0);
  }
}

QT_TEST(PlacementStore, RecordsAndCompaction) {
  ChunkData* chunks[3] = {qt::NewLoadedChunk("a"), qt::NewLoadedChunk("b"), qt::NewLoadedChunk("c")};
  InstanceContext* c = NewCharacter(chunks[0]);
  PlacementStore* store = StoreWith(c, chunks, 3);
  QT_EXPECT_EQ(c->placement_store, store);
  QT_EXPECT_EQ(GetPlacementStore(c, chunks[1]), store);  // made once
  // The store has a chunk name of its own besides those in its records. It comes from the chunk
  // the store was made with, and recording b and c did not change it.
  QT_EXPECT_TRUE(Named(&store->chunk, "a"));
  QT_ASSERT_EQ(store->count, 3u);
  // Recording in a chunk again drops its older record and appends.
  c->place->position.x = 7;
  // The records go from a, b, c to b, c, a. The count stays at 3 because the older a is dropped
  // before the new one is appended.
  RecordInStore(store, c, chunks[0]);
  QT_ASSERT_EQ(store->count, 3u);
  QT_EXPECT_TRUE(Named(&store->records[0].chunk, "b"));
  QT_EXPECT_TRUE(Named(&store->records[2].chunk, "a"));
  QT_EXPECT_EQ(store->records[2].position.x, 7.0f);
  // Compaction drops unloaded and releasing chunks, keeping the order.
  struct Case {
    const char* label;
    int chunk;  // changed: 0 a, 1 b, 2 c
    int change; // 0 unlisted, 1 releasing, 2 released, 3 hidden (kept)
    u32 left;
  };
  // The cases build on one another, so their order matters. From b, c, a: hiding c keeps all
  // three, releasing b leaves c and a, and unlisting c leaves a.
  const Case cases[] = {{"hidden stays", 2, 3, 3}, {"releasing", 1, 1, 2}, {"unlisted", 2, 0, 1}};
  for (const Case& k : cases) {
    ChunkData* x = chunks[k.chunk];
    if (k.change == 0) qt::UnlistChunk(x);
    else {
      const u32 state = k.change == 1 ? kChunkReleasing : k.change == 2 ? kChunkReleased : kChunkHidden;
      // The state is a small field inside the flags word, so its old value is masked out first and
      // the other bits are kept.
      x->flags = (x->flags & ~kChunkStateMask) | (state << kChunkStateShift);
    }
    if (CompactStore(store) != k.left) QT_FAIL(k.label);
  }
  QT_EXPECT_TRUE(Named(&store->records[0].chunk, "a"));
  // The return value is the number of records left, and this was the last one.
  QT_EXPECT_EQ(ForgetChunkInStore(store, chunks[0]), 0u);
}

QT_TEST(PlacementStore, AFullStoreDropsItsOldestRecord) {
  ChunkData* chunks[9];
  const char* names[9] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"};
  for (int i = 0; i < 9; ++i) chunks[i] = qt::NewLoadedChunk(names[i]);
  InstanceContext* c = NewCharacter(nullptr);
  PlacementStore* store = StoreWith(c, chunks, 8);
  QT_ASSERT_EQ(store->count, 8u);
  // The store is 400 bytes long. If the ninth record were written before the oldest is dropped, it
  // would run into this word.
  const u32 guard = *reinterpret_cast<u32*>(reinterpret_cast<u8*>(store) + 400);  // the word past the store
  c->place->position.x = 8;
  QT_EXPECT_EQ(RecordInStore(store, c, chunks[8]), 1);
  QT_EXPECT_EQ(store->count, 8u);
  // Everything moves down by one: c0 is gone, c1 becomes the oldest, and the new record takes the
  // last place.
  QT_EXPECT_TRUE(Named(&store->records[0].chunk, "c1"));
  QT_EXPECT_TRUE(Named(&store->records[7].chunk, "c8"));
  QT_EXPECT_EQ(store->records[7].position.x, 8.0f);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(reinterpret_cast<u8*>(store) + 400), guard);
}

QT_TEST(PlacementStore, PlacingTakesTheNewestRecordOfTheChunk) {
  ChunkData* a = qt::NewLoadedChunk("a");
  ChunkData* b = qt::NewLoadedChunk("b");
  ChunkData* here = qt::NewLoadedChunk("here");
  ChunkData* order[3] = {a, b, a};
  InstanceContext* c = NewCharacter(here);
  PlacementStore* store = StoreWith(c, order, 3);  // A (x 0), B (x 1), A (x 2)
  QT_EXPECT_EQ(store->count, 2u);                  // the first A gave way to the second
  // Recording never leaves two records for one chunk, so this store is filled by hand. Two records
  // for a, with x 0 and x 2, show which end the search starts from.
  PlacementStore* three = qt::NewRecord<PlacementStore>();
  for (int i = 0; i < 3; ++i) {
    CharacterPlacement::Construct(&three->records[i], order[i]);
    three->records[i].position = Vector4{static_cast<f32>(i), 0, 0, 1};
  }
  three->count = 3;
  CopyToString(&three->chunk, nullptr);
  // A comeback placement in force gives way to the node's own, which takes the record.
  auto* node = reinterpret_cast<InstanceNodePrototype*>(c->nodes.nodes[1]);
  // The comeback placement becomes the current one. Placing has to drop it, or the target would
  // still be the comeback copy with x 0.
  QT_ASSERT_TRUE(SetComebackPlacement(node, &three->records[0]) != nullptr);
  QT_EXPECT_EQ(PlacePlacesInChunk(three, c, a), 1);
  QT_EXPECT_EQ(Target(c), &node->placement);
  QT_EXPECT_EQ(Target(c)->position.x, 2.0f);  // the third record
  QT_EXPECT_TRUE(Named(&Target(c)->chunk, "a"));
  QT_EXPECT_EQ(node->current_placement, &node->placement);
  QT_EXPECT_TRUE(node->second_placement == nullptr);
  QT_EXPECT_TRUE(Named(&three->chunk, "a"));
  QT_EXPECT_EQ(HomelessContexts(), c);  // sent away from where it stood
  QT_EXPECT_EQ(c->flags & kContextDormant, kContextDormant);
  // The store has no record for this chunk, and 0 reports that nothing was placed.
  QT_EXPECT_EQ(PlacePlacesInChunk(three, c, qt::NewLoadedChunk("empty")), 0);
}

QT_TEST(PlacementStore, PlacingInTheChunkItStandsInKeepsItThere) {
  ChunkData* a = qt::NewLoadedChunk("a");
  InstanceContext* c = NewCharacter(a, 5);
  PlacementStore* store = GetPlacementStore(c, a);
  // The store recorded x 5 when it was made. Moving afterwards shows that placing takes a fresh
  // record and does not reuse the old one.
  c->place->position.x = 6;
  QT_EXPECT_EQ(PlacePlacesInChunk(store, c, a), 1);
  QT_EXPECT_EQ(Target(c)->position.x, 6.0f);  // where it stands now
  QT_EXPECT_EQ(c->chunk, a);
  QT_EXPECT_TRUE(HomelessContexts() != c);
}

QT_TEST(PlacementStore, Dismissing) {
  ChunkData* a = qt::NewLoadedChunk("a");
  ChunkData* b = qt::NewLoadedChunk("b");
  // The only record is in the chunk the character stands in: nowhere to go.
  InstanceContext* only = NewCharacter(a);
  PlacementStore* alone = GetPlacementStore(only, a);
  // Here 1 means the character could not be sent anywhere and 0 means it was dismissed, the
  // reverse of PlacePlacesInChunk, where 1 is success. The record of its own chunk is dropped even
  // so.
  QT_EXPECT_EQ(DismissToStore(alone, only), 1);
  QT_EXPECT_EQ(alone->count, 0u);
  QT_EXPECT_EQ(only->chunk, a);
  // Oldest record elsewhere: the target, dismissed from its chunk.
  ChunkData* order[2] = {b, a};
  InstanceContext* c = NewCharacter(a);
  PlacementStore* store = StoreWith(c, order, 2);
  // The record for a is dropped because the character stands there, which leaves b as the oldest
  // and therefore the target.
  QT_EXPECT_EQ(DismissToStore(store, c), 0);
  QT_EXPECT_TRUE(Named(&Target(c)->chunk, "b"));
  QT_EXPECT_TRUE(Named(&store->chunk, "b"));
  QT_EXPECT_EQ(HomelessContexts(), c);
  // In no chunk: deactivated and sent homeless; the store keeps its name.
  InstanceContext* loose = NewCharacter(nullptr);
  ChunkData* one[1] = {b};
  PlacementStore* loose_store = StoreWith(loose, one, 1);
  // The name is changed to something no record has, so an overwrite by the dismissal would show.
  CreateStringFromChar(&loose_store->chunk, "start");
  QT_EXPECT_EQ(DismissToStore(loose_store, loose), 0);
  QT_EXPECT_EQ(loose->flags & kContextDormant, kContextDormant);
  QT_EXPECT_EQ(HomelessContexts(), loose);
  QT_EXPECT_TRUE(Named(&loose_store->chunk, "start"));
  QT_EXPECT_EQ(DismissPlaces(loose_store, NewCharacter(nullptr)), 1);
}

QT_TEST(PlacementStore, RemoveDismissesAStoredCharacter) {
  ChunkData* a = qt::NewLoadedChunk("a");
  ChunkData* b = qt::NewLoadedChunk("b");
  InstanceContext* c = NewCharacter(b);
  ChunkData* order[2] = {a, b};
  StoreWith(c, order, 2);
  // A successful return does not mean the character was removed. With a record in another chunk it
  // is dismissed instead, so neither the removed flag nor the deletion queue is touched.
  QT_EXPECT_EQ(CallRemove(c), 1);  // sent to a instead
  QT_EXPECT_EQ(c->flags & kContextRemoved, 0u);
  QT_EXPECT_EQ(HomelessContexts(), c);
  QT_EXPECT_TRUE(Named(&Target(c)->chunk, "a"));
  QT_EXPECT_EQ(ContextDeletionQueue(), nullptr);
}

QT_TEST(PlacementStore, ASlottedCharacterIsNeverPutBackOnTheHomelessList) {
  // The global slot table must exist before AddContext can give the character a slot.
  qt::InitInstanceFramework();
  ChunkData* a = qt::NewLoadedChunk("a");
  ChunkData* b = qt::NewLoadedChunk("b");
  // One character stands in a chunk and the other in none, since the two are sent away along
  // different paths.
  ChunkData* const places[] = {b, nullptr};
  for (ChunkData* stands_in : places) {
    InstanceContext* c = NewCharacter(stands_in);
    AddContext(GuestPointer<ContextSlotTable>(qr::guest::ContextSlotTable()), c);
    QT_ASSERT_TRUE(c->slot != -1);
    ChunkData* one[1] = {a};
    PlacementStore* store = StoreWith(c, one, 1);
    QT_EXPECT_EQ(PlacePlacesInChunk(store, c, a), 1);
    QT_EXPECT_EQ(c->flags & kContextRemoved, kContextRemoved);  // Deactivate removed it
    // A removed context must not be linked into the homeless list afterwards, or the list would
    // hold a character that is on its way out.
    QT_EXPECT_EQ(HomelessContexts(), nullptr);
    QT_EXPECT_EQ(PlacePlacesInChunk(store, c, a), 0);  // removed: not placed again
    // A removed character can't be dismissed either, and 1 says that nothing was done.
    QT_EXPECT_EQ(DismissToStore(store, c), 1);
    QT_EXPECT_EQ(HomelessContexts(), nullptr);
  }
}

// Kinds 0 and 1 drop the node's own copy and make the embedded placement current; others keep it.
QT_TEST(CharacterPlacement, DroppingTheOwnCopyByKind) {
  const struct {
    u32 kind;
    bool dropped;
  } cases[] = {{0, true}, {1, true}, {2, false}, {255, false}};
  for (const auto& k : cases) {
    InstanceContext* c = NewCharacter(qt::NewLoadedChunk("a"));
    auto* node = reinterpret_cast<InstanceNodePrototype*>(c->nodes.nodes[1]);
    CharacterPlacement record;
    CharacterPlacement::Construct(&record, c->chunk);
    // The node now has a second placement of its own, and that one is current. Without this step
    // there would be nothing to drop.
    QT_ASSERT_TRUE(SetComebackPlacement(node, &record) != nullptr);
    FUN_0023d300(node, k.kind);
    QT_EXPECT_EQ(node->second_placement == nullptr, k.dropped);
    // Dropping must also point the node back to its embedded placement, or the current pointer
    // would be left on the copy just given up.
    QT_EXPECT_EQ(node->current_placement == &node->placement, k.dropped);
  }
}
