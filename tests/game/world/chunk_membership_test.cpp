// Instances in chunks: joining with and without a placement grid, sleeping and waking, moving,
// release and the make-global passes; and crossing chunk links: walls, priorities, wall-less links
// and the link transforms. Chunks have the kit's ChunkNodeLists, grid and scenery root.
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/testkit/qtest.h"
#include "game/world/body_register.h"
#include "game/world/chunk_link.h"
#include "game/world/chunk_placement.h"
#include "game/world/chunk_world.h"
#include "game/world/load_wall.h"
#include "tests/game/world/grid_fixture.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

constexpr u32 kMayChangeChunk = 1u << 17;

// A chunk with ChunkNodeLists and a scenery root spanning -100..100, its grid not made yet.
ChunkData* NewChunk() {
  ChunkData* chunk = qt::NewTestChunk();
  qt::GiveChunkGrid(chunk);
  chunk->placement_grid = 0;
  SceneryCell* root = GuestPointer<SceneryCell>(chunk->scenery);
  root->min = P(-100, -100, -100);
  root->max = P(100, 100, 100);
  return chunk;
}

SceneryCell* Root(ChunkData* chunk) { return GuestPointer<SceneryCell>(chunk->scenery); }

InstanceContext* NewInstance(Vector4 at, u32 flags = 0) {
  InstanceContext* c = wt::NewPlaced(at, P(0.5f, 0.5f, 0.5f), 1, flags);
  wt::Move(c, at);
  return c;
}

bool InCells(const InstanceContext* c) { return c->collision.scenery_cell != 0 && c->collision.grid_cell != -1; }
bool OutOfCells(const InstanceContext* c) { return c->collision.scenery_cell == 0 && c->collision.grid_cell == -1; }

bool OnList(const InstanceContext* head, const InstanceContext* c) {
  for (; head != nullptr; head = head->list_next) {
    if (head == c) return true;
  }
  return false;
}

void SetUnloading(ChunkData* chunk) {
  chunk->flags = (chunk->flags & ~kChunkStateMask) | (kChunkReleasing << kChunkStateShift);
}

// The unit square at z = 0; its face looks towards -z.
LoadWall* SquareWall() {
  const Vector4 corners[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
  auto* wall = qt::NewRecord<LoadWall>();
  BuildLoadWall(wall, corners);
  return wall;
}

// A link of `chunk` to `far` (identity transform) with the priority, and the wall when given;
// put first in the chunk's list.
LinkView* NewLink(ChunkData* chunk, ChunkData* far, u32 priority, const LoadWall* wall, u32 flags = 0) {
  LinkView* link = ConstructChunkLinkData(qt::NewRecord<LinkView>());
  ChunkDataLink(chunk, link);
  link->chunk = far;
  link->flags |= flags | (priority << kLinkViewPriorityShift);
  InitIdentityMatrix(&link->transform);
  link->load_wall = GuestAddress(wall);
  return link;
}

}  // namespace

QT_TEST(ChunkMembership, AddingMakesTheGridOnceAndOnlyForAwakeInstances) {
  ChunkData* chunk = NewChunk();
  InstanceContext* a = NewInstance(P(1, 0, 1));
  QT_EXPECT_EQ(ChunkData_AddInstance(chunk, a), 1);
  const u32 grid = chunk->placement_grid;
  QT_ASSERT_NE(grid, 0u);
  QT_EXPECT_EQ(a->chunk, chunk);
  QT_EXPECT_EQ(a->collision.scenery_cell, chunk->scenery);
  QT_EXPECT_EQ(a->collision.grid, grid);
  QT_EXPECT_TRUE(InCells(a));
  QT_EXPECT_EQ(qt::ChunkMemberWithNode(chunk, 0), nullptr);  // it has no nodes to list
  InstanceContext* b = NewInstance(P(3, 0, 1));
  QT_EXPECT_EQ(ChunkData_AddInstance(chunk, b), 1);
  QT_EXPECT_EQ(chunk->placement_grid, grid);  // made once
  QT_EXPECT_EQ(b->collision.grid, grid);
  QT_EXPECT_EQ(ChunkData_AddInstance(NewChunk(), a), 0);  // it has a chunk: nothing changes
  QT_EXPECT_EQ(a->chunk, chunk);
  // Asleep: onto the sleeping list, no cell and no grid.
  ChunkData* other = NewChunk();
  InstanceContext* sleeper = NewInstance(P(1, 0, 1), kContextDormant);
  QT_EXPECT_EQ(ChunkData_AddInstance(other, sleeper), 1);
  QT_EXPECT_EQ(other->placement_grid, 0u);
  QT_EXPECT_TRUE(OutOfCells(sleeper));
  QT_EXPECT_EQ(other->node_lists->dormant, sleeper);
  // A chunk without a scenery root has no cell for it.
  ChunkData* bare = qt::NewTestChunk();
  InstanceContext* c = NewInstance(P(1, 0, 1));
  QT_EXPECT_EQ(ChunkData_AddInstance(bare, c), 1);
  QT_EXPECT_EQ(c->chunk, bare);
  QT_EXPECT_TRUE(OutOfCells(c));
  QT_EXPECT_EQ(bare->placement_grid, 0u);
}

QT_TEST(ChunkMembership, SleepingWakingAndLeaving) {
  ChunkData* chunk = NewChunk();
  InstanceContext* a = NewInstance(P(1, 0, 1));
  ChunkData_AddInstance(chunk, a);
  QT_EXPECT_EQ(ChunkSleepInstance(chunk, a), 1);
  QT_EXPECT_TRUE(OutOfCells(a));
  QT_EXPECT_EQ(Root(chunk)->instances, nullptr);
  QT_EXPECT_EQ(chunk->node_lists->dormant, a);
  a->flags |= kContextDormant;  // as the instance's own sleep does afterwards
  QT_EXPECT_EQ(ChunkWakeInstance(chunk, a), 1);
  QT_EXPECT_TRUE(InCells(a));
  QT_EXPECT_EQ(Root(chunk)->instances, a);
  QT_EXPECT_EQ(chunk->node_lists->dormant, nullptr);
  a->flags &= ~kContextDormant;
  // Woken while awake: woken in the lists, not sorted again (its world box stays as it was).
  const f32 was = WorldBox(&a->collision)->min.x;
  const Vector4 far_away = P(50, 0, 50);
  a->place->MoveTo(&far_away);
  QT_EXPECT_EQ(ChunkWakeInstance(chunk, a), 1);
  QT_EXPECT_EQ(WorldBox(&a->collision)->min.x, was);
  // Leaving: out of its cells and its chunk.
  QT_EXPECT_EQ(ChunkRemoveInstance(chunk, a), 1);
  QT_EXPECT_EQ(a->chunk, nullptr);
  QT_EXPECT_TRUE(OutOfCells(a));
  QT_EXPECT_EQ(Root(chunk)->instances, nullptr);
  // Without a chunk nothing is done.
  InstanceContext* loose = NewInstance(P(1, 0, 1));
  QT_EXPECT_EQ(ChunkSleepInstance(chunk, loose), 0);
  QT_EXPECT_EQ(ChunkWakeInstance(chunk, loose), 0);
  QT_EXPECT_EQ(ChunkRemoveInstance(chunk, loose), 0);
  QT_EXPECT_EQ(chunk->node_lists->dormant, nullptr);
}

QT_TEST(ChunkMembership, MovingBetweenChunks) {
  ChunkData* from = NewChunk();
  ChunkData* to = NewChunk();
  InstanceContext* a = NewInstance(P(1, 0, 1));
  ChunkData_AddInstance(from, a);
  QT_EXPECT_EQ(MoveToChunk(to, a), 1);
  QT_EXPECT_EQ(a->chunk, to);
  QT_EXPECT_EQ(Root(from)->instances, nullptr);
  QT_EXPECT_EQ(Root(to)->instances, a);
  QT_EXPECT_EQ(qr::guest::ChunkTransferFlag(), 0);
  // Into a chunk without ChunkNodeLists: out of every cell, no chunk, and its Remove runs.
  ChunkData* listless = NewChunk();
  listless->node_lists = nullptr;
  QT_EXPECT_EQ(MoveToChunk(listless, a), 1);
  QT_EXPECT_EQ(a->chunk, nullptr);
  QT_EXPECT_TRUE(OutOfCells(a));
  QT_EXPECT_EQ(Root(to)->instances, nullptr);
  QT_EXPECT_NE(a->flags & kContextRemoved, 0u);
  QT_EXPECT_EQ(ContextDeletionQueue(), a);
}

QT_TEST(ChunkMembership, ReleasingHandsTheInstanceToTheDeletionQueue) {
  ChunkData* chunk = NewChunk();
  InstanceContext* a = NewInstance(P(1, 0, 1));
  ChunkData_AddInstance(chunk, a);
  QT_EXPECT_EQ(ChunkReleaseInstance(chunk, a), 1);
  QT_EXPECT_EQ(a->chunk, nullptr);
  QT_EXPECT_TRUE(OutOfCells(a));
  QT_EXPECT_EQ(ContextDeletionQueue(), a);
  InstanceContext* loose = NewInstance(P(1, 0, 1));
  QT_EXPECT_EQ(ChunkReleaseInstance(chunk, loose), 0);
  QT_EXPECT_EQ(ContextDeletionQueue(), loose);
}

QT_TEST(ChunkMembership, MakingGlobal) {
  struct Case {
    const char* label;
    s32 respect;
    bool unloading;
    s32 answer;
  };
  const Case cases[] = {
      {"respected, unloading", 1, true, 0},
      {"respected, loaded", 1, false, 1},
      {"unloading, not respected", 0, true, 1},
  };
  for (const Case& c : cases) {
    ChunkData* chunk = NewChunk();
    InstanceContext* a = NewInstance(P(1, 0, 1));
    ChunkData_AddInstance(chunk, a);
    if (c.unloading) SetUnloading(chunk);
    if (ChunkMakeGlobal(chunk, c.respect, 1, a) != c.answer) QT_FAIL(c.label);
    const bool global = c.answer == 1;
    if (OnList(HomelessContexts(), a) != global || (a->chunk == nullptr) != global) QT_FAIL(c.label);
    if (global && ((a->flags & kContextDormant) == 0 || !OutOfCells(a) || chunk->node_lists->dormant != nullptr)) {
      QT_FAIL(c.label);
    }
    if (global) UnlinkToHomeless(&HomelessContexts(), 1, a);  // off the list for the next case
  }
}

// The current chunk first, then the list in order, none twice, unloading chunks skipped: each
// chunk's sleeping instance goes homeless in that order (the homeless list is pushed at the front).
QT_TEST(ChunkMembership, TheListsMakeGlobalPassVisitsTheCurrentChunkFirst) {
  ChunkList list{};
  ChunkData* chunks[4];
  InstanceContext* sleepers[4];
  for (u32 i = 0; i < 4; ++i) {
    chunks[i] = NewChunk();
    sleepers[i] = NewInstance(P(1, 0, 1), kContextDormant);
    sleepers[i]->nodes.classes = 1u << 3;
    ChunkData_AddInstance(chunks[i], sleepers[i]);
  }
  for (u32 i = 4; i-- > 0;) {
    chunks[i]->next = list.head;
    list.head = chunks[i];
  }
  AssignChunkData(&list.focus, chunks[2]);
  SetUnloading(chunks[3]);
  ChunkRigidBodiesOf(chunks[1]);
  const ContextFilter filter{1u << 3, 0, 0};
  HomelessContexts() = nullptr;
  ChunkListMakeGlobalWhere(&list, 1, &filter);
  InstanceContext* expected[3] = {sleepers[1], sleepers[0], sleepers[2]};
  InstanceContext* c = HomelessContexts();
  for (InstanceContext* e : expected) {
    QT_EXPECT_EQ(c, e);
    if (c != nullptr) c = c->list_next;
  }
  QT_EXPECT_EQ(c, nullptr);
  QT_EXPECT_EQ(chunks[3]->node_lists->dormant, sleepers[3]);
  QT_EXPECT_EQ(ChunkMakeGlobalWhere(chunks[3], 1, 1, &filter), 0);
  QT_EXPECT_EQ(chunks[3]->node_lists->dormant, sleepers[3]);
  QT_EXPECT_EQ(ChunkMakeGlobalWhere(chunks[3], 0, 1, &filter), 1);
  QT_EXPECT_EQ(chunks[3]->node_lists->dormant, nullptr);
  HomelessContexts() = nullptr;
  ReleaseChunkDataReference(&list.focus);
}

QT_TEST(ChunkMembership, RigidBodiesAreMadeOnce) {
  ChunkData* chunk = NewChunk();
  ChunkBodyRegister* r = ChunkRigidBodiesOf(chunk);
  QT_ASSERT_TRUE(r != nullptr);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(r), 0u);
  QT_EXPECT_EQ(chunk->body_register, GuestAddress(r));
  QT_EXPECT_EQ(ChunkRigidBodiesOf(chunk), r);
}

QT_TEST(ChunkCrossing, AWallTakesInstancesJustInFrontOfIt) {
  const LoadWall* wall = SquareWall();
  struct Case {
    const char* label;
    Vector4 at;
    bool takes;
  };
  const Case cases[] = {
      {"one unit in front", P(0.5f, 0.5f, -1.0f), true},
      {"on the plane", P(0.5f, 0.5f, 0.0f), false},
      {"two in front", P(0.5f, 0.5f, -2.0f), false},
      {"behind", P(0.5f, 0.5f, 1.0f), false},
      {"beside the opening", P(-0.5f, 0.5f, -1.0f), false},
  };
  ChunkData* chunk = NewChunk();
  LinkView* link = NewLink(chunk, NewChunk(), 5, wall);
  // The same wall leading nowhere (its far chunk not loaded, or its files unreadable) takes no one.
  LinkView* nowhere = NewLink(chunk, nullptr, 5, wall);
  for (const Case& c : cases) {
    InstanceContext* a = NewInstance(c.at);
    if (LinkTakesInstance(link, a) != c.takes) QT_FAIL(c.label);
    if (LinkTakesInstance(nowhere, a)) QT_FAIL(c.label);
  }
}

QT_TEST(ChunkCrossing, AWallessLinkNeedsBit18APriorityAndTheFarScenery) {
  struct Case {
    const char* label;
    bool far;
    u32 flags;
    u32 priority;
    bool far_holds;
    bool takes;
  };
  const Case cases[] = {
      {"everything", true, kLinkViewPassesAttached, 3, true, true},
      {"no bit 18", true, 0, 3, true, false},
      {"priority 0", true, kLinkViewPassesAttached, 0, true, false},
      {"leading nowhere", false, kLinkViewPassesAttached, 3, true, false},
      {"the far scenery misses it", true, kLinkViewPassesAttached, 3, false, false},
  };
  for (const Case& c : cases) {
    ChunkData* far = NewChunk();
    if (!c.far_holds) Root(far)->min = P(50, 50, 50);
    LinkView* link = NewLink(NewChunk(), c.far ? far : nullptr, c.priority, nullptr, c.flags);
    InstanceContext* a = NewInstance(P(1, 0, 1));
    if (LinkTakesInstance(link, a) != c.takes) QT_FAIL(c.label);
  }
}

QT_TEST(ChunkCrossing, ThePriorityDecidesWhichLinkTheInstanceTakes) {
  struct Case {
    const char* label;
    u32 priorities[3];
    u32 count;
    bool scenery_holds;
    s32 taken;  // the link whose chunk takes it, -1: it stays
  };
  const Case cases[] = {
      {"equal priorities: the first in the list", {5, 5}, 2, true, 0},
      {"a higher priority later in the list", {5, 5, 6}, 3, true, 2},
      {"priority 1 while the scenery holds it", {1}, 1, true, -1},
      {"priority 1 once the scenery lost it", {1}, 1, false, 0},
      {"priority 0 once the scenery lost it", {0}, 1, false, 0},
  };
  const LoadWall* wall = SquareWall();
  for (const Case& c : cases) {
    ChunkData* chunk = NewChunk();
    if (!c.scenery_holds) Root(chunk)->min = P(50, 50, 50);
    ChunkData* far[3];
    for (u32 i = c.count; i-- > 0;) NewLink(chunk, far[i] = NewChunk(), c.priorities[i], wall);
    InstanceContext* a = NewInstance(P(0.5f, 0.5f, -1.0f), kMayChangeChunk);
    ChunkData_AddInstance(chunk, a);
    ChunkData* expected = c.taken < 0 ? chunk : far[c.taken];
    if (UpdateInstanceChunk(a) != expected || a->chunk != expected) QT_FAIL(c.label);
  }
}

QT_TEST(ChunkCrossing, OnlyInstancesWithBit17CrossLinks) {
  ChunkData* chunk = NewChunk();
  ChunkData* far = NewChunk();
  NewLink(chunk, far, 5, SquareWall());
  InstanceContext* a = NewInstance(P(0.5f, 0.5f, -1.0f));
  ChunkData_AddInstance(chunk, a);
  QT_EXPECT_EQ(UpdateInstanceChunk(a), chunk);
  a->flags |= kMayChangeChunk;
  QT_EXPECT_EQ(UpdateInstanceChunk(a), far);
  QT_EXPECT_EQ(Root(far)->instances, a);
  QT_EXPECT_EQ(Root(chunk)->instances, nullptr);
  // Out of every scenery and taken by no link: no chunk is answered and nothing moves.
  Root(far)->min = P(50, 50, 50);
  QT_EXPECT_EQ(UpdateInstanceChunk(a), nullptr);
  QT_EXPECT_EQ(a->chunk, far);
  QT_EXPECT_EQ(UpdateInstanceChunk(NewInstance(P(0, 0, 0), kMayChangeChunk)), nullptr);  // no chunk
}

QT_TEST(ChunkCrossing, LinkTransforms) {
  ChunkData* chunk = NewChunk();
  ChunkData* far = NewChunk();
  LinkView* link = NewLink(chunk, far, 0, nullptr);
  // A quarter turn about z (x becomes y) and a move by (5, 6, 7).
  link->transform = Matrix4x4{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}};
  struct Case {
    const char* label;
    Vector4 v;
    u32 whole;
    Vector4 out;
  };
  const Case cases[] = {
      {"a direction, turned only", {3, 4, 0, 0}, 0, {-4, 3, 0, 0}},
      {"a point, turned only", {3, 4, 0, 1}, 0, {-4, 3, 0, 1}},
      {"a point, carried across", {3, 4, 0, 1}, 1, {1, 9, 7, 1}},
  };
  for (const Case& c : cases) {
    Vector4 v = c.v;
    TransformVectorThroughLink(link, &v, c.whole);
    if (v.x != c.out.x || v.y != c.out.y || v.z != c.out.z || v.w != c.out.w) QT_FAIL(c.label);
  }
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  TransformThroughLink(link, &m, 0);
  QT_EXPECT_EQ(m.m[4], -1.0f);
  QT_EXPECT_EQ(m.m[12], 0.0f);
  TransformThroughLink(link, &m, 1);
  QT_EXPECT_EQ(m.m[0], -1.0f);  // two quarter turns
  QT_EXPECT_EQ(m.m[13], 6.0f);
  // The link to a chunk: the first one in the list.
  LinkView* second = NewLink(chunk, far, 0, nullptr);
  QT_EXPECT_EQ(FindLinkTo(chunk, far), second);
  QT_EXPECT_EQ(FindLinkTo(chunk, chunk), nullptr);
  QT_EXPECT_EQ(LinkedChunkTakeInstance(NewLink(chunk, nullptr, 0, nullptr), NewInstance(P(0, 0, 0))), 0);
}
