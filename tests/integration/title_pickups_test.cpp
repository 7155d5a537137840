// Pickups on the road (`PlacePickups`, over the whole level): a hundred fruit, pickups of the
// disc's pickup code model, in a row along the hero's walk to the wall. The instance trace
// (QR_TRACE_INSTANCES=fruit) shows them bobbing while they wait and gone once picked up, the text
// diagnostics (QR_GFX_DIAG_TEXT) the HUD's fruit counter rising and the life the hundredth gives,
// the player probe the lives the game holds. A damaged code model is refused with its line.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/ppm.h"
#include "tests/fixtures/title_pickups.h"
#include "tests/integration/title_road.h"
#include "tests/integration/title_texts.h"

namespace title_road {

namespace {

using qr::fixtures::kTitleFruitCount;

// The menus into Playing, then the stick held up from 998: the hero walks through the row to the
// wall (31.7 at about 1160); the hundredth fruit is counted at about 1170.
constexpr char kFruitWalk[] = "hold NONE 300 128 0 128 128\n";
constexpr int kFruitSampleEvery = 25;  // the instance and player samples: 951, 976, ...
constexpr int kFruitBeforeTheWalk = 951, kFruitAfterTheWalk = 1176, kFruitStopAt = 1200;

// Each fruit's height per boundary sampled, by its context.
std::map<int, std::map<unsigned, float>> FruitHeights(const std::string& err) {
  std::map<int, std::map<unsigned, float>> out;
  const std::string head = "[inst] @";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    int boundary = 0;
    unsigned context = 0;
    float x = 0, y = 0, z = 0;
    if (std::sscanf(err.c_str() + at, "[inst] @%d 0x%x 'fruit' pos (%f %f %f)", &boundary, &context, &x, &y,
                    &z) == 5) {
      out[boundary][context] = y;
    }
  }
  return out;
}

// The lives the player probe reads at its first sample from `boundary` on ("lives N" of its line),
// or at its last with `last`; -1 without one.
int FruitLivesAt(const std::string& err, int boundary, bool last = false) {
  const std::string head = "[probe] @";
  int found = -1;
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    int b = 0;
    char pos[4] = {};
    if (std::sscanf(err.c_str() + at, "[probe] @%d %3s", &b, pos) != 2 || std::string(pos) != "pos" ||
        b < boundary) {
      continue;
    }
    const size_t lives = err.find(" lives ", at);
    int n = -1;
    if (lives != std::string::npos && lives < err.find('\n', at)) std::sscanf(err.c_str() + lives, " lives %d", &n);
    if (!last) return n;
    found = n;
  }
  return found;
}

// The step of the spin-and-bob cycle (0 to 47, n x 1,365 of the 65,536 angle units a turn) whose
// height the fruit stands at (its mirror about the top and bottom of the sine gives the same: the
// lower of the two), -1 for none.
int FruitStep(float y) {
  for (int n = 0; n < 48; ++n) {
    const double angle = double(n) * 1365.0 * 2.0 * M_PI / 65536.0;
    if (std::fabs(y - (qr::fixtures::kTitleFruitHeight + 0.125 * std::sin(angle))) < 2e-5) return n;
  }
  return -1;
}

bool IsNumber(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The HUD's two counters as the pictures draw them, each change once: "fruit/lives".
std::vector<std::string> FruitCounterChanges(const std::string& err) {
  std::map<long, std::vector<std::string>> by_present;
  for (const DrawnText& d : DrawnTexts(err)) by_present[d.present].push_back(d.text);
  std::vector<std::string> out;
  for (const auto& [present, texts] : by_present) {
    // The counters stand alone in Playing: two numbers.
    if (texts.size() != 2 || !IsNumber(texts[0]) || !IsNumber(texts[1])) continue;
    const std::string both = texts[0] + "/" + texts[1];
    if (out.empty() || out.back() != both) out.push_back(both);
  }
  return out;
}

}  // namespace

// The hundred fruit wait in their row, each bobbing on the shared spin-and-bob cycle: its height
// is 0.5 + 0.125 sin(a) for the angle a of the cycle's step n, n x 1,365 units of a turn's 65,536
// (the table turns the fruit about y by the same angle), the steps of neighbours apart (their phase offsets 0, 8, ... 40) and the fruit
// moving on between samples. The hero walking through the row takes each one (the pickup touch
// draws it in and its collected mode's command gives a fruit): the HUD's fruit counter rises one
// by one from 0 to 99, and the hundredth gives a life: the counter goes back to 0 and the lives
// shown from 4 to 5, the game's from 5 to 6. No fruit is left, no trap.
TEST_F(TitleRoad, AHundredFruitPickedUpOnTheWalkGiveALife) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kFruitWalk;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::PlacePickups(&disc);
  const Road road =
      Run(disc, kFruitStopAt, "QR_GFX_DIAG_TEXT=1 QR_TRACE_INSTANCES=fruit",
          "--autopilot '" + (dir_ / "plan.txt") + "' --trace-bodies " + std::to_string(kFruitSampleEvery) +
              " --trace-player " + std::to_string(kFruitSampleEvery));
  ExpectRanOn(road, "Playing", "");
  EXPECT_FALSE(Has(road.err, "call_indirect ADAPTED")) << road.err;

  const auto heights = FruitHeights(road.err);
  ASSERT_TRUE(heights.count(kFruitBeforeTheWalk) && heights.count(kFruitBeforeTheWalk + kFruitSampleEvery)) << road.err;
  const auto& waiting = heights.at(kFruitBeforeTheWalk);
  EXPECT_EQ(waiting.size(), kTitleFruitCount);
  std::set<int> steps;
  const auto& later = heights.at(kFruitBeforeTheWalk + kFruitSampleEvery);
  size_t moved = 0;
  for (const auto& [context, y] : waiting) {
    const int n = FruitStep(y);
    EXPECT_GE(n, 0) << "a height of no step of the cycle: " << y;
    steps.insert(n);
    ASSERT_TRUE(later.count(context));
    if (later.at(context) != y) ++moved;
  }
  // 25 steps on, a fruit stands at another height but where its step and the later one mirror
  // each other about the cycle's top (a sixth of them, of one phase offset).
  EXPECT_GE(moved, kTitleFruitCount * 3 / 4) << "the fruit do not bob";
  EXPECT_GE(steps.size(), 4u) << "the fruit bob in step";
  EXPECT_TRUE(heights.count(kFruitAfterTheWalk) == 0 || heights.at(kFruitAfterTheWalk).empty())
      << "fruit left after the walk";

  const std::vector<std::string> counters = FruitCounterChanges(road.err);
  std::vector<std::string> expected;
  for (uint32_t n = 0; n < kTitleFruitCount; ++n) expected.push_back(std::to_string(n) + "/4");
  expected.push_back("0/5");
  ASSERT_GE(counters.size(), expected.size()) << Joined(counters);
  EXPECT_EQ(std::vector<std::string>(counters.begin(), counters.begin() + expected.size()), expected)
      << Joined(counters);
  EXPECT_EQ(FruitLivesAt(road.err, kFruitBeforeTheWalk + 4), 5);
  EXPECT_EQ(FruitLivesAt(road.err, kFruitBeforeTheWalk, true), 6);
}

// The fruit are drawn: the picture of 990 (the hero standing before the row) holds their colour
// ahead of the hero, in the middle of the picture's width.
TEST_F(TitleRoad, TheFruitRowIsDrawnAheadOfTheHero) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::PlacePickups(&disc);
  harness_ = true;
  constexpr int kAt = 990;
  const Road road = Run(disc, kAt + 1, "QR_HARNESS_SAVE_AT=" + std::to_string(kAt),
                        "--autopilot '" + (dir_ / "plan.txt") + "'");
  ExpectRanOn(road, "Playing", "");
  qr::fixtures::Ppm picture;
  ASSERT_TRUE(picture.Read(HarnessPath(PictureName(kAt)))) << road.err;
  const HueBox fruit = HueBoxOf(picture, qr::fixtures::kTitleFruitColour);
  EXPECT_GT(fruit.pixels, 20) << "no fruit drawn";
  EXPECT_LT(fruit.left, picture.width / 2);
  EXPECT_GT(fruit.right, picture.width / 2);
  EXPECT_LT(fruit.bottom, picture.height * 3 / 4);
}

// A damaged code model: its slot 9, outside the pickup table's 5. It is not installed (its line),
// the fruit's slot stays empty, and a pickup without parameters neither bobs nor is drawn in: the
// walk picks up nothing, the counter stays 0, and the run goes on, no trap.
TEST_F(TitleRoad, ADamagedPickupCodeModelNeverTrapsTheGame) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kFruitWalk;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::PickupFields fields;
  fields.slot = 9;
  qr::fixtures::PlacePickups(&disc, fields);
  const Road road = Run(disc, 1060, "QR_GFX_DIAG_TEXT=1", "--autopilot '" + (dir_ / "plan.txt") + "'");
  ExpectRanOn(road, "Playing", "[quillrun] code model: a pickup slot outside the table's 5; not installed");
  const std::vector<std::string> counters = FruitCounterChanges(road.err);
  EXPECT_EQ(Joined(counters), "0/4") << road.err;
}

}  // namespace title_road
