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
