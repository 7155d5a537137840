// A chunk's release at once and deferred, its closing, its teardown, a live chunk's step and the
// per-frame step of the chunk list.
#include "game/core/clock.h"
#include "game/core/colour.h"
#include "game/core/heap.h"
#include "game/graphics/lights.h"
#include "game/guest_map.h"
#include "game/instances/chunk_node_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/movement_node.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/render/shadows.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/chunk_list.h"
#include "game/world/chunk_scenery.h"
#include "game/world/chunk_sm2.h"
#include "game/world/chunk_update.h"
#include "game/world/chunk_world.h"
#include "game/world/collision_data.h"
#include "game/world/sound_zones.h"

namespace {

ChunkData* NewChunk(const char* name) {
  return CreateChunkData(static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData))), GetChunkListData_(), name);
}

void SetState(ChunkData* chunk, u32 state) {
  chunk->flags = (chunk->flags & ~kChunkStateMask) | state << kChunkStateShift;
}

ReaderStorage* StartQueue() {
  InitStreamSystem(9);
  return InitReadersStorage(0);
}

// A chunk with its light set, shadow casters, dynamic scenery, collision data, placement grid and
// an empty scenery root.
ChunkData* ChunkWithParts(const char* name) {
  ChunkData* chunk = NewChunk(name);
  qt::GiveChunkGrid(chunk);
  const bool made = ChunkDataLights(chunk) != nullptr && ChunkShadowsOf(chunk, 4) != nullptr &&
                    ChunkDataDynamicScenery(chunk) != nullptr && ChunkDataCollision(chunk) != nullptr;
  QT_EXPECT_TRUE(made);
  return chunk;
}

ChunkData* g_watched;
u32 g_busy_seen;
bool g_parts_gone_seen;

void WatchChunk(qt::RecordingReader*, u32*) {
  g_busy_seen = g_watched->rm2_count;
  g_parts_gone_seen = g_watched->light_controller == 0 && g_watched->collision_data == 0 &&
                      g_watched->world_objects[kChunkShadowsWord] == 0 && g_watched->scenery == 0;
}

}  // namespace

// The four forms of the release, on a chunk with its parts: what each leaves of the parts, the
// state and the busy count; the refusals change nothing.
QT_TEST(ChunkRelease, FormsOfTheRelease) {
  struct Case {
    const char* label;
    u32 act, unload, deferred, busy;
    s32 answer;
    u32 state;        // after the call
    bool queued;      // bit 24
    bool lights, shadows, dynamic, collision, scenery;  // still there
  };
  const Case cases[] = {
      {"start a release", 1, 1, 1, 0, 1, kChunkReleasing, true, true, true, true, true, true},
      {"start a release while busy", 1, 1, 1, 2, 0, kChunkShown, false, true, true, true, true, true},
      {"release now", 1, 1, 0, 0, 1, kChunkReleasing, false, false, false, false, false, false},
      {"release now while busy", 0, 1, 0, 2, 1, kChunkReleasing, false, false, false, false, false, false},
      {"neither", 0, 0, 0, 0, 0, kChunkShown, false, true, true, true, true, true},
      {"neither, deferred", 0, 0, 1, 0, 0, kChunkShown, false, true, true, true, true, true},
      {"reset now", 1, 0, 0, 0, 1, kChunkShown, false, true, false, true, false, true},
  };
  StartQueue();
  for (const Case& k : cases) {
    ChunkData* chunk = ChunkWithParts("room");
    SetState(chunk, kChunkShown);
    chunk->rm2_count = k.busy;
    if (ReleaseChunkData(chunk, k.act, k.unload, k.deferred) != k.answer) QT_FAIL(k.label);
    if (ChunkState(chunk) != k.state || ((chunk->flags & (1u << 24)) != 0) != k.queued) QT_FAIL(k.label);
    if (chunk->rm2_count != k.busy) QT_FAIL(k.label);
    if ((chunk->light_controller != 0) != k.lights || ((chunk->flags & kChunkLightMade) != 0) != k.lights) QT_FAIL(k.label);
    if ((chunk->world_objects[kChunkShadowsWord] != 0) != k.shadows) QT_FAIL(k.label);
    if ((chunk->dynamic_scenery != 0) != k.dynamic || (chunk->collision_data != 0) != k.collision) QT_FAIL(k.label);
    if ((chunk->scenery != 0) != k.scenery) QT_FAIL(k.label);
  }
  QT_EXPECT_EQ(ReleaseChunkData(nullptr, 1, 1, 0), 0);
}

// A queued reset runs from the load queue before what was queued behind it: the shadow casters and
// collision go, the light set stays, and the busy count is back where it was.
QT_TEST(ChunkRelease, QueuedResetRunsAheadOfTheQueue) {
  ReaderStorage* storage = StartQueue();
  ChunkData* chunk = ChunkWithParts("room");
  SetState(chunk, kChunkShown);
  g_watched = chunk;
  g_busy_seen = 99;
  qt::RecordingReader* behind = qt::NewRecordingReader(7);
  behind->on_load = &WatchChunk;
  AddItemReaderToReaderStorage(storage, &behind->base, 0);
  QT_EXPECT_EQ(ReleaseChunkData(chunk, 1, 0, 1), 1);
  QT_EXPECT_EQ(chunk->world_objects[kChunkShadowsWord] != 0, true);  // nothing yet
  LoadQueuedSectionsIntoMemory_();
  QT_EXPECT_EQ(g_busy_seen, 0u);
  QT_EXPECT_EQ(chunk->world_objects[kChunkShadowsWord], 0u);
  QT_EXPECT_EQ(chunk->collision_data, 0u);
  QT_EXPECT_NE(chunk->light_controller, 0u);
  QT_EXPECT_NE(chunk->scenery, 0u);  // released, kept
  QT_EXPECT_EQ(ChunkState(chunk), kChunkShown);
}

// The step's part releases run at the front of the queue, busy first and busy back last: a reader
// queued before them sees every part gone and the busy count back at 0.
QT_TEST(ChunkRelease, StepReleasesRunBeforeWhatTheQueueHolds) {
  ReaderStorage* storage = StartQueue();
  ChunkData* chunk = ChunkWithParts("room");
  g_watched = chunk;
  g_busy_seen = 99;
  g_parts_gone_seen = false;
  qt::RecordingReader* behind = qt::NewRecordingReader(7);
  behind->on_load = &WatchChunk;
  AddItemReaderToReaderStorage(storage, &behind->base, 0);
  SetState(chunk, kChunkShown);
  QT_EXPECT_EQ(ReleaseChunkData(chunk, 1, 1, 1), 1);
  QT_EXPECT_EQ(StepChunkData(chunk, 1, 0), 1);
  // The queue in the order it runs: the eight part releases (each the item of its reader, its kind
  // at +8), then the reader that was there before.
  const s32 kinds[] = {0, 5, 6, 4, 9, 10, 3, 1};
  QT_ASSERT_EQ(storage->count, 9u);
  const u32* ring = GuestPointer<u32>(storage->ring);
  for (u32 i = 0; i < 9; ++i) {
    auto* reader = GuestPointer<ItemReaderInterface>(ring[(storage->head + i) % storage->capacity]);
    if (i == 8) {
      QT_EXPECT_TRUE(reader == &behind->base);
    } else {
      QT_EXPECT_EQ(reinterpret_cast<const s32*>(reader->source)[2], kinds[i]);
    }
  }
  LoadQueuedSectionsIntoMemory_();
  QT_EXPECT_EQ(g_busy_seen, 0u);
  QT_EXPECT_TRUE(g_parts_gone_seen);
}

// A closing chunk whose node lists still hold a context answers true; once they are empty the
// lists go (true), and without lists it answers false only at busy count 0.
QT_TEST(ChunkRelease, ClosingWaitsForTheListsAndTheBusyCount) {
  ChunkData* chunk = NewChunk("room");
  ChunkNodeLists* lists = ChunkDataInstances(chunk);
  QT_ASSERT_TRUE(lists != nullptr);
  SetState(chunk, kChunkReleased);
  lists->dormant = GuestPointer<InstanceContext>(GuestAddress(MemoryAllocate(16)));
  QT_EXPECT_EQ(StepChunkData(chunk, 1, 0), 1);
  QT_EXPECT_TRUE(chunk->node_lists == lists);
  lists->dormant = nullptr;
  chunk->rm2_count = 1;
  QT_EXPECT_EQ(StepChunkData(chunk, 1, 0), 1);
  QT_EXPECT_TRUE(chunk->node_lists == nullptr);
  QT_EXPECT_EQ(StepChunkData(chunk, 1, 0), 1);
  chunk->rm2_count = 0;
  QT_EXPECT_EQ(StepChunkData(chunk, 1, 0), 0);
}

// A chunk without a scenery root files its instances in no cell (as a damaged SM2's dynamic
// scenery leaves them), so the scenery's release cannot reach them: once the released chunk's parts
// are gone its step removes each instance it still lists, and the chunk closes. Before, the chunk
// waited for them for ever and the level's unload never ended.
QT_TEST(ChunkRelease, InstancesInNoCellAreRemovedAndTheChunkCloses) {
  StartQueue();
  ChunkData* chunk = NewChunk("room");
  QT_ASSERT_TRUE(ChunkDataInstances(chunk) != nullptr);
  SetState(chunk, kChunkShown);
  InstanceContext* filed[2];
  for (InstanceContext*& c : filed) {
    c = InitInstanceContext(static_cast<InstanceContext*>(MemoryAllocate(sizeof(InstanceContext))));
    auto* movement = InitMovementNode(static_cast<MovementNode*>(MemoryAllocate(sizeof(MovementNode))));
    qt::AddNodeToContext(c, &movement->base);
    ChunkData_AddInstance(chunk, c);
    QT_EXPECT_EQ(c->collision.scenery_cell, 0u);
  }
  QT_ASSERT_EQ(qt::ChunkMemberCount(chunk), 2u);
  QT_ASSERT_EQ(ReleaseChunkData(chunk, 1, 1, 1), 1);
  u32 steps = 0;
  while (steps < 100 && StepChunkData(chunk, 1, 0) != 0) {
    LoadQueuedSectionsIntoMemory_();
    ++steps;
  }
  QT_EXPECT_TRUE(steps < 100);
  QT_EXPECT_TRUE(chunk->node_lists == nullptr);
  for (InstanceContext* c : filed) {
    QT_EXPECT_EQ(c->flags & kContextRemoved, kContextRemoved);
    QT_EXPECT_TRUE(c->chunk == nullptr);
  }
}

// The teardown gives back everything the chunk holds (its parts with the wind, sound boxes, names
// and the record), also without a particle section; holders of its references see no chunk.
QT_TEST(ChunkRelease, TeardownGivesEverythingBack) {
  const u32 items = qt::HeapItemsInUse();
  const u32 blocks = qt::HeapBlocksInUse();
  ChunkData* chunk = ChunkWithParts("room");
  ChunkDataInstances(chunk);
  QT_ASSERT_TRUE(ChunkRigidBodiesOf(chunk) != nullptr);
  for (u32 i = 0; i < 3; ++i) ChunkData_AddSoundBox(chunk, static_cast<TriggerVolume*>(MemoryAllocate(64)));
  chunk->world_objects[kChunkWindWord] = GuestAddress(MemoryAllocate(sizeof(ChunkWave)));
  ReferenceRecord* holder = nullptr;
  AssignChunkData(&holder, chunk);
  QT_EXPECT_EQ(chunk->particle_section, 0xFFFFFFFFu);
  DestroyChunkData(chunk, 3);
  QT_EXPECT_TRUE(HolderChunk(&holder) == nullptr);
  ReleaseChunkDataReference(&holder);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
}

// The frame's step: the focus chunk first, then the others from the head; a chunk whose step
// answers false leaves the list and is torn down, also the focus chunk (its holder then names
// none).
QT_TEST(ChunkRelease, UpdateChunksStepsAndDropsFinishedChunks) {
  ChunkList* list = GetChunkListData_();
  ChunkData* a = NewChunk("a");
  ChunkData* b = NewChunk("b");
  ChunkData* c = NewChunk("c");
  ChunkListAdd(list, a);
  ChunkListAdd(list, b);
  ChunkListAdd(list, c);  // c, b, a
  SetState(a, kChunkShown);
  SetState(b, kChunkReleased);
  SetState(c, kChunkShown);
  AssignChunkData(&list->focus, b);
  ContactList* a_objects = qt::GiveChunkMovingObject(a);
  ContactList* c_objects = qt::GiveChunkMovingObject(c);
  qt::ClearCalls();
  UpdateChunks(list, 0, nullptr);
  QT_EXPECT_TRUE(HolderChunk(&list->focus) == nullptr);
  QT_EXPECT_TRUE(list->head == c && c->next == a && a->next == nullptr);
  QT_EXPECT_TRUE(qt::TakeColliderPassMark(a_objects));
  QT_EXPECT_TRUE(qt::TakeColliderPassMark(c_objects));
  // A closing chunk in the middle: the walk goes on past it.
  SetState(c, kChunkReleased);
  qt::ClearCalls();
  UpdateChunks(list, 0, nullptr);
  QT_EXPECT_TRUE(list->head == a && a->next == nullptr && a->previous == nullptr);
  QT_EXPECT_TRUE(qt::TakeColliderPassMark(a_objects));
  ChunkListRemove(list, a);
}

// A live chunk's step: its clocks advance on every frame, paused or not; the nodes of the kinds its
// mask names are updated, paused or not (none with mask 0); the collider pass runs only unpaused.
QT_TEST(ChunkRelease, LiveStepClocksNodesAndBodies) {
  struct Case {
    const char* label;
    u32 paused, mask;
    u32 updates;
    bool collider;
  };
  const Case cases[] = {{"paused, every kind", 1, 0xFFFFFFFFu, 1, false},
                        {"kind 3 only", 0, 1u << 3, 1, true},
                        {"another kind", 0, 1u << 2, 0, true},
                        {"mask 0", 1, 0, 0, false}};
  InitTitleNodeClassOrder();
  auto* controller = static_cast<GameClockController*>(MemoryAllocate(sizeof(GameClockController)));
  memset(controller, 0, sizeof(GameClockController));
  for (const Case& k : cases) {
    qt::ClearCalls();
    ChunkData* chunk = NewChunk("room");
    SetState(chunk, kChunkShown);
    chunk->clocks = static_cast<TimeClock*>(MemoryAllocate(8 * sizeof(TimeClock)));
    FUN_00191e48(chunk->clocks);
    TimeClocksStart(chunk->clocks);  // running, each waiting for its restart
    chunk->update_mask = k.mask;
    ContactList* objects = qt::GiveChunkMovingObject(chunk);
    qt::RecordingNode* node = qt::NewRecordingNode(3);
    node->update_answer = 1;
    AddNode(ChunkDataInstances(chunk), &node->base);
    qt::AddNodeToContext(qt::NewContext(nullptr), &node->base);
    if (StepChunkData(chunk, k.paused, GuestAddress(controller)) != 1) QT_FAIL(k.label);
    if ((chunk->clocks[0].flags & kClockRestart) != 0) QT_FAIL(k.label);
    if (node->updates != k.updates || qt::TakeColliderPassMark(objects) != k.collider) QT_FAIL(k.label);
  }
}
