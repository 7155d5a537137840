// The vantage search: the path points in the block's box gathered at the start, one rated a frame
// by its view of the played instance, the best made the focus position; a search whose every line
// is blocked ends one step after its last candidate; a block of another type tag searches nothing.
#include "game/agents/motion_block.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/script/route_graph.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/packet_kit.h"
#include "game/testkit/script/route_kit.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/world/world_kit.h"

namespace {

constexpr u32 kSightSurface = 64;

struct Scene {
  Agent* agent;
  InstanceContext* c;
  Trajectory* t;
  TimeClock clock;
  RouteNetwork* network;
};

// An agent at the origin of a chunk, the played instance at (0, 0, 10), path points at x = 1 and
// x = -1.5 inside the search box (half-width 2) and one at x = 5 outside it.
Scene NewScene() {
  qt::InitInstanceFramework();
  Scene s;
  s.agent = qt::NewTestAgent();
  ChunkData* chunk = qt::NewTestChunk();
  s.c = qt::NewAgentContext(chunk, s.agent);
  qt::SetPlacePosition(s.c, 0.0f, 0.0f, 0.0f);
  InstanceContext* played = qt::NewContext(chunk);
  qt::SetPlacePosition(played, 0.0f, 0.0f, 10.0f);
  qt::SetPlayedInstance(played);
  RouteGraph* graph = qt::NewRouteGraph();
  const qt::RoutePointSpec points[] = {{1.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, {-1.5f, 0.0f, 0.0f}};
  s.network = qt::AddRouteNetwork(graph, 2, points, 3, nullptr, 0);
  s.t = qt::GiveTrajectory(s.agent);
  s.clock = TimeClock{1, 10, 0};
  return s;
}

MotionBlock* Search(u16 tag = 1) {
  auto* b = qt::NewRecord<MotionBlock>();
  b->type = tag;
  b->rate[1] = 2.0f;  // half-width
  b->rate[2] = 1.0f;  // half-height
  b->mode = 4u << 28;
  b->key_point = 0;
  return b;
}

}  // namespace

QT_TEST(VantageSearch, BestCandidateBecomesTheFocus) {
  Scene s = NewScene();
  StartTrajectoryBlock(s.t, Search(), &s.clock, s.agent);
  // Two candidates; the start's own step rated the last one gathered.
  QT_EXPECT_EQ(s.t->state & kTrajectoryStateCounter, 1u);
  QT_EXPECT_TRUE(s.t->pose.candidates != 0);
  StepTrajectory(s.t, &s.clock, s.agent);
  QT_EXPECT_EQ(s.agent->trajectory, nullptr);  // done and ended
  QT_EXPECT_EQ(s.agent->prototype.flags & 0x3A000u, 0x1A000u);
  QT_EXPECT_EQ(s.agent->player_position.x, 1.0f);  // the nearer point scores higher
  QT_EXPECT_EQ(s.agent->player_position.w, 1.0f);
}

QT_TEST(VantageSearch, BlockedAndSkippedCandidates) {
  struct Case {
    const char* label;
    u32 wall;           // surface flags of a wall between the points and the played instance
    u8 nearer_marks;    // the nearer point's byte +18: bits 0x0E mark it as no candidate
    u32 flags;          // node flags set
    f32 focus_x;
    u32 steps_to_end;   // after the start
  };
  const Case cases[] = {
      {"every line blocked", kSightSurface, 0, 0x28000u, 0.0f, 2},
      {"a wall of another surface kind", kSightSurface ^ 0xFFu, 0, 0x1A000u, 1.0f, 1},
      {"the nearer point skipped", 0, 0x02, 0x1A000u, -1.5f, 1},
      {"skipped by bit 3", 0, 0x08, 0x1A000u, -1.5f, 1},
      {"bit 0 marks nothing", 0, 0xF1, 0x1A000u, 1.0f, 1},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    if (k.wall != 0) qt::GiveChunkPlane(s.c->chunk, 2, 5.0f, k.wall);
    GuestPointer<u8>(GuestPointer<u32>(s.network->points)[0])[18] |= k.nearer_marks;
    MotionBlock* block = Search();
    const u32 flags = s.agent->prototype.flags;
    const u32 items = qt::HeapItemsInUse();
    StartTrajectoryBlock(s.t, block, &s.clock, s.agent);
    u32 steps = 0;
    while (s.agent->trajectory != nullptr && steps < 4) {
      StepTrajectory(s.t, &s.clock, s.agent);
      ++steps;
      // A search that found nothing has let its list go and holds no address of it.
      if (s.agent->trajectory != nullptr && s.t->pose.candidates != 0) QT_FAIL(k.label);
    }
    if (steps != k.steps_to_end) QT_FAIL(k.label);
    if (s.agent->prototype.flags != (flags | k.flags)) QT_FAIL(k.label);
    if (k.flags == 0x1A000u && s.agent->player_position.x != k.focus_x) QT_FAIL(k.label);
    if (qt::HeapItemsInUse() != items - 1) QT_FAIL(k.label);  // the list and the trajectory gone
  }
}

// The box about the agent is block +4 across and +8 up and down: with the agent raised 1.5 above
// the points, a box 1 high gathers none (the search ends at its start), one 2 high both.
QT_TEST(VantageSearch, TheBoxIsAsHighAsTheBlockSays) {
  struct Case {
    f32 half_height;
    u32 left_after_start;  // candidates not yet rated
    bool ended;
  };
  const Case cases[] = {{1.0f, 0, true}, {2.0f, 1, false}};
  for (const Case& k : cases) {
    Scene s = NewScene();
    qt::SetPlacePosition(s.c, 0.0f, 1.5f, 0.0f);
    MotionBlock* block = Search();
    block->rate[2] = k.half_height;
    block->amplitude[0] = 3.0f;  // the word after +8: higher than either
    const u32 flags = s.agent->prototype.flags;
    const u32 items = qt::HeapItemsInUse();
    StartTrajectoryBlock(s.t, block, &s.clock, s.agent);
    QT_EXPECT_EQ(s.agent->trajectory == nullptr, k.ended);
    if (!k.ended) QT_EXPECT_EQ(s.t->state & kTrajectoryStateCounter, k.left_after_start);
    if (k.ended) {
      QT_EXPECT_EQ(s.agent->prototype.flags, flags);
      QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);  // the empty list and the trajectory gone
    }
  }
}

// The candidate list's count starts at 0 on memory that held something else.
QT_TEST(VantageSearch, ANewListCountsFromZero) {
  Scene s = NewScene();
  MotionBlock* block = Search();
  void* kept = MemoryAllocate(sizeof(RoutePath));  // holds the size's page while the old item goes
  void* old = MemoryAllocate(sizeof(RoutePath));
  QT_ASSERT_TRUE(kept != nullptr && old != nullptr);
  memset(old, 0xA5, sizeof(RoutePath));
  MemoryDeallocate_(old);
  StartTrajectoryBlock(s.t, block, &s.clock, s.agent);
  QT_EXPECT_EQ(s.t->pose.candidates, GuestAddress(old));
  QT_EXPECT_EQ(s.t->state & kTrajectoryStateCounter, 1u);
  MemoryDeallocate_(kept);
}

QT_TEST(VantageSearch, OtherTagSearchesNothing) {
  Scene s = NewScene();
  s.t->pose.best_score = 5.0f;
  s.t->pose.best_candidate = GuestPointer<u32>(s.network->points)[0];  // a search's before
  StartTrajectoryBlock(s.t, Search(2), &s.clock, s.agent);
  StepTrajectory(s.t, &s.clock, s.agent);
  QT_EXPECT_EQ(s.agent->trajectory, s.t);
  QT_EXPECT_EQ(s.t->pose.best_score, 0.0f);
  QT_EXPECT_EQ(s.t->pose.best_candidate, 0u);
  QT_EXPECT_EQ(s.t->pose.candidates, 0u);
  QT_EXPECT_EQ(s.agent->prototype.flags & 0x3A000u, 0u);
}

// A candidate's score by hand, with both instances boxed: the agent at a = (0.5, 0.25, 1.5) 2 high,
// the played instance 6 high, so the point at x = -1.5 gives p = (-1.5, 2, 0) and t = (0, 3, 10);
// block +12 = 3, +16 = 2: 100 / |p - a|^2 = 10.73826, (|a - t| / |p - t| - 1) x 2 = -0.23884,
// 3 / (n . (p - t)) = -0.29533. The point at x = 1 rated next (17.45193) sees the played instance
// through the agent's own box, which its line crosses.
QT_TEST(VantageSearch, TheScoreOfACandidate) {
  Scene s = NewScene();
  qt::SetPlacePosition(s.c, 0.5f, 0.25f, 1.5f);
  InstanceContext* played = GuestPointer<InstanceContext>(*GuestPointer<u32>(qr::guest::PlayerContextRef()));
  const struct {
    InstanceContext* c;
    Vector4 lo, hi;
  } boxed[2] = {{s.c, {-0.5f, 0.0f, -0.5f, 1.0f}, {0.5f, 2.0f, 0.5f, 1.0f}},
                {played, {-3.0f, 0.0f, -1.0f, 1.0f}, {3.0f, 6.0f, 1.0f, 1.0f}}};
  qr::guest::SightKindMask() = qt::kGameStartSightKinds;
  for (const auto& b : boxed) {
    ObjectPlace* place = b.c->place;
    place->matrix.m[12] = place->position.x;  // the boxes placed at the instances
    place->matrix.m[13] = place->position.y;
    place->matrix.m[14] = place->position.z;
    b.c->nodes.classes |= 0x2000u;  // a kind the sight queries meet
    qt::GiveBoxHull(b.c, b.lo, b.hi);
    qt::PlaceWorldInstance(b.c->chunk, b.c, b.c->nodes.classes);
  }
  MotionBlock* block = Search();
  block->rate[1] = 3.0f;  // both points in the box about the agent
  block->amplitude[0] = 3.0f;
  block->amplitude[1] = 2.0f;
  const u32 items = qt::HeapItemsInUse();
  const u32 flags = s.agent->prototype.flags;
  StartTrajectoryBlock(s.t, block, &s.clock, s.agent);
  QT_EXPECT_NEAR(s.t->pose.best_score, 10.20409f, 1e-4f);
  QT_EXPECT_EQ(s.t->pose.best_candidate, GuestPointer<u32>(s.network->points)[2]);
  StepTrajectory(s.t, &s.clock, s.agent);
  QT_EXPECT_EQ(s.agent->trajectory, nullptr);
  QT_EXPECT_EQ(s.agent->prototype.flags, flags | 0x1A000u);
  QT_EXPECT_EQ(s.agent->player_position.x, 1.0f);
  QT_EXPECT_EQ(s.agent->player_position.y, 0.0f);
  QT_EXPECT_EQ(s.agent->player_position.z, 0.0f);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);  // the candidate list and the trajectory gone
}

// Without a played instance the target is the origin: the agent there too, the point at x = -1.5
// scores 100 / 2.25 + (0 / 1.5 - 1) x 2 + 3 / -1.5 = 40.44444.
QT_TEST(VantageSearch, WithoutAPlayedInstanceTheTargetIsTheOrigin) {
  Scene s = NewScene();
  qt::SetPlayedInstance(nullptr);
  MotionBlock* block = Search();
  block->amplitude[0] = 3.0f;
  block->amplitude[1] = 2.0f;
  StartTrajectoryBlock(s.t, block, &s.clock, s.agent);
  QT_EXPECT_NEAR(s.t->pose.best_score, 40.44444f, 1e-4f);
}
