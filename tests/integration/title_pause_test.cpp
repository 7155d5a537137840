// The pause menu on the road (the whole level with the texts, qr-title-disc --texts): start in
// Playing opens the pause page, drawn with the disc's font; the world stands still while it shows
// (the hero's walk and the crate's fall stop where they are, speeds kept) and resuming goes on from
// there; the other rows do what the game's rows do: the quit row asks and goes back to the title,
// the options row opens the options page, the save and load rows their card dialogues.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/title_crate.h"
#include "tests/fixtures/parts/title_parts.h"
#include "tests/integration/title_road.h"
#include "tests/integration/title_texts.h"

namespace title_road {
namespace {

// The boundary the n-th (from 0) entry of `state` began at, or -1.
int Entered(const Road& road, const std::string& state, int n) {
  for (size_t k = 0; k < road.states.size(); ++k) {
    if (road.states[k] == state && n-- == 0) return road.entered[k];
  }
  return -1;
}

}  // namespace

// Start in Playing (the second pause: the first is the new game's notice) shows the pause page's
// rows; from its first boundary to the last before Playing again the hero stands where the pause
// found it, still keeping its walking speed, and the crate hangs where its fall was, above its
// rest; cross on the first row (resume) goes back through Waiting to Playing, where the hero goes
// on ahead and the crate falls on from where it hung to rest on the floor.
TEST_F(TitleRoad, ThePauseStopsTheWorldAndResumeGoesOnWhereItStopped) {
  const qr::fixtures::TitleDisc disc = qr::fixtures::TitlePartsDisc({"texts"});
  std::ofstream(dir_ / "plan.txt") << ToThePause(120) << "hold CROSS 6\nidle 80\n";
  const Road road =
      Run(disc, 1150, "QR_GFX_DIAG_TEXT=1 QR_TRACE_BODIES_ALL=1",
          "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 5 --trace-bodies 5");
  ExpectRanOn(road, "Playing", "");
  EXPECT_EQ(Joined(road.states), std::string(kStatesToPlaying) + " Paused Waiting Playing");
  const int paused = Entered(road, "Paused", 1), resumed = Entered(road, "Playing", 2);
  ASSERT_GT(paused, 0) << road.err;
  ASSERT_GT(resumed, paused) << road.err;

  // The pictures' texts: the pause page's rows (the autosave row too, which stays disabled while
  // the card is idle) and its status panel's counters over the HUD's, then the HUD alone again.
  const std::vector<std::string> changes = TextChanges(road.err);
  const std::string page = "Back|Select|Options|Save game|Load game|Autosave|Quit|Resume|0%|0|4|0";
  EXPECT_NE(std::find(changes.begin(), changes.end(), page), changes.end()) << Listed(changes);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), "0|4") << Listed(changes);

  // The hero: still through the pause, its speed kept, on ahead after it.
  const std::vector<PlayerSample> samples = PlayerSamples(road.err);
  const PlayerSample* held = nullptr;
  const PlayerSample* after = nullptr;
  int still = 0;
  for (const PlayerSample& s : samples) {
    if (s.boundary > paused && s.boundary < resumed) {
      if (held == nullptr) held = &s;
      EXPECT_EQ(s.pos[2], held->pos[2]) << "@" << s.boundary << ": the hero moved in the pause";
      EXPECT_EQ(s.vel[2], held->vel[2]) << "@" << s.boundary;
      ++still;
    }
    if (after == nullptr && s.boundary >= resumed + 10) after = &s;
  }
  ASSERT_NE(held, nullptr) << road.err;
  ASSERT_NE(after, nullptr) << road.err;
  EXPECT_GT(still, 20) << "the pause is watched long enough";
  EXPECT_GT(held->vel[2], 1.0f) << "the pause found the hero walking";
  EXPECT_GT(held->pos[2], qr::fixtures::kTitleHeroStart[2]);
  EXPECT_GT(after->pos[2], held->pos[2]) << "the hero goes on after the pause";

  // The crate: hanging through the pause above its rest, falling on after it, then resting.
  const std::map<int, float> crate = CrateHeights(road.err);
  float hung = -1;
  for (const auto& [boundary, y] : crate) {
    if (boundary <= paused || boundary >= resumed) continue;
    if (hung < 0) hung = y;
    EXPECT_EQ(y, hung) << "@" << boundary << ": the crate moved in the pause";
  }
  EXPECT_GT(hung, qr::fixtures::kTitleCrateRadius + 1.0f) << "the pause found the crate falling";
  EXPECT_LT(hung, qr::fixtures::kTitleCrateStart[1]);
  const auto first_after = crate.upper_bound(resumed + 5);
  ASSERT_NE(first_after, crate.end());
  EXPECT_LT(first_after->second, hung) << "the fall goes on after the pause";
  ASSERT_FALSE(crate.empty());
  EXPECT_NEAR(crate.rbegin()->second, qr::fixtures::kTitleCrateRadius, 0.01f);
}

// A row of the pause page chosen: `presses` after the page shows (from its first row, resume),
// the run stopped at `stop_at`. The run saw a picture of `seen`'s texts, its last picture drew
// `last`'s, and its states end with `tail`.
struct RowCase {
  const char* presses;
  int stop_at;
  const char* seen;
  const char* last;
  const char* tail;
};

void ExpectRow(const Road& road, const RowCase& c) {
  EXPECT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  const std::vector<std::string> changes = TextChanges(road.err);
  EXPECT_NE(std::find(changes.begin(), changes.end(), c.seen), changes.end()) << Listed(changes);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), c.last) << Listed(changes);
  const std::string states = Joined(road.states), tail = c.tail;
  EXPECT_EQ(states.substr(states.size() - std::min(states.size(), tail.size())), tail) << states;
}

// The road's runs of a row of the pause page, on the whole level with the texts.
class PauseRows : public TitleRoad {
 protected:
  void Choose(const RowCase& c) {
    const qr::fixtures::TitleDisc disc = qr::fixtures::TitlePartsDisc({"texts"});
    std::ofstream(dir_ / "plan.txt") << ToThePause(40) << c.presses;
    ExpectRow(
        Run(disc, c.stop_at, "QR_GFX_DIAG_TEXT=1", "--autopilot '" + (dir_ / "plan.txt") + "'"), c);
  }
};

// The quit row (up from resume) asks its question; its yes row (up from its first, no) leads
// through RestartingTitle back to the title.
TEST_F(PauseRows, TheQuitRowAsksAndGoesBackToTheTitle) {
  Choose({"hold UP 6\nidle 20\nhold CROSS 6\nidle 60\nhold UP 6\nidle 20\nhold CROSS 6\nidle 200\n",
          1320, "Back|Select|Yes|No|Quit the game?", "Press start",
          "Paused RestartingTitle LoadingTitle Title"});
}

// The options row (up four times from resume: the disabled autosave row is passed over) opens the
// options page over the pause, drawn with its rows, and the game stays paused.
TEST_F(PauseRows, TheOptionsRowOpensTheOptionsPage) {
  Choose({"hold UP 6\nidle 20\nhold UP 6\nidle 20\nhold UP 6\nidle 20\nhold UP 6\nidle 20\nhold "
          "CROSS 6\nidle 60\n",
          1170, "Back|Select|Options|Graphics|Sound|Game|mods|Done",
          "Back|Select|Options|Graphics|Sound|Game|mods|Done",
          "Playing Paused Waiting Playing Paused"});
}

// The save row (up three times from resume) and the load row (twice) open the card dialogues over
// the pause, each with its question: on the empty card folder the save asks whether to make a save,
// the load says it finds none and offers to go on without the card; the game stays paused.
TEST_F(PauseRows, TheSaveRowOpensTheSaveDialogue) {
  Choose({"hold UP 6\nidle 20\nhold UP 6\nidle 20\nhold UP 6\nidle 20\nhold CROSS 6\nidle 200\n",
          1250, "Select|No save on the card: make one?|Make a save|Go on without the card",
          "Select|No save on the card: make one?|Make a save|Go on without the card",
          "Playing Paused Waiting Playing Paused"});
}

TEST_F(PauseRows, TheLoadRowOpensTheLoadDialogue) {
  Choose({"hold UP 6\nidle 20\nhold UP 6\nidle 20\nhold CROSS 6\nidle 200\n", 1230,
          "Select|No save on the card to load|Go on without the card",
          "Select|No save on the card to load|Go on without the card",
          "Playing Paused Waiting Playing Paused"});
}

}  // namespace title_road
