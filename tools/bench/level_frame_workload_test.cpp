// The level that grows (tools/bench/module/playing_frame_workload.cpp), run as module_native_bench
// runs it: its game module over a fresh memory. Each level, set up by its first frame, holds its
// bodies and walkers; in every frame half of its bodies (the crate and the resting balls) stay
// where they lie and the other half move, and every walker has a planned route and walks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/bench/module_bench.h"

extern "C" uint32_t Z_gameZ_level_census(void* instance, uint32_t bodies, uint32_t agents);
extern "C" uint32_t Z_gameZ_level_walker_place(void* instance, uint32_t bodies, uint32_t agents,
                                                uint32_t i);

namespace {

struct Census {
  uint32_t resting, moving, routed, walked;
};

Census CensusOf(qr::bench::ModuleBench& module, uint32_t bodies, uint32_t agents) {
  const uint32_t word = Z_gameZ_level_census(module.Instance(), bodies, agents);
  return {word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF, word >> 24};
}

TEST(LevelFrameWorkload, HalfTheBodiesRestHalfMoveAndEveryWalkerHasARoute) {
  qr::bench::ModuleBench module;
  const struct {
    uint32_t bodies, agents;
  } sizes[] = {{10, 1}, {10, 10}, {10, 50}, {50, 1}, {50, 10}, {50, 50}, {200, 1}, {200, 50}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.bodies << " bodies, " << size.agents << " agents");
    for (int frame = 0; frame < 30; ++frame) {
      const Census c = CensusOf(module, size.bodies, size.agents);
      EXPECT_EQ(c.resting, size.bodies / 2);
      EXPECT_EQ(c.moving, size.bodies - size.bodies / 2);
      EXPECT_EQ(c.routed, size.agents);
      // A walker taking its next route node stands for that frame.
      EXPECT_GE(c.walked * 5, size.agents * 4);
    }
  }
}

// Every walker of the level of 10 bodies and 50 agents keeps to the route network's ring (20 from
// the room's middle, the nodes' radius 1 beside it) and in a minute of play reaches both goals, the
// route's points 0 and 4, walking to and fro; it never stands for more than six frames on end (a
// frame to take the next node; at a goal, about five that take it, find the walk finished, plan the
// way back and turn).
TEST(LevelFrameWorkload, WalkersGoToAndFroAlongTheirRoutes) {
  qr::bench::ModuleBench module;
  constexpr uint32_t kBodies = 10, kAgents = 50;
  bool at_goal[kAgents][2] = {};
  double last[kAgents][2] = {};
  int still[kAgents] = {};
  for (int frame = 0; frame < 3600; ++frame) {
    CensusOf(module, kBodies, kAgents);
    for (uint32_t i = 0; i < kAgents; ++i) {
      const uint32_t word = Z_gameZ_level_walker_place(module.Instance(), kBodies, kAgents, i);
      const double x = int16_t(word & 0xFFFF) / 100.0, z = int16_t(word >> 16) / 100.0;
      still[i] = frame > 0 && std::hypot(x - last[i][0], z - last[i][1]) < 0.03 ? still[i] + 1 : 0;
      last[i][0] = x;
      last[i][1] = z;
      ASSERT_LE(still[i], 6) << "walker " << i << " stands at " << x << ", " << z << ", frame "
                             << frame;
      const double ring = std::max(std::fabs(x), std::fabs(z));
      ASSERT_NEAR(ring, 20.0, 1.5) << "walker " << i << " at " << x << ", " << z << ", frame "
                                   << frame;
      if (std::hypot(x - 20.0, z) < 1.5) at_goal[i][0] = true;
      if (std::hypot(x + 20.0, z) < 1.5) at_goal[i][1] = true;
    }
  }
  for (uint32_t i = 0; i < kAgents; ++i) {
    EXPECT_TRUE(at_goal[i][0]) << "walker " << i << " never reached point 0";
    EXPECT_TRUE(at_goal[i][1]) << "walker " << i << " never reached point 4";
  }
}

}  // namespace
