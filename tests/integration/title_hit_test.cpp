// A hit on the hero on the road: with PlaceHeroLandingHurt the hero's hard landing in PlaceHero's
// pit starts its own hurt script (event 41), which sends it a contact message; the character's
// take-damage operation lowers its health. The probe's samples (--trace-player) carry the health.
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/parts/title_parts.h"
#include "tests/fixtures/title_hurt.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

// Into Playing, a jump on the spot (it gives the hero back the fall's gravity its start cleared),
// then into the pit beyond its near corner (20, -20), then a rest.
constexpr char kHitPlan[] = "jump\nidle 60\ngoto 26 -26 1.5 600\nidle 60\n";
constexpr int kHitStopAt = 1700;
constexpr int kHitPlaying = 960;  // standing on the floor before the walk

}  // namespace

// The set-up gave the hero its health (int property 2), which it keeps on the floor; it falls the
// pit's depth, lands hard and from then on has kTitleHeroLandingHurt less, alive and standing. (The
// same fall without the hurt script keeps the health: TheHeroFallsFromTheLedgeAndLands.)
TEST_F(TitleRoad, TheHerosHardLandingIsAHitThatLowersItsHealth) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kHitPlan;
  // qr-title-disc --bare --landing-hurt: the bare disc with the plain hero and its hurt.
  const qr::fixtures::TitleDisc disc = qr::fixtures::TitlePartsDisc({"landing-hurt"}, true);
  const Road road = Run(disc, kHitStopAt, "", "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 10");
  ASSERT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  EXPECT_EQ(Joined(road.states), kStatesToPlaying) << road.err;
  const std::vector<PlayerSample> samples = PlayerSamples(road.err);
  ASSERT_FALSE(samples.empty()) << road.err;
  constexpr unsigned kHurt = qr::fixtures::kTitleHeroHealth - qr::fixtures::kTitleHeroLandingHurt;
  int on_floor = 0, landed = 0;
  for (const PlayerSample& s : samples) {
    if (s.boundary < kHitPlaying) continue;
    if (s.pos[1] > -1.0f) {
      EXPECT_EQ(s.health, qr::fixtures::kTitleHeroHealth) << "on the floor @" << s.boundary;
      ++on_floor;
    } else if (s.pos[1] < -qr::fixtures::kTitlePitDepth + 0.1f && s.standing != 0) {
      EXPECT_EQ(s.health, kHurt) << "on the pit's bottom @" << s.boundary;
      ++landed;
    }
  }
  EXPECT_GT(on_floor, 0) << road.err;
  EXPECT_GT(landed, 0) << road.err;
  EXPECT_EQ(samples.back().health, kHurt) << road.err;
}

}  // namespace title_road
