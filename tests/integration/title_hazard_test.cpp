// A hazard on the road (`PlaceHazard`, over the whole level): spikes on the hero's walk whose
// behaviour hurts what stands within their reach again and again (the damage command). The move
// trace (QR_TRACE_MOVES=1) says the hero's health and hurt blink as they change, the player probe
// whether it is dead.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/title_hazard.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

constexpr char kHazardWalk[] = "hold NONE 300 128 0 128 128\n";

// The "[move] @N health hp H invulnerable I ..." lines: {boundary, hit points, blink}.
struct HealthChange {
  int boundary = 0;
  unsigned hp = 0, blink = 0;
};

std::vector<HealthChange> HealthChanges(const std::string& err) {
  std::vector<HealthChange> out;
  const std::string head = "[move] @";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    HealthChange c;
    if (std::sscanf(err.c_str() + at, "[move] @%d health hp %u invulnerable %u", &c.boundary, &c.hp, &c.blink) == 3 &&
        c.boundary > 940) {
      out.push_back(c);
    }
  }
  return out;
}

// The player probe's last sample line ("[probe] @N pos ...").
std::string LastPlayerLine(const std::string& err) {
  std::istringstream lines(err);
  std::string last;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("[probe] @", 0) == 0 && Has(line, " pos (")) last = line;
  }
  return last;
}

}  // namespace

// Walking into the spikes' reach the hero is hit once: 40 of its 100 hit points (knocked back), and
// the hurt blink (invulnerable to small hits) begins, so that the spikes' later hits while it
// crosses their reach take nothing; the blink ends two seconds later (120 boundaries) with the hero
// past them, at 60.
TEST_F(TitleRoad, TheSpikesHurtTheHeroOnceThroughItsHurtBlink) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kHazardWalk;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::PlaceHazard(&disc);
  const Road road = Run(disc, 1180, "QR_TRACE_MOVES=1", "--autopilot '" + (dir_ / "plan.txt") + "'");
  ExpectRanOn(road, "Playing", "");
  EXPECT_FALSE(Has(road.err, "call_indirect ADAPTED")) << road.err;
  const std::vector<HealthChange> changes = HealthChanges(road.err);
  ASSERT_GE(changes.size(), 2u) << road.err;
  EXPECT_EQ(changes[0].hp, 60u);
  EXPECT_EQ(changes[0].blink, 1u);
  EXPECT_EQ(changes[1].hp, 60u);
  EXPECT_EQ(changes[1].blink, 0u);
  EXPECT_NEAR(changes[1].boundary - changes[0].boundary, 120, 2);
  for (const HealthChange& c : changes) EXPECT_EQ(c.hp, 60u) << "@" << c.boundary;
}

// Spikes of 100 kill the hero at its first hit (health 0). Its death's event starts its death
// script: a life less (5 to 4), its hit points back (100: its dead mark lifted) and the restart
// from the checkpoint, which the flag's script set when Playing began: FadingOut, Restarting and
// StartingPlay into Playing again, the level restarted in place, the hero standing at the flag.
TEST_F(TitleRoad, TheHeroKilledByTheSpikesComesBackAtTheCheckpointWithALifeLess) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kHazardWalk;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::HazardFields fields;
  fields.damage = 100;
  qr::fixtures::PlaceHazard(&disc, fields);
  const Road road = Run(disc, 1110, "QR_TRACE_MOVES=1",
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 10");
  ExpectRanOn(road, "Playing", "");
  const std::vector<HealthChange> changes = HealthChanges(road.err);
  ASSERT_GE(changes.size(), 2u) << road.err;
  EXPECT_EQ(changes[0].hp, 0u);
  EXPECT_EQ(changes[1].hp, 100u);
  ASSERT_GE(road.states.size(), 4u);
  const std::string after = Joined(std::vector<std::string>(road.states.end() - 4, road.states.end()));
  EXPECT_EQ(after, "FadingOut Restarting StartingPlay Playing") << Joined(road.states);
  const std::vector<PlayerSample> samples = PlayerSamples(road.err);
  ASSERT_FALSE(samples.empty());
  const PlayerSample& back = samples.back();
  EXPECT_NEAR(back.pos[0], qr::fixtures::kTitleFlagPosition[0], 0.01f);
  EXPECT_NEAR(back.pos[1], qr::fixtures::kTitleFlagPosition[1], 0.01f);
  EXPECT_NEAR(back.pos[2], qr::fixtures::kTitleFlagPosition[2], 0.3f);
  EXPECT_EQ(back.standing, 1u);
  const std::string last = LastPlayerLine(road.err);
  EXPECT_TRUE(Has(last, " dead 0 ")) << last;
  EXPECT_TRUE(Has(last, " lives 4")) << last;
}

// The damaged death script: its restart command an id that builds nothing (its line). The hero
// dies, but nothing asks for the restart: the run stays in Playing, no trap.
TEST_F(TitleRoad, ADamagedDeathScriptNeverTrapsTheGame) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kHazardWalk;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::HazardFields fields;
  fields.damage = 100;
  fields.restart_command = 6;
  qr::fixtures::PlaceHazard(&disc, fields);
  const Road road = Run(disc, 1090, "", "--autopilot '" + (dir_ / "plan.txt") + "'");
  ExpectRanOn(road, "Playing", "[quillrun] script 0x0065: command id 6 builds nothing");
  EXPECT_FALSE(Has(road.err, "FadingOut")) << road.err;
}

}  // namespace title_road
