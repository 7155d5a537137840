// The whole level in Playing (TitleDisc::PlaceLevel): the hero's follow camera is the render
// view's camera, and the title chunk's scenery, the checker floor, is drawn through it. The
// harness saves pictures of Playing; the test reads the disc's hues along rows of them (the floor's
// two colours below the horizon, the clear colour above it) and where the floor's far edge stands,
// and the probe (--trace-player) says where the hero and its camera are.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/integration/title_road.h"

namespace title_road {
namespace {

using qr::fixtures::Ppm;

// The hues a picture of Playing holds on this disc: the clear colour and the floor's two.
const Hue kPlayingHues[] = {
    {"clear", qr::fixtures::kTitleClearColour},
    {"orange", qr::fixtures::kTitleFloorColours[0]},
    {"violet", qr::fixtures::kTitleFloorColours[1]},
};

constexpr int kStanding = 1000;  // Playing, the hero standing at its start, the camera settled

// The menus into Playing, then the stick held up from 998 for 300 boundaries: the hero walks
// along +z from its start (z 16) to the wall (z 32) in about 160 of them.
constexpr char kWalk[] = "hold NONE 300 128 0 128 128\n";
constexpr int kWalking = 1100;  // half way
constexpr int kWalkEnd = 1101;

bool IsFloor(uint32_t pixel) {
  const char* hue = HueOf(pixel, kPlayingHues);
  return hue != nullptr && hue != kPlayingHues[0].name;
}

// The first row from the top whose pixel a quarter across the picture is the floor's (the floor's
// far edge in view, left of the line below the camera), or the height when there is none.
int FloorTop(const Ppm& picture) {
  for (int y = 0; y < picture.height; ++y) {
    if (IsFloor(picture.At(picture.width / 4, y))) return y;
  }
  return picture.height;
}

// The level, every part of it on one disc.
qr::fixtures::TitleDisc Level() {
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  return disc;
}

// The last sample of the probe at or before `boundary`.
const PlayerSample* SampleAt(const std::vector<PlayerSample>& samples, int boundary) {
  const PlayerSample* found = nullptr;
  for (const PlayerSample& s : samples) {
    if (s.boundary <= boundary) found = &s;
  }
  return found;
}

}  // namespace

// A picture of Playing shows the level from the follow camera behind the hero: the floor's checker
// in its two colours below the horizon, side by side along a row and taking turns from the near
// squares to the far ones (a checker, not stripes), and the clear colour above the floor's far
// edge (no wall or sky is drawn on this disc). The scene's draws reach the host's summary.
TEST_F(TitleRoad, PlayingShowsTheCheckerFloorFromTheFollowCamera) {
  harness_ = true;
  windowed_ = true;
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  const Road road = Run(Level(), kStanding + 1, "QR_HARNESS_SAVE_AT=" + std::to_string(kStanding),
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 10");
  ASSERT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  ASSERT_FALSE(road.states.empty());
  EXPECT_EQ(road.states.back(), "Playing") << road.err;
  const std::vector<PlayerSample> samples = PlayerSamples(road.err);
  const PlayerSample* hero = SampleAt(samples, kStanding);
  ASSERT_NE(hero, nullptr) << road.err;
  EXPECT_EQ(hero->chunk, qr::fixtures::kTitleChunk);
  EXPECT_NEAR(hero->pos[2], qr::fixtures::kTitleHeroStart[2], 0.01f);
  EXPECT_NEAR(hero->cam[2], 8.7f, 0.1f);  // behind the hero, looking along +z
  // The floor's placed draws and the hero's rigid parts.
  EXPECT_FALSE(Has(road.err, "; scene: rigid 0,")) << road.err;
  EXPECT_FALSE(Has(road.err, ", placed 0,")) << road.err;

  Ppm picture;
  ASSERT_TRUE(picture.Read(HarnessPath(PictureName(kStanding))));
  const int top = FloorTop(picture);
  ASSERT_GT(top, picture.height / 4);
  ASSERT_LT(top, picture.height / 2);
  EXPECT_EQ(HuesAlong(picture, top * 3 / 4, kPlayingHues), "clear");
  // Rows of the floor from the far edge down to the picture's foot: along each, the camera over the
  // line x = 0 between two columns of squares sees one colour either side of the middle.
  std::vector<std::string> rows;
  for (int y = top + 8; y < picture.height; y += 8) {
    const std::string hues = HuesAlong(picture, y, kPlayingHues);
    if (hues.empty()) continue;  // a row along the edge between two squares: blends only
    if (rows.empty() || rows.back() != hues) rows.push_back(hues);
  }
  ASSERT_GE(rows.size(), 3u) << Joined(rows);
  bool flipped = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    EXPECT_TRUE(rows[i].find("orange") != std::string::npos &&
                rows[i].find("violet") != std::string::npos);
    EXPECT_EQ(rows[i].find("clear"), std::string::npos);
    flipped = flipped || (i > 0 && rows[i] == "orange violet" && rows[i - 1] == "violet orange");
    flipped = flipped || (i > 0 && rows[i] == "violet orange" && rows[i - 1] == "orange violet");
  }
  EXPECT_TRUE(flipped) << "the squares take turns down the picture: " << Joined(rows);
}

// The camera follows the hero: while the autopilot walks the hero along +z the probe's camera
// moves with it, about as far behind (it trails a little further while the hero walks), and the
// picture changes with it: the floor's far edge comes nearer and drops down the picture. Two runs
// give the same picture and audio hashes, and the level's sounds (the bell and the music, the
// menus' presses) are not silence.
TEST_F(TitleRoad, TheCameraFollowsTheWalkingHeroAndTwoRunsAreTheSame) {
  harness_ = true;
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kWalk;
  const qr::fixtures::TitleDisc disc = Level();
  const std::string keys = std::to_string(kStanding) + "," + std::to_string(kWalking);
  std::string pictures[2], sound[2];
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const Road road = Run(disc, kWalkEnd, "QR_HARNESS_SAVE_AT=" + keys,
                          "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 10");
    ASSERT_EQ(road.status, 0) << road.err;
    pictures[n] = HarnessFile("frames.fhash");
    sound[n] = HarnessFile("audio.ahash");
    if (n > 0) continue;
    const std::vector<PlayerSample> samples = PlayerSamples(road.err);
    const PlayerSample* before = SampleAt(samples, kStanding);
    const PlayerSample* during = SampleAt(samples, kWalking);
    ASSERT_TRUE(before != nullptr && during != nullptr) << road.err;
    EXPECT_GT(during->pos[2], before->pos[2] + 4.0f) << road.err;
    EXPECT_GT(during->cam[2], before->cam[2] + 4.0f) << road.err;
    EXPECT_NEAR(during->pos[2] - during->cam[2], before->pos[2] - before->cam[2], 2.0f);
    EXPECT_NEAR(during->cam[0], 0.0f, 0.1f);
    Ppm standing, walking;
    ASSERT_TRUE(standing.Read(HarnessPath(PictureName(kStanding))));
    ASSERT_TRUE(walking.Read(HarnessPath(PictureName(kWalking))));
    EXPECT_GT(FloorTop(walking), FloorTop(standing) + 16);
    EXPECT_LT(FloorTop(walking), walking.height);
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_EQ(sound[0], sound[1]);
  bool sounded = false;
  for (const auto& chunk : Chunks(sound[0])) sounded = sounded || chunk.second != SilentChunk();
  EXPECT_TRUE(sounded);
}

// The placed camera takes the view when the hero walks into its volume: the character's trigger
// tracking gathers, with the body box its skeleton gives it, the camera node in the floor's corner
// ((-24, 4, -24), half extents (8, 4, 8)), whose point position (-28, 12, -28) the follow camera
// then takes, looking at the hero. Before the volume, the camera is the follow camera behind it.
TEST_F(TitleRoad, ThePlacedCameraTakesTheViewInItsVolume) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << "goto -24 -24 1.5 900\nidle 60\n";
  const Road road = Run(Level(), 1540, "", "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 25");
  ASSERT_EQ(road.status, 0) << road.err;
  EXPECT_TRUE(Has(road.err, "step 13 done (arrived)")) << road.err;
  const std::vector<PlayerSample> samples = PlayerSamples(road.err);
  const PlayerSample* outside = SampleAt(samples, 1300);
  const PlayerSample* inside = SampleAt(samples, 1540);
  ASSERT_TRUE(outside != nullptr && inside != nullptr) << road.err;
  EXPECT_GT(outside->pos[0], -16.0f) << road.err;  // not yet in the volume
  EXPECT_NEAR(outside->cam[1], 4.4f, 0.6f) << road.err;
  EXPECT_LT(inside->pos[0], -16.0f) << road.err;
  EXPECT_LT(inside->pos[2], -16.0f) << road.err;
  const float hint[3] = {-28.0f, 12.0f, -28.0f};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(inside->cam[i], hint[i], 0.2f) << i << "\n" << road.err;
}

// Where the road stops on the whole level: each part the run reaches that is not built yet says so
// once, and this is all of them: the particle material look-up (the global resources' start-up).
// A part the road newly reaches unbuilt, or one built, shows here; no class-table slot bound by
// nothing is called.
TEST_F(TitleRoad, TheWholeLevelNamesThePartsItReachesThatAreNotBuilt) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << "goto -24 -24 1.5 900\nidle 60\n";
  const Road road = Run(Level(), 1540, "", "--autopilot '" + (dir_ / "plan.txt") + "'");
  ExpectRanOn(road, "Playing", "");
  EXPECT_FALSE(Has(road.err, "BAD INDEX")) << road.err;
  const std::string prefix = "[quillrun] ", suffix = ": not built yet";
  std::map<std::string, int> unbuilt;
  std::istringstream lines(road.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > prefix.size() + suffix.size() && line.rfind(prefix, 0) == 0 &&
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
      ++unbuilt[line.substr(prefix.size(), line.size() - prefix.size() - suffix.size())];
    }
  }
  const std::map<std::string, int> expected = {};
  EXPECT_EQ(unbuilt, expected) << road.err;
}

}  // namespace title_road
