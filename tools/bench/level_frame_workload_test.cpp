// The level that grows (tools/bench/module/playing_frame_workload.cpp), run as module_native_bench
// runs it: its game module over a fresh memory. Each level, set up by its first frame, holds its
// bodies and walkers; in every frame half of its bodies (the crate and the resting balls) stay
// where they lie and the other half move, and every walker has a planned route and walks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/gl/orve_draw.h"
#include "hle/app/services.h"
#include "hle/gfx/frame_front.h"
#include "hle/stream/stream_service.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"
#include "tests/game/kit/host_disc.h"
#include "tools/bench/module_bench.h"

extern "C" uint32_t Z_gameZ_level_census(void* instance, uint32_t bodies, uint32_t agents);
extern "C" uint32_t Z_gameZ_level_walker_place(void* instance, uint32_t bodies, uint32_t agents,
                                                uint32_t i);
extern "C" void Z_gameZ_whole_frame_10_1(void* instance);
extern "C" void Z_gameZ_whole_frame_200_10(void* instance);
extern "C" uint32_t Z_gameZ_whole_frame_census(void* instance);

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

// The game thread's whole frame (level_frame_bench), each size in a module of its own with a disc
// in the drive and the renderer front over the recording device: every frame the flow stands in
// Playing, the renderer controller's scene pass looks through the placed camera (the shadow pass's
// region handed over), the frame's draw lists reach the device (the frame's clear among its
// submissions) and are presented, and the HUD's draw queues its texts into the main renderer's
// list. (The level's set-up checks its bodies, walkers and hero as for the update alone.)
TEST(LevelFrameWorkload, TheWholeFrameDrawsThroughTheFlowTheHudAndTheRenderer) {
  constexpr uint32_t kPlaying = 12;
  const struct {
    uint32_t bodies, agents;
    void (*frame)(void*);
  } sizes[] = {{10, 1, &Z_gameZ_whole_frame_10_1}, {200, 10, &Z_gameZ_whole_frame_200_10}};
  // The services the earlier cases made without a disc, made again with one.
  if (qr::stream::ServiceMade()) qr::stream::Service().Reset();
  qr::Services::ResetForTest();
  std::string error;
  ASSERT_TRUE(qr::testkit::UseDisc({{"BENCH/DISC.BIN", qr::testkit::PatternBytes(2048)}},
                                   qr::testkit::StreamLanding::kInstant,
                                   qr::testkit::ImageMaker::kIsoWriter, &error))
      << error;
  orve_draw_config config{};
  config.frame_width = 512;
  config.frame_height = 448;
  config.headless = 1;
  orve_draw* device = orve_draw_create(&config);
  ASSERT_NE(device, nullptr);
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.bodies << " bodies, " << size.agents << " agents");
    qr::gfx::testing::ResetFrameFront();
    qr::gfx::testing::SetDevice(device);
    qr::bench::ModuleBench module;
    module.Run(size.frame);  // the set-up and its frames
    for (int frame = 0; frame < 10; ++frame) {
      qr::fake_draw::Clear(device);
      const uint64_t presents = qr::fake_draw::Snapshot(device).presents;
      module.Run(size.frame);
      const qr::fake_draw::Record r = qr::fake_draw::Snapshot(device);
      const uint32_t census = Z_gameZ_whole_frame_census(module.Instance());
      EXPECT_EQ(census & 0xFF, kPlaying);
      EXPECT_GE(census >> 8, 1u) << "the HUD queued no texts";
      EXPECT_EQ(r.presents, presents + 1);
      EXPECT_FALSE(r.submitted.empty());
      EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "begin_frame"), 1);
      EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "shadow_region"), 1)
          << "no scene pass through the placed camera";
    }
    qr::gfx::testing::SetDevice(nullptr);
  }
  orve_draw_destroy(device);
}

}  // namespace
