// The vantage search: the path points in the block's box gathered at the start, one rated a frame
// by its view of the played instance, the best made the focus position; a search whose every line
// is blocked ends one step after its last candidate; a block of another type tag searches nothing.
#include "game/agents/motion_block.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/script/route_graph.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/packet_kit.h"
#include "game/testkit/script/route_kit.h"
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
    bool wall;          // between the points and the played instance
    bool skip_nearer;   // the nearer point's byte +18 marks it as no candidate
    u32 flags;          // node flags afterwards (of 0x3A000)
    f32 focus_x;
    u32 steps_to_end;   // after the start
  };
  const Case cases[] = {
      {"every line blocked", true, false, 0x28000u, 0.0f, 2},
      {"the nearer point skipped", false, true, 0x1A000u, -1.5f, 1},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    if (k.wall) qt::GiveChunkPlane(s.c->chunk, 2, 5.0f, kSightSurface);
    if (k.skip_nearer) {
      auto* nearer = GuestPointer<u8>(GuestPointer<u32>(s.network->points)[0]);
      nearer[18] |= 0x02u;
    }
    StartTrajectoryBlock(s.t, Search(), &s.clock, s.agent);
    u32 steps = 0;
    while (s.agent->trajectory != nullptr && steps < 4) {
      StepTrajectory(s.t, &s.clock, s.agent);
      ++steps;
    }
    if (steps != k.steps_to_end) QT_FAIL(k.label);
    if ((s.agent->prototype.flags & 0x3A000u) != k.flags) QT_FAIL(k.label);
    if (k.flags == 0x1A000u && s.agent->player_position.x != k.focus_x) QT_FAIL(k.label);
  }
}

QT_TEST(VantageSearch, OtherTagSearchesNothing) {
  Scene s = NewScene();
  s.t->pose.best_score = 5.0f;
  StartTrajectoryBlock(s.t, Search(2), &s.clock, s.agent);
  StepTrajectory(s.t, &s.clock, s.agent);
  QT_EXPECT_EQ(s.agent->trajectory, s.t);
  QT_EXPECT_EQ(s.t->pose.best_score, 0.0f);
  QT_EXPECT_EQ(s.t->pose.candidates, 0u);
  QT_EXPECT_EQ(s.agent->prototype.flags & 0x3A000u, 0u);
}
