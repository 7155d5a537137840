// Vibration after a pause, end to end: the run is given an SDL virtual game controller (loaded
// ahead of SDL, tests/fixtures/virtual_pad), which the program opens as the player's pad; the
// floor has a landing sound (title_landing.h), so the crate's landing on it shakes the camera,
// and the game asks the pad's motors for a rumble. The pause stops the crate in mid-air; after
// the resume it lands, and its rumble reaches the controller as SDL's rumble.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/parts/title_parts.h"
#include "tests/fixtures/title_landing.h"
#include "tests/fixtures/title_play_texts.h"
#include "tests/integration/title_road.h"

namespace title_road {
namespace {

// A rumble the controller was given: the boundary of the last line before it that names one (the
// bodies' and the state trace's lines), and SDL's two strengths.
struct Rumble {
  int boundary = 0;
  unsigned low = 0, high = 0;
};

std::vector<Rumble> Rumbles(const std::string& err) {
  std::vector<Rumble> out;
  std::istringstream lines(err);
  int boundary = 0;
  for (std::string line; std::getline(lines, line);) {
    int n = 0;
    if (std::sscanf(line.c_str(), "[bodies] @%d", &n) == 1 ||
        std::sscanf(line.c_str(), "[quillrun] game state @ boundary %d", &n) == 1) {
      boundary = n;
    }
    Rumble r;
    if (std::sscanf(line.c_str(), "[vpad] rumble low %u high %u", &r.low, &r.high) == 2) {
      r.boundary = boundary;
      out.push_back(r);
    }
  }
  return out;
}

// The first boundary from `from` on at which the crate's body stands within 0.05 of its rest
// (its centre 2 over the floor), or -1.
int CrateDown(const std::string& err, int from) {
  for (const auto& [boundary, y] : CrateHeights(err)) {
    if (boundary >= from && y < 2.05f) return boundary;
  }
  return -1;
}

}  // namespace

// The controller is opened as a pad; nothing rumbles while the pause shows (the crate hangs in
// the air); after the resume the crate lands, and within two boundaries of its landing the
// controller rumbles (the large motor's landing strength: SDL's low frequency), then stops when
// the request's time is over.
TEST_F(TitleRoad, TheCratesLandingAfterAPauseRumblesTheController) {
  const qr::fixtures::TitleDisc disc = qr::fixtures::TitlePartsDisc({"landing-sound", "texts"});
  std::ofstream(dir_ / "plan.txt") << ToThePause(120) << "hold CROSS 6\nidle 40\n";
  const Road road = Run(disc, 1140,
                        "LD_PRELOAD=\"${LD_PRELOAD:+$LD_PRELOAD:}" QR_VIRTUAL_PAD_LIB
                        "\" QR_TRACE_BODIES_ALL=1",
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-bodies 1");
  ExpectRanOn(road, "Playing", "[quillrun] input: gamepad connected: quillrun test pad");
  EXPECT_EQ(Joined(road.states), std::string(kStatesToPlaying) + " Paused Waiting Playing");
  ASSERT_EQ(road.entered.size(), road.states.size());
  const int paused = road.entered[road.entered.size() - 3];
  const int resumed = road.entered.back();
  const int landed = CrateDown(road.err, resumed);
  ASSERT_GT(landed, resumed) << road.err;

  const std::vector<Rumble> rumbles = Rumbles(road.err);
  ASSERT_GE(rumbles.size(), 2u) << road.err;
  for (const Rumble& r : rumbles) {
    EXPECT_FALSE(r.boundary >= paused && r.boundary < resumed) << "a rumble in the pause @" << r.boundary;
  }
  const Rumble& first = rumbles.front();
  EXPECT_GT(first.low, 0u);
  EXPECT_EQ(first.high, 0u);
  EXPECT_NEAR(first.boundary, landed, 2) << road.err;
  EXPECT_EQ(rumbles.back().low, 0u);
  EXPECT_EQ(rumbles.back().high, 0u);
  EXPECT_GT(rumbles.back().boundary, first.boundary);
}

}  // namespace title_road
