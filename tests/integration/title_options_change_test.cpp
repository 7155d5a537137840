// Choices made on the options pages, on the whole level with a settings file named by --config:
// the graphics page's fps overlay switched on draws the counter at once and the file holds it; the
// mods page's infinite lives switched on writes mods.infinite_lives.enabled = on; the next run
// starts with both; the frame rate chosen there is applied at once and kept for the next run.
#include <fstream>
#include <string>
#include <vector>

#include "tests/integration/title_road.h"
#include "tests/integration/title_texts.h"

namespace title_road {
namespace {

// From the title to the options page (its first row, graphics, selected; shown from about 714).
constexpr char kTitleToOptions[] =
    "at 560\nhold START 8\nidle 60\nhold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\nhold CROSS 6\n"
    "idle 60\n";

std::string LastPicture(const std::string& err) {
  std::string joined;
  for (const DrawnText& d : LastPicturesTexts(err)) joined += (joined.empty() ? "" : "|") + d.text;
  return joined;
}

}  // namespace

TEST_F(TitleRoad, OptionsChoicesApplyAtOnceAndTheSettingsFileKeepsThemForTheNextRun) {
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  const std::string settings = dir_ / "orvo.ini";
  std::ofstream(settings) << "";
  const std::string plan = dir_ / "plan.txt";
  const std::string config = " --config '" + settings + "'";

  // The graphics page: up three times from its first row wraps to the back row, the game rate and
  // the fps overlay, which right switches on.
  std::ofstream(plan) << kTitleToOptions << "hold CROSS 6\nidle 40\n"
                      << "hold UP 6\nidle 20\nhold UP 6\nidle 20\nhold UP 6\nidle 20\n"
                      << "hold RIGHT 6\nidle 60\n";
  const Road display = Run(disc, 920, "QR_GFX_DIAG_TEXT=1", "--autopilot '" + plan + "'" + config);
  ExpectRanOn(display, "MainMenu", "fps counter off");
  const std::string page = LastPicture(display.err);
  EXPECT_TRUE(Has(page, "|fps overlay: on|")) << page;
  // The counter is drawn on the page itself, after the page's rows.
  EXPECT_TRUE(Has(page, "|Done|")) << page;
  const std::string counter = page.substr(page.rfind('|') + 1);
  EXPECT_TRUE(Has(counter, " fps~") && Has(counter, " hz")) << page;
  EXPECT_EQ(ReadWhole(settings), "display.fps_counter = on\n");

  // The mods page: down three times on the options page, cross; down twice to infinite lives,
  // right switches it on.
  std::ofstream(plan) << kTitleToOptions
                      << "hold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\n"
                      << "hold CROSS 6\nidle 40\nhold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\n"
                      << "hold RIGHT 6\nidle 40\n";
  const Road mods = Run(disc, 960, "QR_GFX_DIAG_TEXT=1", "--autopilot '" + plan + "'" + config);
  ExpectRanOn(mods, "MainMenu",
              "[quillrun] mods: infinite_lives ON (mods: level_select=off speedrun=off "
              "infinite_lives=on; saves -> the -mods card)\n");
  EXPECT_TRUE(Has(LastPicture(mods.err), "|infinite lives: On|")) << LastPicture(mods.err);
  EXPECT_EQ(ReadWhole(settings), "display.fps_counter = on\nmods.infinite_lives.enabled = on\n");

  // The next run starts with both.
  const Road next = Run(disc, 100, "", config.substr(1));
  ExpectRanOn(next, "Starting",
              "[quillrun] mods: level_select=off speedrun=off infinite_lives=on; saves -> the "
              "-mods card\n");
  EXPECT_TRUE(Has(next.err, "[quillrun] infinite lives: on -- ")) << next.err;
  EXPECT_TRUE(Has(next.err, ", fps counter on,")) << next.err;
}

// The graphics page's aspect ratio, in the window (800 x 600, 4:3): right twice from "auto" gives
// "normal" then "wide", and the picture at once keeps the window's width and takes 9/16 of it in
// height, centred (before the change the automatic aspect fills the window); the settings file
// holds the choice.
TEST_F(TitleRoad, TheGraphicsPagesAspectRatioWidensThePictureAtOnceAndTheFileKeepsIt) {
  windowed_ = true;
  harness_ = true;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  const std::string settings = dir_ / "orvo.ini";
  std::ofstream(settings) << "";
  const std::string plan = dir_ / "plan.txt";
  std::ofstream(plan) << kTitleToOptions << "hold CROSS 6\nidle 40\n"
                      << "hold DOWN 6\nidle 20\nhold DOWN 6\nidle 20\n"
                      << "hold RIGHT 6\nidle 40\nhold RIGHT 6\nidle 60\n";
  const Road road = Run(disc, 965, "QR_GFX_DIAG_TEXT=1 QR_HARNESS_SAVE_AT=840,960",
                        "--autopilot '" + plan + "' --config '" + settings + "'");
  ExpectRanOn(road, "MainMenu", "");
  EXPECT_TRUE(Has(LastPicture(road.err), "|aspect ratio: wide|")) << LastPicture(road.err);
  const struct {
    int key;
    int height_per_width[2];
  } pictures[] = {{840, {3, 4}}, {960, {9, 16}}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.key);
    qr::fixtures::Ppm picture;
    ASSERT_TRUE(picture.Read(HarnessPath(PictureName(p.key))));
    const HueBox lit = LitBox(picture);
    EXPECT_EQ(lit.right - lit.left + 1, picture.width);
    EXPECT_NEAR(lit.bottom - lit.top + 1, picture.width * p.height_per_width[0] / p.height_per_width[1], 1);
    EXPECT_NEAR(lit.top, picture.height - lit.bottom - 1, 1) << "centred";
  }
  EXPECT_EQ(ReadWhole(settings), "video.aspect = 16:9\n");
}

// The graphics page's frame rate: down six times from the page's first row, right takes 60 to 120;
// the page shows it, the settings file holds it and the next run's display starts at 120.
TEST_F(TitleRoad, TheGraphicsPagesFrameRateIsKeptForTheNextRun) {
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  const std::string settings = dir_ / "orvo.ini";
  std::ofstream(settings) << "";
  const std::string plan = dir_ / "plan.txt";
  std::ofstream(plan) << kTitleToOptions << "hold CROSS 6\nidle 40\n";
  for (int i = 0; i < 6; ++i) std::ofstream(plan, std::ios::app) << "hold DOWN 6\nidle 20\n";
  std::ofstream(plan, std::ios::app) << "hold RIGHT 6\nidle 60\n";
  const Road road = Run(disc, 1020, "QR_GFX_DIAG_TEXT=1", "--autopilot '" + plan + "' --config '" + settings + "'");
  ExpectRanOn(road, "MainMenu", "frame rate 60,");
  EXPECT_TRUE(Has(LastPicture(road.err), "|frame rate: 120|")) << LastPicture(road.err);
  EXPECT_TRUE(Has(road.err, "frame rate 120,")) << "applied at once";
  EXPECT_EQ(ReadWhole(settings), "video.frame_rate = 120\n");
  const Road next = Run(disc, 100, "", "--config '" + settings + "'");
  ExpectRanOn(next, "Starting", "frame rate 120,");
}

}  // namespace title_road
