// The HUD in Playing on the whole level: the counters it draws are the values the game holds, read
// from the game controller's progress record (the controller's word at 0x30988C, the record at
// +1280, its counters word first: the fruit in bits 0-6, the lives in bits 7-13, the HUD showing
// one life less than the word holds).
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/integration/title_road.h"
#include "tests/integration/title_texts.h"

namespace title_road {

TEST_F(TitleRoad, TheHudDrawsTheFruitAndTheLivesTheGameHolds) {
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  const std::string plan = "--autopilot '" + (dir_ / "plan.txt") + "'";
  constexpr int kAt = 990;  // Playing, after the new game's pause
  const uint32_t controller = WordsAt(disc, kAt, 0x30988C, 1, "", plan)[0];
  ASSERT_NE(controller, 0u);
  const uint32_t counters = WordsAt(disc, kAt, controller + 1280, 1, "QR_GFX_DIAG_TEXT=1", plan)[0];
  const uint32_t lives = (counters >> 7) & 0x7Fu;
  const std::string fruit = std::to_string(counters & 0x7Fu);
  const std::string shown = std::to_string(lives < 2 ? 0 : lives - 1);
  EXPECT_GE(lives, 2u) << "a new game starts with lives to show";
  // The texts of the last picture (the run stopped at kAt + 1).
  const Road road = Run(disc, kAt + 1, "QR_GFX_DIAG_TEXT=1", plan);
  ExpectRanOn(road, "Playing", "");
  std::string texts;
  for (const DrawnText& d : LastPicturesTexts(road.err)) texts += "|" + d.text;
  // The fruit counter, then the lives.
  EXPECT_EQ(texts, "|" + fruit + "|" + shown) << "counters 0x" << std::hex << counters;
}

}  // namespace title_road

namespace title_road {

// The fps counter (ours, --fps-counter on) drawn in Playing beside the HUD: its box lies inside
// the screen and below the HUD's top band, the counters' boxes (their faces stand in the same
// band), so that it covers none of them.
TEST_F(TitleRoad, TheFpsCounterCoversNoneOfTheHud) {
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  const Road road = Run(disc, 991, "QR_GFX_DIAG_TEXT=1",
                        "--fps-counter on --autopilot '" + (dir_ / "plan.txt") + "'");
  ExpectRanOn(road, "Playing", "");
  const std::vector<DrawnText> drawn = LastPicturesTexts(road.err);
  const DrawnText* fps = nullptr;
  std::vector<const DrawnText*> hud;
  for (const DrawnText& d : drawn) {
    if (d.text.find(" fps~") != std::string::npos) {
      fps = &d;
    } else {
      hud.push_back(&d);
    }
  }
  ASSERT_NE(fps, nullptr) << "no fps counter drawn";
  ASSERT_EQ(hud.size(), 2u) << "the fruit and the lives counters";
  EXPECT_GE(fps->box[0], 0.0f);
  EXPECT_LE(fps->box[2], 512.0f);
  for (const DrawnText* d : hud) {
    EXPECT_GT(fps->box[1], d->box[3]) << "the fps counter reaches into the HUD's band, over '"
                                      << d->text << "' (its bottom " << d->box[3] << ", the "
                                      << "counter's top " << fps->box[1] << ")";
  }
}

}  // namespace title_road
