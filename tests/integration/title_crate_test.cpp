// The crate on the road (`PlaceCrate`): a plain object (instance type 5) placed 4 above the title
// chunk's floor, whose default behaviour waits for Playing and then sets up its collisions: a
// physics body of mode 9, a sphere of the object node's collision radius (2) under gravity. The
// body trace (--trace-bodies 1 with QR_TRACE_BODIES_ALL=1) reads the physics world's bodies every
// boundary; the crate's body falls from 4 and comes to rest with its centre one radius above the
// floor. Hostile runs damage one part of the crate at a time.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "tests/integration/title_road.h"

namespace title_road {

namespace {

constexpr float kPlaced = 4.0f;   // the crate's height in its instance section
constexpr float kResting = 2.0f;  // the floor (0) plus the sphere's radius
constexpr float kRestSlack = 0.005f;
constexpr int kSettled = 45;      // boundaries from the body's first sample to its rest

// The crate's body per boundary: its centre and the height of the instance placed at it.
struct Sample {
  float x, y, z, place_y;
};

std::map<int, Sample> CrateSamples(const std::string& err) {
  std::map<int, Sample> samples;
  for (size_t at = err.find("[bodies] @"); at != std::string::npos; at = err.find("[bodies] @", at + 1)) {
    const std::string line = err.substr(at, err.find('\n', at) - at);
    if (!Has(line, " sphere 'crate' ")) continue;
    int boundary = 0;
    Sample s{};
    const size_t pos = line.find(" pos (");
    const size_t place = line.find(" place y ");
    if (std::sscanf(line.c_str(), "[bodies] @%d", &boundary) != 1 || pos == std::string::npos ||
        place == std::string::npos ||
        std::sscanf(line.c_str() + pos, " pos (%f %f %f)", &s.x, &s.y, &s.z) != 3 ||
        std::sscanf(line.c_str() + place, " place y %f", &s.place_y) != 1) {
      ADD_FAILURE() << "unreadable body line: " << line;
      continue;
    }
    samples[boundary] = s;
  }
  return samples;
}

}  // namespace

// The chunk loads with the crate's code and instance sections (its surface, the crate), the menus
// run the same road, and the new game's reset sends the crate's context homeless; its restart puts
// it back at its placement in the chunk. No body exists before Playing; on Playing's first running
// boundary after the new game's pause the body stands at the placement, falls, bounces once and
// rests at the radius above the floor, where it stays (no sinking through, no drift), straight
// down (x and z stay 0), the instance following it.
TEST_F(TitleRoad, TheCrateFallsInPlayingAndRestsOnTheFloor) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  qr::fixtures::TitleDisc disc;
  disc.PlaceCrate();
  const Road road = Run(disc, 1040, "QR_CHUNK_LOG=1 QR_TRACE_BODIES_ALL=1",
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-bodies 1");
  EXPECT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  EXPECT_TRUE(Has(road.err, "'title' SM2 loaded, RM2 loaded; depth 0, keep depth 0; in, scenery shown"))
      << road.err;
  EXPECT_EQ(Joined(road.states),
            "WaitingForLoader Starting WaitingForPad CheckingCard MallowbyLogo QuorrelLogo "
            "LoadingTitle Title MainMenu NewGame Movie StartingPlay Playing Paused Waiting Playing")
      << road.err;
  EXPECT_TRUE(Has(road.err, "[bodies] @886 world 0x")) << road.err;
  EXPECT_TRUE(Has(road.err.substr(road.err.find("[bodies] @886 world 0x")).substr(0, 80),
                  ": 0 bodies in 200 slots (used 0)"))
      << road.err;
  const std::map<int, Sample> samples = CrateSamples(road.err);
  ASSERT_FALSE(samples.empty()) << road.err;
  const int first = samples.begin()->first;
  EXPECT_GE(first, 940) << "the body is made in Playing, after the new game's pause";
  EXPECT_NEAR(samples.begin()->second.y, kPlaced, 0.01f);
  float lowest = kPlaced;
  int landed = 0;
  for (const auto& [boundary, s] : samples) {
    EXPECT_EQ(s.x, 0.0f) << "@" << boundary;
    EXPECT_EQ(s.z, 0.0f) << "@" << boundary;
    EXPECT_EQ(s.place_y, s.y) << "@" << boundary;
    EXPECT_GT(s.y, kResting - 0.5f) << "@" << boundary << ": the crate sank into the floor";
    lowest = std::fmin(lowest, s.y);
    if (landed == 0 && s.y < kResting + 0.2f) landed = boundary;
    if (boundary >= first + kSettled) {
      EXPECT_NEAR(s.y, kResting, kRestSlack) << "@" << boundary;
    }
  }
  EXPECT_GT(landed, first + 10) << "the crate falls, it does not stand at its rest at once";
  EXPECT_LT(landed, first + 30);
  EXPECT_GE(samples.rbegin()->first, first + kSettled + 40) << "the rest is watched long enough";
}

}  // namespace title_road
