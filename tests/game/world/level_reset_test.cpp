// The level restart over the loaded chunks' scenery: ResetChunkInstances gathers the chunks'
// instances through their scenery roots (class mask and flag words of the request) and puts every
// gathered instance with an object node back at its placement; ResetAndUnloadChunks then sends the
// chunks' sleeping instances that pass the request homeless and unloads the contexts.
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/objects/chunk_table.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/chunk_world.h"
#include "tests/game/world/grid_fixture.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

constexpr u32 kObjectClassBit = 1u << 1;
constexpr u32 kOtherClassBit = 1u << 3;
constexpr u32 kMarked = 1u << 20;  // a flag the requests below require or exclude

// A loaded chunk of the product's chunk list with a scenery root spanning -100..100.
ChunkData* NewSceneryChunk(const char* name) {
  ChunkData* chunk = qt::NewLoadedChunk(name);
  qt::GiveChunkGrid(chunk);
  SceneryCell* root = GuestPointer<SceneryCell>(chunk->scenery);
  root->min = P(-100, -100, -100);
  root->max = P(100, 100, 100);
  return chunk;
}

// An instance sorted into the chunk's cells with the given object node (none when null) and
// extra classes and flags.
InstanceContext* NewMember(ChunkData* chunk, Vector4 at, qt::KitObjectNode* node, u32 classes, u32 flags) {
  InstanceContext* c = wt::NewPlaced(at, P(0.5f, 0.5f, 0.5f), classes, flags);
  if (node != nullptr) qt::AddNodeToContext(c, &node->base);
  c->nodes.classes |= classes;
  wt::Move(c, at);
  qt::SortIntoChunk(chunk, c);
  return c;
}

}  // namespace

QT_TEST(LevelReset, TheLoadedChunksSceneryGivesTheInstancesToReset) {
  struct Case {
    const char* label;
    ContextFilter request;
    u32 near_steps;   // the object node in the first chunk
    u32 far_steps;    // the marked object node in the second chunk
    u32 other_steps;  // the second chunk's object node whose instance also has the other class
  };
  // The list's head is the second chunk: its cells are still in the collector when the first
  // chunk's root collects, so its instances are gathered (and reset) twice.
  const Case cases[] = {
      {"every class", {0xFFFFFDFFu, 0, 0}, 0x123, 0x123123, 0x123123},
      {"the other class only", {kOtherClassBit, 0, 0}, 0, 0, 0x123123},
      {"marked required", {0xFFFFFFFFu, kMarked, 0}, 0, 0x123123, 0},
      {"marked excluded", {0xFFFFFFFFu, 0, kMarked}, 0x123, 0, 0x123123},
      {"no class", {0, 0, 0}, 0, 0, 0},
  };
  for (const Case& k : cases) {
    ChunkData* first = NewSceneryChunk("first");
    ChunkData* second = NewSceneryChunk("second");
    qt::KitObjectNode* near = qt::NewObjectNode(1);
    qt::KitObjectNode* far = qt::NewObjectNode(2);
    qt::KitObjectNode* other = qt::NewObjectNode(3);
    NewMember(first, P(1, 0, 1), near, kObjectClassBit, 0);
    NewMember(first, P(-20, 0, 5), nullptr, kObjectClassBit | kOtherClassBit, 0);  // no object node
    NewMember(second, P(30, 0, -30), far, kObjectClassBit, kMarked);
    NewMember(second, P(2, 2, 2), other, kOtherClassBit, 0);
    QT_EXPECT_EQ(GetChunkListData_()->head, second);
    const u32 items = qt::HeapItemsInUse();
    ResetChunkInstances(&k.request);
    if (near->placement_steps != k.near_steps) QT_FAIL(k.label);
    if (far->placement_steps != k.far_steps) QT_FAIL(k.label);
    if (other->placement_steps != k.other_steps) QT_FAIL(k.label);
    if (qt::HeapItemsInUse() != items) QT_FAIL(k.label);  // the collector and its walk are freed
    qt::UnlistChunk(first);
    qt::UnlistChunk(second);
  }
}

// A chunk without a scenery root gives nothing: its listed instances are not reset.
QT_TEST(LevelReset, ChunksWithoutSceneryGiveNothing) {
  ChunkData* bare = qt::NewLoadedChunk("bare");
  qt::KitObjectNode* node = qt::NewObjectNode(1);
  InstanceContext* c = qt::NewContext(bare, node);
  c->nodes.classes |= kObjectClassBit;
  const ContextFilter request{0xFFFFFFFFu, 0, 0};
  const u32 items = qt::HeapItemsInUse();
  ResetChunkInstances(&request);
  QT_EXPECT_EQ(node->placement_steps, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  qt::UnlistChunk(bare);
}

// After the reset, the chunks' sleeping instances that pass the request go homeless (the current
// chunk's first) and those the request does not take stay where they are.
QT_TEST(LevelReset, ResetAndUnloadSendsTheSleepersThatPassHomeless) {
  ChunkData* chunk = NewSceneryChunk("yard");
  qt::KitObjectNode* awake = qt::NewObjectNode(1);
  NewMember(chunk, P(1, 0, 1), awake, kObjectClassBit, 0);
  InstanceContext* taken = wt::NewPlaced(P(3, 0, 3), P(0.5f, 0.5f, 0.5f), kObjectClassBit, kContextDormant);
  InstanceContext* kept =
      wt::NewPlaced(P(4, 0, 4), P(0.5f, 0.5f, 0.5f), kObjectClassBit, kContextDormant | kMarked);
  ChunkData_AddInstance(chunk, taken);
  ChunkData_AddInstance(chunk, kept);
  HomelessContexts() = nullptr;
  const ContextFilter request{kObjectClassBit, 0, kMarked};
  ResetAndUnloadChunks(nullptr, 1, &request);
  QT_EXPECT_EQ(awake->placement_steps, 0x123u);
  QT_EXPECT_EQ(HomelessContexts(), taken);
  QT_EXPECT_EQ(taken->chunk, nullptr);
  QT_EXPECT_EQ(kept->chunk, chunk);
  QT_EXPECT_EQ(chunk->node_lists->dormant, kept);
  HomelessContexts() = nullptr;
  qt::UnlistChunk(chunk);
}
