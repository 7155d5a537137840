// The hero falls on the road: the title chunk's room has a pit beyond a ledge (PlaceHero,
// kTitlePitEdge and kTitlePitDepth); the autopilot walks the hero in, it falls and lands on the
// pit's bottom. The probe samples where it is (--trace-player) and the words of its body (its
// creation helper, whose address the played character's word +16 gives: QR_PROBE_DUMP), which
// carry what the set-up and the fall leave there: its health, a fall tracked, the hard fall.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/guest_map.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

// Into Playing, a jump on the spot (a start leaves the character no gravity for a fall until its
// first jump's fall gives it its own), then to a point inside the pit (its near corner is
// (20, -20)), then a rest.
constexpr char kPitPlan[] = "jump\nidle 60\ngoto 26 -26 1.5 600\nidle 60\n";
constexpr int kPitStopAt = 1700;
// Boundaries at which the body's words are read: standing before the walk (Playing from 940),
// and at the end, on the pit's bottom.
constexpr int kPitBefore = 960;
constexpr int kPitAfter = kPitStopAt - 2;
constexpr int kPitTrace = 10;  // the probe's period

// The body's words +16, +20, +24 and +28 at each boundary the dump printed them ("[probe.dump] @B
// 0xADDRESS: W W W W").
std::map<int, std::vector<uint32_t>> PitBodyWords(const std::string& err, uint32_t body) {
  std::map<int, std::vector<uint32_t>> out;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    int boundary = 0;
    unsigned address = 0, w[4] = {};
    if (std::sscanf(line.c_str(), "[probe.dump] @%d 0x%X: %X %X %X %X", &boundary, &address, &w[0], &w[1], &w[2],
                    &w[3]) != 6 ||
        address != body + 16) {
      continue;
    }
    out[boundary] = {w[0], w[1], w[2], w[3]};
  }
  return out;
}

// The played character's body: the word the dump printed at `boundary` at PlayableCharacterHelper.
uint32_t PitBodyAddress(const std::string& err, int boundary) {
  const std::string key = "[probe.dump] @" + std::to_string(boundary) + " 0x";
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    unsigned address = 0, word = 0;
    if (line.rfind(key, 0) != 0) continue;
    if (std::sscanf(line.c_str() + key.size() - 2, "0x%X: %X", &address, &word) == 2 &&
        address == qr::guest::kPlayableCharacterHelper) {
      return word;
    }
  }
  return 0;
}

constexpr uint32_t kPitFallTracked = 0x20;  // body word +20
constexpr uint32_t kPitOnGround = 0x4;
constexpr uint32_t kPitHardFall = 0x4000;   // body word +28
uint32_t PitHealth(uint32_t state) { return (state >> 6) & 0xFFu; }

}  // namespace

// The hero walks off the ledge, falls the pit's depth and lands on its bottom, where it stays: the
// probe's samples go from the floor (y 0) down to the pit's bottom (y -24) inside the pit, standing
// again at the end. Its body says the rest: the set-up gave it its health (int property 2) before
// the walk, with no fall tracked; at the end, on the ground, the fall is over (the landing cleared
// it) and was a hard one (a drop of 10 or more, marked on the way down and kept by the landing).
TEST_F(TitleRoad, TheHeroFallsFromTheLedgeAndLands) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kPitPlan;
  qr::fixtures::TitleDisc disc;
  disc.PlaceHero();
  char where[32];
  std::snprintf(where, sizeof where, "0x%X:1@%d", qr::guest::kPlayableCharacterHelper, kPitBefore);
  const std::string plan = "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player " + std::to_string(kPitTrace);
  const Road first = Run(disc, kPitBefore + 1, std::string("QR_PROBE_DUMP=") + where, plan + " --trace-bodies 1000");
  ASSERT_EQ(first.status, 0) << first.err;
  const uint32_t body = PitBodyAddress(first.err, kPitBefore);
  ASSERT_NE(body, 0u) << first.err;

  // The same run again (deterministic: the body is where it was), reading the body's words.
  char words[96];
  std::snprintf(words, sizeof words, "0x%X:4@%d,0x%X:4@%d", body + 16, kPitBefore, body + 16, kPitAfter);
  const Road road = Run(disc, kPitStopAt, std::string("QR_PROBE_DUMP=") + words, plan + " --trace-bodies 1000");
  ASSERT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  EXPECT_EQ(Joined(road.states), kStatesToPlaying) << road.err;

  const std::vector<PlayerSample> samples = PlayerSamples(road.err);
  ASSERT_FALSE(samples.empty()) << road.err;
  bool on_floor = false, falling = false;
  for (const PlayerSample& s : samples) {
    if (s.boundary < kPitBefore) continue;
    if (std::fabs(s.pos[1]) < 0.1f) on_floor = true;
    if (s.pos[1] < -1.0f && s.pos[1] > -qr::fixtures::kTitlePitDepth + 1.0f) falling = true;
  }
  EXPECT_TRUE(on_floor) << road.err;
  EXPECT_TRUE(falling) << road.err;
  const PlayerSample& last = samples.back();
  EXPECT_NEAR(last.pos[1], -qr::fixtures::kTitlePitDepth, 0.1f) << road.err;
  EXPECT_GT(last.pos[0], qr::fixtures::kTitlePitEdge) << road.err;
  EXPECT_LT(last.pos[2], -qr::fixtures::kTitlePitEdge) << road.err;
  EXPECT_EQ(last.standing, 1u) << road.err;

  const std::map<int, std::vector<uint32_t>> body_words = PitBodyWords(road.err, body);
  ASSERT_EQ(body_words.count(kPitBefore), 1u) << road.err;
  ASSERT_EQ(body_words.count(kPitAfter), 1u) << road.err;
  const std::vector<uint32_t>& before = body_words.at(kPitBefore);
  const std::vector<uint32_t>& after = body_words.at(kPitAfter);
  EXPECT_EQ(PitHealth(before[1]), qr::fixtures::kTitleHeroHealth) << road.err;
  EXPECT_EQ(before[1] & kPitFallTracked, 0u) << road.err;
  EXPECT_EQ(before[3] & kPitHardFall, 0u) << road.err;
  EXPECT_EQ(after[1] & kPitFallTracked, 0u) << road.err;
  EXPECT_EQ(after[1] & kPitOnGround, kPitOnGround) << road.err;
  EXPECT_EQ(after[3] & kPitHardFall, kPitHardFall) << road.err;
  EXPECT_EQ(PitHealth(after[1]), qr::fixtures::kTitleHeroHealth) << road.err;
}

}  // namespace title_road
