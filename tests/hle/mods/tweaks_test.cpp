// The built-in tweaks: the infinite-lives and level-select mods, the slide-steering, explosions
// and route-step answers, as the game's system imports give them.
#include "hle/mods/tweaks.h"

#include <gtest/gtest.h>

#include <string>

#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/mods/registry.h"
#include "hle/mods/speedrun.h"

namespace qr::mods {
namespace {

// Each test begins and ends from the same state, since the tweaks, the services and the settings
// are process-wide. The built-ins are registered again after the resets, so a test can look a mod
// up by id straight away.
class Tweaks : public ::testing::Test {
 protected:
  void SetUp() override { Forget(); }
  void TearDown() override { Forget(); }
  void Forget() {
    ResetForTest();
    testing::ResetTweaks();
    Services::ResetForTest();
    // A fresh Settings object replaces the whole record, so no field changed by an earlier test
    // carries over.
    Settings s;
    s.deterministic = true;  // boundaries without pacing
    SetSettings(s);
    RegisterBuiltins();
  }
  void Switch(const char* id, bool on) { SetEnabled(uint32_t(IndexOf(id)), on, false); }
  // Returns just what f writes to stderr. GoogleTest allows one stderr capture at a time, so f
  // must not call Printed itself.
  template <typename F>
  std::string Printed(F f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(Tweaks, TheSpeedrunModGivesTheRetailRulesWhateverTheSettings) {
  struct Case {
    bool fixed, explosions, speedrun;
    // Both answers follow their setting only while the speedrun mod is off. Row two has both
    // settings on and the mod on, and expects 0 and 0.
    uint32_t steering, spared;
  };
  const Case cases[] = {
      {true, true, false, 1, 1},  {true, true, true, 0, 0},   {false, true, false, 0, 1},
      {false, false, false, 0, 0}, {true, false, false, 1, 0}, {false, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fixed << c.explosions << c.speedrun);
    // Starting from the current settings keeps the deterministic flag that the fixture set.
    Settings s = GetSettings();
    s.slide_steering_fixed = c.fixed;
    s.invincible_to_explosions = c.explosions;
    SetSettings(s);
    // The rows share one fixture, so the switch is set in each: row two turns the mod on and row
    // three has to turn it off again. The switch's own output is dropped.
    Printed([&] { Switch("speedrun", c.speedrun); });
    EXPECT_EQ(orve_system_slide_steering_fixed(), c.steering);
    std::string log = Printed([&] { EXPECT_EQ(orve_system_invincible_to_explosions(), c.spared); });
    // This checks both directions: a spared explosion must start the output with this line, and a
    // refused one must not. The boundary number after it is left open.
    EXPECT_EQ(log.find("[quillrun] invincible to explosions: an explosion spared @ boundary ") == 0, c.spared == 1)
        << log;
  }
}

TEST_F(Tweaks, RouteStepsAnswerTheRuleAndLogTheFirstEightQuestions) {
  EXPECT_TRUE(route_steps::Reached());  // until configured
  route_steps::Configure(false);
  std::string log;
  // Each question is captured by itself and appended, so a silent one adds an empty string.
  for (int i = 0; i < 9; ++i) log += Printed([] { EXPECT_EQ(orve_system_route_steps_reached(), 0u); });
  const std::string line =
      "[qr.route] boundary 0: a route's step missed straight ahead -> the straight-ahead point kept "
      "(game.route_steps = retail)\n";
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += line;
  EXPECT_EQ(log, eight);  // the ninth writes nothing
  // The count runs on past the log's limit: nine questions, eight lines.
  EXPECT_EQ(Counts().route_questions, 9u);
  route_steps::Configure(true);
  EXPECT_EQ(orve_system_route_steps_reached(), 1u);
}

TEST_F(Tweaks, InfiniteLivesKeepsEachLifeWithAGrowingCount) {
  EXPECT_EQ(Printed([] { EXPECT_EQ(orve_system_infinite_lives(), 0u); }), "");
  // The switch may print other lines as well, so the text is searched for rather than compared
  // whole.
  EXPECT_NE(Printed([&] { Switch("infinite_lives", true); })
                .find("[quillrun] infinite lives: on -- a death costs no life, the lives shown stay as they are\n"),
            std::string::npos);
  Clock& clock = Services::Get().clock();
  clock.Start();
  // One boundary is passed on a started clock, so the lines below must name boundary 1.
  clock.Boundary();
  EXPECT_EQ(Printed([] { EXPECT_EQ(orve_system_infinite_lives(), 1u); }),
            "[quillrun] infinite lives: a life kept @ boundary 1 (1 so far)\n");
  EXPECT_EQ(Printed([] { EXPECT_EQ(orve_system_infinite_lives(), 1u); }),
            "[quillrun] infinite lives: a life kept @ boundary 1 (2 so far)\n");
  const std::string off = Printed([&] { Switch("infinite_lives", false); });
  EXPECT_EQ(off.find("infinite lives:"), std::string::npos) << off;
  EXPECT_EQ(Printed([] { EXPECT_EQ(orve_system_infinite_lives(), 0u); }), "");
  // Four questions were asked, but the first and last came while the mod was off and are not
  // counted.
  EXPECT_EQ(Counts().lives_kept, 2u);
}

TEST_F(Tweaks, LevelSelectRowsAnswerTheirActions) {
  const Mod* level = Find("level_select");
  ASSERT_NE(level, nullptr);
  EXPECT_FALSE(level->has_switch);
  EXPECT_EQ(level->page, "level select");
  // Valid rows are 0 to 25, which makes 26 the first one past the end.
  EXPECT_EQ(level->page_rows(), 26u);
  struct Case {
    uint32_t row;
    Action action;
    std::string label;
    uint32_t start;
  };
  const Case cases[] = {
      {0, Action::kTitle, "title screen", 6},
      {1, Action::kNone, "", 6},  // the game's levels are not filled in
      {23, Action::kNone, "", 0},
      {25, Action::kCredits, "credits", 6},
  };
  for (const Case& c : cases) {
    // Stale values show that choosing a row writes both fields even when the action is kNone: row
    // 1 must turn "stale" and 99 into "" and 6.
    WarpTarget target{"stale", 99};
    EXPECT_EQ(level->row_chosen(c.row, &target), c.action) << c.row;
    EXPECT_EQ(target.chunk, "") << c.row;
    EXPECT_EQ(target.start_point, c.start) << c.row;
    EXPECT_EQ(level->row_label(c.row), c.label);
  }
  // A row past the end must leave the target as it was, unlike a valid row without an action.
  WarpTarget target{"kept", 7};
  EXPECT_EQ(level->row_chosen(26, &target), Action::kNone);
  EXPECT_EQ(target.chunk, "kept");
  EXPECT_EQ(target.start_point, 7u);
  EXPECT_EQ(LevelSelectName(26), "");
  EXPECT_EQ(LevelSelectChunk(26), "");
}

}  // namespace
}  // namespace qr::mods
