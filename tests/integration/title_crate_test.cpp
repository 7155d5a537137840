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
#include <initializer_list>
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
struct CrateSample {
  float x, y, z, place_y;
};

std::map<int, CrateSample> CrateSamples(const std::string& err) {
  std::map<int, CrateSample> samples;
  for (size_t at = err.find("[bodies] @"); at != std::string::npos; at = err.find("[bodies] @", at + 1)) {
    const std::string line = err.substr(at, err.find('\n', at) - at);
    if (!Has(line, " sphere 'crate' ")) continue;
    int boundary = 0;
    CrateSample s{};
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

// Bytes of little-endian words.
std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (const uint32_t w : words) {
    for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(w >> (8 * i))));
  }
  return out;
}

// Replaces the one occurrence of `from` in the title chunk's RM2 by `to` (of the same length).
void Damage(qr::fixtures::TitleDisc* disc, const std::string& from, const std::string& to) {
  for (qr::fixtures::ArchiveItem& item : disc->archive) {
    if (item.name != qr::fixtures::kTitleResources) continue;
    const size_t at = item.bytes.find(from);
    ASSERT_NE(at, std::string::npos) << "the crate's bytes are not in the RM2";
    ASSERT_EQ(item.bytes.find(from, at + 1), std::string::npos) << "the crate's bytes are not unique";
    item.bytes.replace(at, from.size(), to);
    return;
  }
  ADD_FAILURE() << "the disc has no " << qr::fixtures::kTitleResources;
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
  EXPECT_EQ(Joined(road.states), kStatesToPlaying)
      << road.err;
  EXPECT_TRUE(Has(road.err, "[bodies] @886 world 0x")) << road.err;
  EXPECT_TRUE(Has(road.err.substr(road.err.find("[bodies] @886 world 0x")).substr(0, 80),
                  ": 0 bodies in 200 slots (used 0)"))
      << road.err;
  const std::map<int, CrateSample> samples = CrateSamples(road.err);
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

// The crate damaged one part at a time: its script's condition id or command id one that builds
// nothing (the script reader says so and drops the condition or the rest of the list; every
// builder is asked for it first), its mass property's count far past its section (the property
// reader leaves the floats and the ints that follow unread). Each run goes on into Playing with
// status 0 and no trap in game code, and the crate makes no body: without the condition or the
// command its behaviour never sets up its collisions, and without its throttle property its
// behaviour runs once and is then throttled (no view is near it).
TEST_F(TitleRoad, ADamagedCrateNeverTrapsTheGame) {
  const uint32_t kHalf = 0x3F000000u, kOne = 0x3F800000u;
  struct Case {
    const char* label;
    std::string from, to;
    const char* line;  // a line the run prints, or ""
  };
  const Case cases[] = {
      {"the waiting body's condition id builds nothing", Words({624, 0, kHalf, kOne}),
       Words({15, 0, kHalf, kOne}),
       "[quillrun] script 0x0003: condition id 15 builds nothing; the body has no condition"},
      {"the collision set-up's command id builds nothing", Words({0x401, 2, 44}), Words({0x401, 2, 6}),
       "[quillrun] script 0x0003: command id 6 builds nothing; the rest of the list is not read"},
      {"the mass's count far past the section", Words({0, 1, kOne, 2, 0, 255}),
       Words({0, 0x01000000, kOne, 2, 0, 255}), ""},
  };
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    qr::fixtures::TitleDisc disc;
    disc.PlaceCrate();
    Damage(&disc, c.from, c.to);
    const Road road = Run(disc, 1000, "QR_TRACE_BODIES_ALL=1",
                          "--autopilot '" + (dir_ / "plan.txt") + "' --trace-bodies 30");
    EXPECT_EQ(road.status, 0) << road.err;
    EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
    EXPECT_TRUE(Has(road.err, "Playing (12) <- Waiting (17)")) << road.err;
    if (c.line[0] != '\0') {
      EXPECT_TRUE(Has(road.err, c.line)) << road.err;
    }
    EXPECT_TRUE(Has(road.err, "[bodies] @991 world ")) << road.err;
    EXPECT_FALSE(Has(road.err, " sphere 'crate' ")) << road.err;
  }
}

}  // namespace title_road
