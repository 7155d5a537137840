// The display's choices on the road, on the whole level while the hero walks (the follow camera
// moving with it): frame rates above 60 with pictures made between the game's frames, the
// widescreen picture and the frame-rate counter.
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/fixtures/ppm.h"
#include "tests/integration/title_road.h"
#include "tests/integration/title_texts.h"

namespace title_road {
namespace {

// The menus into Playing, then the stick held forward from 998 for 300 boundaries.
std::string WalkPlan() { return std::string(kMenusToNewGame) + "hold NONE 300 128 0 128 128\n"; }

// Pictures dumped while the hero walks: the render thread's picture numbers run some 80 behind the
// boundaries, so these are boundaries near 1080.
constexpr int kFirstPicture = 1000;
constexpr int kLastPicture = 1003;

std::string Dumped(const TempDir& dir, int picture, bool between) {
  char name[48];
  std::snprintf(name, sizeof name, "dump/frame_%06d%s.ppm", picture, between ? "_i500" : "");
  return dir / name;
}

// How many pixels of `a` and `b` differ (every pixel when the sizes do).
long DifferentPixels(const qr::fixtures::Ppm& a, const qr::fixtures::Ppm& b) {
  if (a.width != b.width || a.height != b.height) return long(a.width) * a.height + 1;
  long n = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) n += a.At(x, y) != b.At(x, y);
  }
  return n;
}

}  // namespace

// Above 60 a second the render thread makes pictures between two of the game's frames. The
// settings key video.interp is on unless it says off, and a deterministic run (the road's) starts
// it off, so the road names it: with "video.interp = on" in the settings file the presenter says
// it interpolates, and the picture halfway between two frames of the walk (the interpolation
// probe's) differs from both, lying nearer each than they lie to each other; without the key the
// presenter repeats the newest picture, and the probe's picture is the newer frame itself.
TEST_F(TitleRoad, FrameRatesAbove60DrawPicturesBetweenTheGamesFramesWhenVideoInterpIsOn) {
  std::ofstream(dir_ / "plan.txt") << WalkPlan();
  std::ofstream(dir_ / "interp_on.ini") << "video.interp = on\n";
  std::ofstream(dir_ / "interp_unset.ini") << "video.aspect = auto\n";
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  struct Case {
    const char* label;
    const char* rate;
    const char* settings;  // the settings file's name in the test folder
    bool between;          // pictures made between frames
  } const cases[] = {
      {"120 with video.interp = on", "120", "interp_on.ini", true},
      {"240 with video.interp = on", "240", "interp_on.ini", true},
      {"120 in a deterministic run whose file has no video.interp", "120", "interp_unset.ini", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::system(("rm -rf '" + (dir_ / "dump") + "' && mkdir -p '" + (dir_ / "dump") + "'").c_str());
    const std::string env = "QR_GFX_RENDER_THREAD=1 QR_GFX_INTERP_PROBE=1 QR_GFX_DUMP_EVERY=1 "
                            "QR_GFX_DUMP_DIR='" + (dir_ / "dump") + "' QR_GFX_DUMP_FROM=" +
                            std::to_string(kFirstPicture) +
                            " QR_GFX_DUMP_TO=" + std::to_string(kLastPicture);
    const Road road = Run(disc, 1100, env,
                          "--autopilot '" + (dir_ / "plan.txt") + "' --config '" +
                              (dir_ / c.settings) + "' --frame-rate " + c.rate);
    ExpectRanOn(road, "Playing", "");
    EXPECT_TRUE(Has(road.err, std::string("[qr.gfx] presenter: frame rate ") + c.rate +
                                  (c.between ? " (the frames between two pictures interpolated)"
                                             : " (the newest picture repeated between pictures)")))
        << road.err;
    for (int n = kFirstPicture + 1; n <= kLastPicture; ++n) {
      SCOPED_TRACE(n);
      qr::fixtures::Ppm older, newer, between;
      ASSERT_TRUE(older.Read(Dumped(dir_, n - 1, false)));
      ASSERT_TRUE(newer.Read(Dumped(dir_, n, false)));
      ASSERT_TRUE(between.Read(Dumped(dir_, n, true)));
      const long step = DifferentPixels(older, newer);
      EXPECT_GT(step, 100) << "the camera moves between the game's frames";
      if (c.between) {
        const long from_older = DifferentPixels(between, older);
        const long from_newer = DifferentPixels(between, newer);
        EXPECT_GT(from_older, 0);
        EXPECT_GT(from_newer, 0);
        EXPECT_LT(from_older, step);
        EXPECT_LT(from_newer, step);
      } else {
        EXPECT_EQ(DifferentPixels(between, newer), 0);
      }
    }
  }
}

// --aspect 16:9 in the window (800 x 600, 4:3): the picture keeps the window's width and takes
// 9/16 of it in height, centred, where the automatic aspect fills the window.
TEST_F(TitleRoad, Aspect16To9WidensThePicture) {
  windowed_ = true;
  harness_ = true;
  std::ofstream(dir_ / "plan.txt") << WalkPlan();
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  constexpr int kPicture = 1000;
  struct Case {
    const char* aspect;
    int height_per_width[2];  // the lit box's height to its width
  } const cases[] = {{"auto", {3, 4}}, {"16:9", {9, 16}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aspect);
    const Road road = Run(disc, kPicture + 5, "QR_HARNESS_SAVE_AT=" + std::to_string(kPicture),
                          "--autopilot '" + (dir_ / "plan.txt") + "' --aspect " + c.aspect);
    ExpectRanOn(road, "Playing", std::string("[qr.gfx] display: aspect ") + c.aspect + ",");
    qr::fixtures::Ppm picture;
    ASSERT_TRUE(picture.Read(HarnessPath(PictureName(kPicture))));
    const HueBox lit = LitBox(picture);
    const int width = lit.right - lit.left + 1, height = lit.bottom - lit.top + 1;
    EXPECT_EQ(width, picture.width);
    EXPECT_NEAR(height, picture.width * c.height_per_width[0] / c.height_per_width[1], 1);
    EXPECT_NEAR(lit.top, picture.height - lit.bottom - 1, 1) << "centred";
  }
}

// --fps-counter on draws the counter's line, "<fps> fps~<hz> hz", at the picture's right edge in
// its upper third (below the HUD's counters: title_hud_test.cpp) in Playing; without it no such
// line is drawn.
TEST_F(TitleRoad, TheFpsCounterIsDrawnWhenAskedFor) {
  std::ofstream(dir_ / "plan.txt") << WalkPlan();
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  const std::regex counter("[0-9]+\\.[0-9] fps~[0-9]+\\.[0-9] hz");
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    const Road road = Run(disc, 1010, "QR_GFX_DIAG_TEXT=1",
                          "--autopilot '" + (dir_ / "plan.txt") + "' --fps-counter " +
                              (on ? "on" : "off"));
    ExpectRanOn(road, "Playing", "");
    // The counter's last line drawn, of any picture.
    const std::vector<DrawnText> drawn = DrawnTexts(road.err);
    const DrawnText* shown = nullptr;
    for (const DrawnText& d : drawn) {
      if (std::regex_match(d.text, counter)) shown = &d;
    }
    EXPECT_EQ(shown != nullptr, on) << road.err.substr(road.err.size() > 4000 ? road.err.size() - 4000 : 0);
    if (shown != nullptr) {
      EXPECT_EQ(shown->present, drawn.back().present) << "drawn until the run's end";
      EXPECT_GT(shown->box[2], 512 * 0.9f);  // the frame's right
      EXPECT_LT(shown->box[1], 448 * 0.35f);  // in its upper third
    }
  }
}

}  // namespace title_road
