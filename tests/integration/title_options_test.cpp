// The options pages on the road: from the main menu's third row the options page and the pages it
// opens draw every row with its label (the disc's texts for the game's own rows, the host's for
// its display settings and mods), and a row with a value draws its label, the disc's separator and
// the value apart ("aspect ratio: auto", never "aspect ratioauto"). On the whole level with the
// texts, as a player makes it with qr-title-disc --texts.
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/parts/title_parts.h"
#include "tests/fixtures/title_menus.h"
#include "tests/integration/title_road.h"
#include "tests/integration/title_texts.h"

namespace title_road {
namespace {

// From the title to the options page: start, then down twice to the main menu's third row and
// cross (the page stands shown from boundary 714).
constexpr char kToOptions[] =
    "at 560\nhold START 8\nidle 60\nhold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\nhold CROSS 6\n"
    "idle 60\n";

// The host's display settings, by label (hle/display): each is drawn with its value.
const std::set<std::string> kDisplayLabels = {
    "aspect ratio", "resolution",   "texture filter", "vsync",
    "frame rate",   "display mode", "fps overlay",    "game rate"};

std::vector<std::string> Texts(const std::vector<DrawnText>& drawn) {
  std::vector<std::string> out;
  for (const DrawnText& d : drawn) out.push_back(d.text);
  return out;
}

}  // namespace

// Each page as the last picture of a run stopped on it: the texts drawn, in order (the two button
// labels first, then the page's title and its rows). The options page has a row for each page it
// opens, the mods page and the back row; the graphics page shows its first ten rows, and its last
// two after up from the first row (the selection wraps to the back row, then the row above).
// A switch that is off shows text 0, the disc's "Off".
TEST_F(TitleRoad, EveryOptionsRowDrawsItsLabelAndItsValueApart) {
  const qr::fixtures::TitleDisc disc = qr::fixtures::TitlePartsDisc({"texts"});
  const struct {
    const char* page;
    std::string presses;  // after the options page stands shown
    int stop_at;
    std::string texts;    // "|" between texts
  } rows[] = {
      {"options", "", 730, "Back|Select|Options|Graphics|Sound|Game|mods|Done"},
      {"graphics", "hold CROSS 6\nidle 40\n", 770,
       "Back|Select|Graphics|Screen position|Widescreen: Off|aspect ratio: auto|resolution: 1x|"
       "texture filter: original|vsync: off|frame rate: 60|display mode: windowed|fps overlay: off"},
      {"graphics, its last rows", "hold CROSS 6\nidle 40\nhold UP 6\nidle 20\nhold UP 6\nidle 40\n",
       815,
       "Back|Select|Graphics|aspect ratio: auto|resolution: 1x|texture filter: original|vsync: off|"
       "frame rate: 60|display mode: windowed|fps overlay: off|game rate: 60 hz|Done"},
      {"sound", "hold DOWN 6\nidle 20\nhold CROSS 6\nidle 40\n", 795,
       "Back|Select|Sound|Effects volume: 10|Speech volume: 10|Output: Mono|Done"},
      {"game", "hold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\nhold CROSS 6\nidle 40\n", 820,
       "Back|Select|Game|Vibration: Yes|Done"},  // on since start-up: no pause turns it off
      {"mods",
       "hold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\nhold CROSS 6\nidle 40\n",
       845, "Back|Select|mods|level select|speedrun mode: Off|infinite lives: Off|Done"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.page);
    const std::string plan = dir_ / "plan.txt";
    std::ofstream(plan) << kToOptions << row.presses;
    const Road road = Run(disc, row.stop_at, "QR_GFX_DIAG_TEXT=1", "--autopilot '" + plan + "'");
    ASSERT_EQ(road.status, 0) << road.err;
    const std::vector<std::string> texts = Texts(LastPicturesTexts(road.err));
    std::string joined;
    for (const std::string& t : texts) joined += (joined.empty() ? "" : "|") + t;
    EXPECT_EQ(joined, row.texts);
    for (const std::string& t : texts) {
      // A row without its label would draw the separator first; a value run into its label would
      // leave a display setting's text without the separator.
      EXPECT_NE(t.rfind(qr::fixtures::kTitleRowSeparator, 0), 0u) << t;
      // A value the row does not draw (an off switch's text missing) would end it at the separator.
      const size_t separator = t.find(qr::fixtures::kTitleRowSeparator);
      if (separator != std::string::npos) {
        EXPECT_GT(t.size(), separator + 2) << "no value: " << t;
      }
      for (const std::string& label : kDisplayLabels) {
        if (t.rfind(label, 0) == 0) {
          EXPECT_EQ(t.substr(label.size(), 2), qr::fixtures::kTitleRowSeparator) << t;
          EXPECT_GT(t.size(), label.size() + 2) << t;
        }
      }
    }
  }
}

}  // namespace title_road
