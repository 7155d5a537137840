// The memory-card dialogues speak on the road (the whole level with the texts, qr-title-disc
// --texts): the new game's question draws its rows and the slot page its empty slots
// and then the slot the save wrote, the load page on an empty card its one row, each in the disc's
// font, while the save and the load go the README's way (kNewGameWithASave, kLoadTheSave).
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/parts/title_parts.h"
#include "tests/integration/title_road.h"
#include "tests/integration/title_texts.h"

namespace title_road {
namespace {

// The texts of `expected`, in order, among a run's pictures' texts.
void ExpectInOrder(const std::vector<std::string>& changes,
                   const std::vector<std::string>& expected) {
  auto at = changes.begin();
  for (const std::string& texts : expected) {
    at = std::find(at, changes.end(), texts);
    EXPECT_NE(at, changes.end()) << "no picture draws " << texts
                                 << " after the ones before:" << Listed(changes);
    if (at == changes.end()) return;
  }
}

// The road on the whole level with the texts.
class CardTexts : public TitleRoad {
 protected:
  // A run of `plan` to `stop_at`, drawing its texts.
  Road RunPlan(const std::string& plan, int stop_at) {
    const qr::fixtures::TitleDisc disc = qr::fixtures::TitlePartsDisc({"texts"});
    std::ofstream(dir_ / "plan.txt") << plan;
    return Run(disc, stop_at, "QR_GFX_DIAG_TEXT=1", "--autopilot '" + (dir_ / "plan.txt") + "'");
  }
};

}  // namespace

// The new game with a save: the start-up's card check and the loading screen's label, the card's
// question and its rows (cancel, make a save, go on without), the save made, the slot page's
// question, its four slot rows and empty slots, and the slot page again as slot 0 is written (its level's name with the blank drawn as "~", as the slot's summary
// writes it, the time, the percentage and the counts).
TEST_F(CardTexts, TheNewGamesCardDialogueDrawsItsQuestionAndItsSlots) {
  const Road save = RunPlan(kNewGameWithASave, 1300);
  ExpectRanOn(save, "MainMenu", "");
  ExpectInOrder(
      TextChanges(save.err),
      {"Checking the card", "Loading", "Back|Select|New game|Load game|Options",
       "Select|No save on the card: make one?|Cancel|Make a save|Go on without the card",
       "Making the save",
       "Select|Save in which slot?|Cancel|Go on without the card|Empty|Empty|Empty|Empty",
       "Select|Writing the slot|Save in which slot?|Cancel|Go on without the "
       "card|First~level|0:00|0%|  4| 0|Empty|Empty|Empty"});
}

// The load page on an empty card: it says there is no save to load, its one row goes on without
// the card, and choosing it goes back to the main menu.
TEST_F(CardTexts, TheLoadPageOnAnEmptyCardDrawsItsRowAndGoesBack) {
  const Road load = RunPlan(kLoadTheSave, 1200);
  ExpectRanOn(load, "MainMenu", "");
  const std::vector<std::string> changes = TextChanges(load.err);
  ExpectInOrder(changes,
                {"Back|Select|New game|Load game|Options",
                 "Select|No save on the card to load|Go on without the card"});
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), "Back|Select|New game|Load game|Options") << Listed(changes);
}

// The notices a game pauses on as it begins, on Playing's second frame, each drawn in the disc's
// font with its two labels and its one row: pause page 4 (the state word's notice bit 56, which the
// saving machine raises when the new game's dialogue ended without a save) after a new game that
// went on without the card, and pause page 5 (bit 57: a save written or read) after the new game
// with a save and after the game loaded from that save in a second run. The row (cross) goes on
// through Waiting into Playing.
TEST_F(CardTexts, TheNoticesAGamePausesOnAsItBeginsDrawTheirLabelsAndTheirRow) {
  const qr::fixtures::TitleDisc disc = qr::fixtures::TitlePartsDisc({"texts"});
  const struct {
    const char* label;
    std::string plan;
    int stop_at;
    const char* texts;
  } runs[] = {
      {"the new game without the card", kMenusToNewGame, 945, "Select|Plain notice|Plain notice line|Continue"},
      {"the new game with a save", kNewGameWithASave, 1600, "Select|Notice|Notice line|Continue"},
      {"the game loaded", std::string(kLoadTheSave) + "until-gstate 15\nidle 30\nhold CROSS 6\n", 1560,
       "Select|Notice|Notice line|Continue"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.label);
    std::ofstream(dir_ / "plan.txt") << run.plan;
    const Road road = Run(disc, run.stop_at, "QR_GFX_DIAG_TEXT=1", "--autopilot '" + (dir_ / "plan.txt") + "'");
    keep_cards_ = true;  // the load finds the save the run before wrote
    ExpectRanOn(road, "Playing", "");
    const std::string states = Joined(road.states);
    EXPECT_NE(states.find("StartingPlay Playing Paused Waiting Playing"), std::string::npos) << states;
    const std::vector<std::string> changes = TextChanges(road.err);
    EXPECT_NE(std::find(changes.begin(), changes.end(), run.texts), changes.end()) << Listed(changes);
  }
}

// The load page as early as a player would use it: the page takes the pad only once it stands
// (its menu widget polls the pad while shown, and clears it while it slides in), which is after
// the card's header was read and the slots filled from its summaries. Up and cross at the first
// boundaries after it stands (300 after the main menu's cross: it begins to slide in about 265,
// stands at about 295) choose the save's slot and load it: the game goes into the saved level.
TEST_F(CardTexts, TheLoadPageTakesTheSaveAsSoonAsItStands) {
  const qr::fixtures::TitleDisc disc = qr::fixtures::TitlePartsDisc({"texts"});
  std::ofstream(dir_ / "save.txt") << kNewGameWithASave;
  const Road save = Run(disc, 1600, "", "--autopilot '" + (dir_ / "save.txt") + "'");
  ExpectRanOn(save, "Playing", "");
  keep_cards_ = true;  // the load finds the save this run wrote
  std::ofstream(dir_ / "load.txt")
      << "at 560\nhold START 8\nidle 60\nhold DOWN 6\nidle 20\nhold CROSS 6\n"
         "idle 300\nhold UP 6\nidle 20\nhold CROSS 6\nwait 300\n";
  const Road load =
      Run(disc, 1400, "QR_GFX_DIAG_TEXT=1", "--autopilot '" + (dir_ / "load.txt") + "'");
  ExpectRanOn(load, "Playing", "");
  const std::string states = Joined(load.states);
  EXPECT_NE(states.find("MainMenu LoadingLevel StartingPlay Playing"), std::string::npos) << states;
  ExpectInOrder(TextChanges(load.err),
                {"Reading the saves",
                 "Select|Load which slot?|Go on without the card|First~level|0:00|0%|  4| 0|Empty|"
                 "Empty|Empty"});
}

}  // namespace title_road
