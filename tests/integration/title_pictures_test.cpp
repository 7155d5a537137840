// The pictures on the road: the harness saves the pictures of chosen keys while quillrun runs on
// the synthetic title disc, and each screen's picture shows what stands on it, told apart by the
// disc's colours (tests/fixtures/title_disc.h); two runs give the same picture and audio hashes.
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/ppm.h"
#include "tests/integration/title_road.h"

namespace title_road {
namespace {

using qr::fixtures::Ppm;

// The hues a picture of the title disc holds: the clear colour, each picture's two tile colours,
// and grey (the fades' white and the sprites drawn with the flat material).
const Hue kHues[] = {
    {"clear", qr::fixtures::kTitleClearColour},
    {"start-up 0", qr::fixtures::kTitleStartUpColours[0]},
    {"start-up 1", qr::fixtures::kTitleStartUpColours[1]},
    {"start-up 2", qr::fixtures::kTitleStartUpColours[2]},
    {"loading 0", qr::fixtures::kTitleLoadingColours[0]},
    {"loading 1", qr::fixtures::kTitleLoadingColours[1]},
    {"grey", 0x808080},
};

}  // namespace

// The screens of the start-up and the title's loading, each at a key where it stands shown: the
// first picture, before the start-up picture is loaded, is the clear colour alone; the start-up
// picture and the loading picture show their eight tiles, 4 across and 2 down, in reading order
// taking turns in their colours (the start-up picture's three make its two rows differ). Over the loading picture's upper row stands HUD sprite 1 (the panel of
// picture bank 0, whose file is not on the disc: it draws with the flat material, grey).
TEST_F(TitleRoad, EachScreensPictureShowsItsTiles) {
  harness_ = true;
  windowed_ = true;
  struct Case {
    int key;
    const char* screen;
    const char* upper;  // the hues along the middle of the upper and the lower half
    const char* lower;
  } const cases[] = {
      {63, "before the start-up picture", "clear", "clear"},
      {99, "the start-up picture", "start-up 0 start-up 1 start-up 2 start-up 0",
       "start-up 1 start-up 2 start-up 0 start-up 1"},
      {460, "the loading picture", "loading 0 grey loading 1 loading 0 loading 1",
       "loading 0 loading 1 loading 0 loading 1"},
  };
  std::string keys;
  for (const Case& c : cases) keys += (keys.empty() ? "" : ",") + std::to_string(c.key);
  const Road road = Run(qr::fixtures::TitleDisc(), 470, "QR_HARNESS_SAVE_AT=" + keys);
  ASSERT_EQ(road.status, 0) << road.err;
  EXPECT_EQ(Joined(road.states),
            "WaitingForLoader Starting WaitingForPad CheckingCard MallowbyLogo QuorrelLogo "
            "LoadingTitle")
      << road.err;
  for (const Case& c : cases) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.ppm", c.key);
    Ppm picture;
    ASSERT_TRUE(picture.Read(HarnessPath(name))) << c.screen;
    EXPECT_EQ(HuesAlong(picture, picture.height / 4, kHues), c.upper) << c.screen;
    EXPECT_EQ(HuesAlong(picture, picture.height * 3 / 4, kHues), c.lower) << c.screen;
  }
}

// Deterministic runs: the same pictures and the same mixed sound, boundary by boundary, from the
// start-up to the title.
TEST_F(TitleRoad, TwoRunsGiveTheSamePictureAndAudioHashes) {
  harness_ = true;
  windowed_ = true;
  const qr::fixtures::TitleDisc disc;
  std::string pictures[2], sound[2];
  for (int n = 0; n < 2; ++n) {
    const Road road = Run(disc, 500);
    ASSERT_EQ(road.status, 0) << road.err;
    pictures[n] = ReadWhole(HarnessPath("frames.fhash"));
    sound[n] = ReadWhole(HarnessPath("audio.ahash"));
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_EQ(sound[0], sound[1]);
  EXPECT_FALSE(sound[0].empty());
  // The screens' pictures differ: the first (the clear colour), the start-up's and the loading's.
  std::map<std::string, std::string> hash;  // key -> the picture's hash
  std::istringstream lines(pictures[0]);
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (comma != std::string::npos) hash[line.substr(0, comma)] = line.substr(comma + 1);
  }
  for (const char* key : {"63", "99", "460"})
    EXPECT_EQ(hash.count(key), 1u) << key << "\n" << pictures[0];
  EXPECT_NE(hash["63"], hash["99"]);
  EXPECT_NE(hash["99"], hash["460"]);
}

}  // namespace title_road
