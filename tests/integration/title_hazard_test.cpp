// A hazard on the road (qr-title-disc --hazard: over the whole level): spikes on the hero's walk whose
// behaviour hurts what stands within their reach again and again (the damage command). The move
// trace (QR_TRACE_MOVES=1) says the hero's health and hurt blink as they change, the player probe
// whether it is dead.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/guest_map.h"
#include "tests/fixtures/parts/title_parts.h"
#include "tests/fixtures/title_data_patch.h"
#include "tests/fixtures/title_game_over.h"
#include "tests/fixtures/title_hazard.h"
#include "tests/fixtures/title_play_texts.h"
#include "tests/integration/title_road.h"
#include "tests/integration/title_texts.h"

namespace title_road {

namespace {

constexpr char kHazardWalk[] = "hold NONE 300 128 0 128 128\n";
// The walk into the spikes (the hit about 1039), then the stick let go; 20 boundaries after the
// restart into Playing (about 1076) it is held again.
constexpr char kDieAndWalkAgain[] =
    "hold NONE 80 128 0 128 128\nidle 20\nhold NONE 40 128 0 128 128\n";
// The walk into the spikes and the stick let go before the game-over page comes up.
constexpr char kDieOnce[] = "hold NONE 50 128 0 128 128\n";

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

// The whole level with spikes that kill the hero at once and its death script taking all five lives.
qr::fixtures::TitleDisc EveryLifeDisc() {
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::HazardFields fields;
  fields.damage = 100;
  fields.lives_taken = 5;
  qr::fixtures::PlaceHazard(&disc, fields);
  return disc;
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
  const qr::fixtures::TitleDisc disc = qr::fixtures::TitlePartsDisc({"hazard"});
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
// script: a life less (5 to 4), its hit points back (100: its dead mark lifted), its input back
// (the death masked it) and the restart from the checkpoint, which the flag's script set when
// Playing began: FadingOut, Restarting and StartingPlay into Playing again, the level restarted in
// place, the hero standing at the flag; a second hold of the stick walks it on from there.
TEST_F(TitleRoad, TheHeroKilledByTheSpikesComesBackAtTheCheckpointWithALifeLess) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kDieAndWalkAgain;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::HazardFields fields;
  fields.damage = 100;
  qr::fixtures::PlaceHazard(&disc, fields);
  const Road road = Run(disc, 1140, "QR_TRACE_MOVES=1",
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 10");
  ExpectRanOn(road, "Playing", "");
  // The restart calls every node of the crate's context with its clock and value, the crate's
  // body among them: no call is adapted.
  EXPECT_FALSE(Has(road.err, "call_indirect ADAPTED")) << road.err;
  const std::vector<HealthChange> changes = HealthChanges(road.err);
  ASSERT_GE(changes.size(), 2u) << road.err;
  EXPECT_EQ(changes[0].hp, 0u);
  EXPECT_EQ(changes[1].hp, 100u);
  ASSERT_GE(road.states.size(), 4u);
  const std::string after = Joined(std::vector<std::string>(road.states.end() - 4, road.states.end()));
  EXPECT_EQ(after, "FadingOut Restarting StartingPlay Playing") << Joined(road.states);
  // Where the hero stands when the stick is held again (1098): at the flag, having come on a
  // little while the first hold lasted.
  const std::vector<PlayerSample> samples = PlayerSamples(road.err);
  const auto again = std::find_if(samples.begin(), samples.end(),
                                  [](const PlayerSample& s) { return s.boundary >= 1095; });
  ASSERT_NE(again, samples.end()) << road.err;
  EXPECT_NEAR(again->pos[0], qr::fixtures::kTitleFlagPosition[0], 0.01f);
  EXPECT_NEAR(again->pos[1], qr::fixtures::kTitleFlagPosition[1], 0.01f);
  EXPECT_NEAR(again->pos[2], qr::fixtures::kTitleFlagPosition[2], 1.0f);
  EXPECT_EQ(again->standing, 1u);
  // The stick walks it on from there: the death's masked input was given back.
  const PlayerSample& last = samples.back();
  EXPECT_GT(last.pos[2], again->pos[2] + 2.0f) << LastPlayerLine(road.err);
  EXPECT_NEAR(last.pos[0], qr::fixtures::kTitleFlagPosition[0], 0.01f);
  const std::string line = LastPlayerLine(road.err);
  EXPECT_TRUE(Has(line, " dead 0 ")) << line;
  EXPECT_TRUE(Has(line, " lives 4")) << line;
}

// With the infinite-lives mod on, a death that takes every life takes none: the lives stay 5, the
// mod's line counts the life kept, and the restart goes to the checkpoint, never to the game over.
TEST_F(TitleRoad, WithInfiniteLivesTheHerosDeathKeepsItsLives) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kDieAndWalkAgain;
  const Road road = Run(EveryLifeDisc(), 1100, "",
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 10 --mod infinite_lives");
  ExpectRanOn(road, "Playing", "[quillrun] infinite lives: a life kept @ boundary ");
  EXPECT_EQ(Count(road.err, "[quillrun] infinite lives: a life kept"), 1u) << road.err;
  EXPECT_FALSE(Has(Joined(road.states), "GameOver")) << Joined(road.states);
  ASSERT_GE(road.states.size(), 4u);
  const std::string after = Joined(std::vector<std::string>(road.states.end() - 4, road.states.end()));
  EXPECT_EQ(after, "FadingOut Restarting StartingPlay Playing") << Joined(road.states);
  const std::vector<PlayerSample> samples = PlayerSamples(road.err);
  ASSERT_FALSE(samples.empty());
  EXPECT_NEAR(samples.back().pos[0], qr::fixtures::kTitleFlagPosition[0], 0.01f);
  const std::string line = LastPlayerLine(road.err);
  EXPECT_TRUE(Has(line, " lives 5")) << line;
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

// The damaged checkpoint script: the flag's command an id that builds nothing (its line). No
// checkpoint is set; the hero's death still restarts the level in place, and the hero comes back
// where the level placed it, not at the flag.
TEST_F(TitleRoad, ADamagedCheckpointScriptNeverTrapsTheGame) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kDieOnce;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::HazardFields fields;
  fields.damage = 100;
  fields.checkpoint_command = 6;
  qr::fixtures::PlaceHazard(&disc, fields);
  const Road road = Run(disc, 1100, "", "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 10");
  ExpectRanOn(road, "Playing", "[quillrun] script 0x0063: command id 6 builds nothing");
  ASSERT_GE(road.states.size(), 4u);
  const std::string after = Joined(std::vector<std::string>(road.states.end() - 4, road.states.end()));
  EXPECT_EQ(after, "FadingOut Restarting StartingPlay Playing") << Joined(road.states);
  const std::vector<PlayerSample> samples = PlayerSamples(road.err);
  ASSERT_FALSE(samples.empty());
  EXPECT_NEAR(samples.back().pos[0], qr::fixtures::kTitleHeroStart[0], 0.01f);
  EXPECT_NEAR(samples.back().pos[2], qr::fixtures::kTitleHeroStart[2], 1.0f);
}

namespace {

// The whole level with the game-over picture and texts (the game-over part over that disc).
qr::fixtures::TitleDisc GameOverDisc() {
  qr::fixtures::TitleDisc disc = EveryLifeDisc();
  std::string error;
  EXPECT_TRUE(qr::fixtures::PlaceTitleParts(&disc, {"game-over"}, true, &error)) << error;
  return disc;
}

// Whether a picture of the run drew the game-over page: its title, its two rows, the select label.
void ExpectTheGameOverPage(const Road& road) {
  const std::vector<std::string> changes = TextChanges(road.err);
  EXPECT_NE(std::find(changes.begin(), changes.end(), "Select|Game over|Continue|Quit"), changes.end())
      << Listed(changes);
}

}  // namespace

// At no lives the restart asks for the game over: a death script that takes all five lives. The
// game-over state brings up its picture (picture 5, the disc's, for the hero's character type 0)
// with the game-over page over it, drawn in the disc's font ("Game over", its two rows and the
// select label); cross on its first row restarts the level from its start with five lives
// again (the fade, the restart of the saved level, its loading), down and cross on the second
// quits to the title.
TEST_F(TitleRoad, AtNoLivesTheGameOverPageContinuesOrQuits) {
  const struct Case {
    const char* label;
    const char* presses;
    int stop_at;
    const char* states;  // from the game over on
  } cases[] = {
      {"continue", "idle 60\nhold CROSS 6\n", 1260,
       "GameOver FadingOut Restarting LoadingLevel StartingPlay Playing"},
      {"quit", "idle 30\nhold DOWN 6\nidle 20\nhold CROSS 6\n", 1240,
       "GameOver RestartingTitle LoadingTitle Title"},
  };
  const qr::fixtures::TitleDisc disc = GameOverDisc();
  std::vector<Job> jobs;
  for (const Case& c : cases) {
    std::ofstream(dir_ / (std::string(c.label) + ".txt")) << kMenusToNewGame << kDieOnce << c.presses;
    jobs.push_back({disc, c.stop_at, "QR_GFX_DIAG_TEXT=1 QR_HARNESS_SAVE_AT=1090",
                    "--autopilot '" + (dir_ / (std::string(c.label) + ".txt")) + "' --trace-player 10 " +
                        "--harness-out '" + (dir_ / (std::string(c.label) + "-harness")) + "'"});
  }
  const std::vector<Road> roads = RunEach(jobs);
  for (size_t n = 0; n < roads.size(); ++n) {
    const Case& c = cases[n];
    const Road& road = roads[n];
    SCOPED_TRACE(c.label);
    EXPECT_EQ(road.status, 0) << road.err;
    EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
    const std::string states = Joined(road.states);
    const size_t over = states.find("GameOver");
    ASSERT_NE(over, std::string::npos) << states;
    EXPECT_EQ(states.substr(over), c.states);
    EXPECT_FALSE(Has(states.substr(0, over), "FadingOut")) << states;
    ExpectTheGameOverPage(road);
    // The game-over picture stands behind the page: its tiles in their two colours.
    qr::fixtures::Ppm picture;
    ASSERT_TRUE(picture.Read(dir_ / (std::string(c.label) + "-harness/" + PictureName(1090))));
    const Hue hues[] = {{"azure", qr::fixtures::kTitleGameOverColours[0]},
                        {"red", qr::fixtures::kTitleGameOverColours[1]}};
    EXPECT_EQ(HuesAlong(picture, picture.height / 4, hues), "azure red azure red");
  }
  // Continuing: the level from its start (the hero where it was placed), five lives again.
  const std::vector<PlayerSample> samples = PlayerSamples(roads[0].err);
  ASSERT_FALSE(samples.empty());
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(samples.back().pos[axis], qr::fixtures::kTitleHeroStart[axis], 0.01f) << axis;
  }
  EXPECT_TRUE(Has(LastPlayerLine(roads[0].err), " lives 5")) << LastPlayerLine(roads[0].err);
}

// The game-over picture missing from the archive, or not named by the executable (its entry of the
// picture names zero): its loading line, and the game-over page comes up without it, as on the
// disc with it.
TEST_F(TitleRoad, AMissingOrUnnamedGameOverPictureNeverStallsTheGame) {
  struct Case {
    const char* label;
    void (*damage)(qr::fixtures::TitleDisc*);
    const char* line;
  };
  const Case cases[] = {
      {"missing",
       [](qr::fixtures::TitleDisc* disc) {
         std::erase_if(disc->archive, [](const qr::fixtures::ArchiveItem& item) {
           return item.name == qr::fixtures::kTitleGameOverPicture;
         });
       },
       "[quillrun] loading: \"Language\\x5CGameOver.pic\": the picture's file is not on the disc "
       "or cannot be read"},
      {"unnamed",
       [](qr::fixtures::TitleDisc* disc) {
         ASSERT_TRUE(qr::fixtures::PutExecutableWord(
             &disc->files["SLES_500.00"],
             qr::guest::kPictureNames + 4 * qr::fixtures::kTitleGameOverPictureId, 0));
       },
       "[quillrun] loading: picture 5 of picture bank 2: the executable does not name its file; it "
       "is not loaded\n"},
  };
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kDieOnce;
  std::vector<Job> jobs;
  for (const Case& c : cases) {
    qr::fixtures::TitleDisc disc = GameOverDisc();
    c.damage(&disc);
    jobs.push_back({disc, 1100, "QR_GFX_DIAG_TEXT=1", "--autopilot '" + (dir_ / "plan.txt") + "'"});
  }
  const std::vector<Road> roads = RunEach(jobs);
  for (size_t n = 0; n < roads.size(); ++n) {
    SCOPED_TRACE(cases[n].label);
    ExpectRanOn(roads[n], "GameOver", cases[n].line);
    ExpectTheGameOverPage(roads[n]);
  }
}

}  // namespace title_road
