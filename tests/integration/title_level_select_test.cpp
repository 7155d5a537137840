// The level-select page on the road: Options, mods, level select. Its table names no level of any
// disc (rows 1 to 24 wait for the game's level names and chunk paths, hle/mods/tweaks.cpp), so
// the page lists the title screen and the credits only, and the title disc's second chunk cannot be
// chosen there; choosing the title screen restarts the title.
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/title_road.h"
#include "tests/integration/title_texts.h"

namespace title_road {
namespace {

// From the title to the mods page (down three times from the options page's first row), then cross
// on its first row, level select (the page stands shown from about 880).
constexpr char kToLevelSelect[] =
    "at 560\nhold START 8\nidle 60\nhold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\nhold CROSS 6\n"
    "idle 60\nhold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\nhold CROSS 6\n"
    "idle 40\nhold CROSS 6\nidle 40\n";

std::string LastTexts(const std::string& err) {
  std::string joined;
  for (const DrawnText& d : LastPicturesTexts(err)) joined += (joined.empty() ? "" : "|") + d.text;
  return joined;
}

}  // namespace

// The page opened: the mod counts as on for the session (saves go to the -mods card); its rows are
// the title screen and the credits, the empty level rows left out. The title screen's row (the
// first, selected) restarts the title: RestartingTitle, LoadingTitle, Title.
TEST_F(TitleRoad, TheLevelSelectPageListsTheTitleAndTheCreditsAndRestartsTheTitle) {
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  const std::string plan = dir_ / "plan.txt";
  std::ofstream(plan) << kToLevelSelect;
  const Road page = Run(disc, 900, "QR_GFX_DIAG_TEXT=1", "--autopilot '" + plan + "'");
  ExpectRanOn(page, "MainMenu", "[quillrun] mods: level_select ON (mods: level_select=on(session) ");
  EXPECT_EQ(LastTexts(page.err), "Back|Select|level select|title screen|credits|Done");

  std::ofstream(plan) << kToLevelSelect << "hold CROSS 6\nidle 200\n";
  const Road chosen = Run(disc, 1100, "QR_GFX_DIAG_TEXT=1", "--autopilot '" + plan + "'");
  ExpectRanOn(chosen, "Title", "[quillrun] mods: level_select row 0 chosen -> action 2 ''\n");
  ASSERT_GE(chosen.states.size(), 4u);
  const std::vector<std::string> tail(chosen.states.end() - 4, chosen.states.end());
  EXPECT_EQ(Joined(tail), "MainMenu RestartingTitle LoadingTitle Title") << Joined(chosen.states);
  EXPECT_EQ(LastTexts(chosen.err), "Press start");
}

}  // namespace title_road
