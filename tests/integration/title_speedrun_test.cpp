// The speedrun mod in the game on the whole level: its timer drawn and running in Playing, the run
// started at the new game, a split where the played character's area changes (a saved game loaded
// from the main menu: the title chunk unloaded and entered again), the split in the pad log being
// recorded, and the practice states of F9, F10 and F11, a damaged one among them.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/integration/title_road.h"
#include "tests/integration/title_texts.h"

namespace title_road {
namespace {

// The timer's texts, "MM:SS.hh", in the order drawn, each with its present.
struct TimerText {
  long present;
  std::string text;
};
std::vector<TimerText> TimerTexts(const std::string& err) {
  static const std::regex timer("[0-9]{2}:[0-9]{2}\\.[0-9]{2}");
  std::vector<TimerText> out;
  for (const DrawnText& d : DrawnTexts(err)) {
    if (std::regex_match(d.text, timer)) out.push_back({d.present, d.text});
  }
  return out;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The save's folder on the card of a run with a mod on: the -mods card beside the card folder.
std::string ModsCardSaveFolder(const TempDir& dir) {
  return dir / ("cards-mods/mc0/BESLES-50000" + std::string(qr::fixtures::kTitleSaveFolder));
}

}  // namespace

// A new game with a save, the speedrun mod on: the run starts at NEW GAME, the timer is drawn
// (from the mod's switch on, 00:00.00 until the run starts) and runs on in Playing; F9 saves a
// practice state into slot 0 of the practice folder beside the card folder and F10 loads it in
// place. The save goes to the -mods card. A second run loads that save from the main menu: the
// title chunk is unloaded (the area empty) and entered again in LoadingLevel, which starts a run
// ("level-entered") with its first split, written as a comment of the pad log being recorded.
// There F9 saves slot 0 again and F11 steps back to slot 7, a damaged copy of a practice state
// (cut to half): it is refused with its line and the game plays on with the timer drawn.
TEST_F(TitleRoad, TheSpeedrunTimerRunsSplitsGoToThePadLogAndPracticeStatesLoad) {
  std::ofstream(dir_ / "save.txt") << kNewGameWithASave;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  const Road save = Run(disc, 1660, "QR_GFX_DIAG_TEXT=1",
                        "--mod speedrun --autopilot '" + (dir_ / "save.txt") +
                            "' --inject-key F9@1560-1560 --inject-key F10@1580-1580");
  ExpectRanOn(save, "Playing", "[quillrun] speedrun: run started @1445 (new-game)\n");
  const std::string slot0 = dir_ / "practice/speedrun_slot0.qrs";
  EXPECT_TRUE(Has(save.err, "[quillrun] speedrun: practice state -> slot 0 (" + slot0 + ") @1560\n"))
      << save.err;
  EXPECT_TRUE(Has(save.err, "[quillrun] savestate: saved " + slot0 + " at boundary 1560 ("))
      << save.err;
  EXPECT_TRUE(Has(save.err, "[quillrun] speedrun: practice state <- slot 0 (" + slot0 + ") @1580\n"))
      << save.err;
  EXPECT_TRUE(Has(save.err, "[quillrun] savestate: loaded " + slot0 + " (boundary 1560, "))
      << save.err;
  EXPECT_TRUE(IsRegularFile(ModsCardSaveFolder(dir_) + "/bank0.dat")) << "saves go to the -mods card";
  // The timer: drawn before the run at zero, then rising; the last drawn is past two seconds (the
  // run's 200 boundaries from 1445 at 60 a second, less the practice load's step back).
  const std::vector<TimerText> timer = TimerTexts(save.err);
  ASSERT_GE(timer.size(), 100u) << save.err;
  EXPECT_EQ(timer.front().text, "00:00.00");
  std::string last = timer.front().text;
  size_t rises = 0;
  for (const TimerText& t : timer) {
    if (t.text > last) ++rises;
    last = t.text;
  }
  EXPECT_GT(rises, 60u);
  EXPECT_GT(timer.back().text, "00:02.00");
  EXPECT_LT(timer.back().text, "00:04.00");

  // The practice slot 7: a damaged copy of the state F9 wrote, cut to half.
  const std::string state = ReadWhole(slot0);
  ASSERT_GT(state.size(), 1000u);
  const std::string slot7 = dir_ / "practice/speedrun_slot7.qrs";
  std::ofstream(slot7, std::ios::binary) << state.substr(0, state.size() / 2);

  keep_cards_ = true;
  std::ofstream(dir_ / "load.txt") << kLoadTheSave;
  const std::string pad = dir_ / "splits.padlog";
  const Road load = Run(disc, 1660, "QR_GFX_DIAG_TEXT=1",
                        "--mod speedrun --record-pad '" + pad + "' --autopilot '" +
                            (dir_ / "load.txt") +
                            "' --inject-key F9@1560-1560 --inject-key F11@1600-1600");
  ExpectRanOn(load, "Playing", "[quillrun] area: '' @ boundary ");
  EXPECT_TRUE(Has(load.err, "[quillrun] speedrun: split enter title rta=0.000 igt=0.000 boundary="))
      << load.err;
  const std::string log = ReadWhole(pad);
  std::smatch split;
  ASSERT_TRUE(std::regex_search(
      log, split, std::regex("# speedrun run-start boundary=([0-9]+) why=level-entered\n"
                             "# split enter title rta=0\\.000 igt=0\\.000 boundary=([0-9]+) n=1\n")))
      << log;
  EXPECT_EQ(split[1], split[2]);
  EXPECT_TRUE(Has(log, "# speedrun practice-load slot=7 boundary=1600\n")) << log;
  EXPECT_TRUE(Has(load.err, "[quillrun] speedrun: practice state <- slot 7 (" + slot7 + ") @1600\n"))
      << load.err;
  EXPECT_TRUE(Has(load.err, "[quillrun] savestate: " + slot7 + " not loaded: ")) << load.err;
  EXPECT_TRUE(Has(load.err, "(the game continues)")) << load.err;
  const std::vector<TimerText> after = TimerTexts(load.err);
  ASSERT_FALSE(after.empty()) << load.err;
  EXPECT_EQ(after.back().present, DrawnTexts(load.err).back().present) << "drawn to the end";
  EXPECT_GT(after.back().text, "00:02.00");
}

}  // namespace title_road
