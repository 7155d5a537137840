// The draw device switch on the road: QR_GFX_DEVICE=null runs the game on the device that draws
// nothing, with the renderer front's own lines (the drawn texts, the summary's counts, the present
// census) as GL gives them; a name that is no device is said and GL draws.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/title_menus.h"
#include "tests/integration/title_road.h"

namespace title_road {
namespace {

// The main menu stands shown (its texts drawn) by then on the menus' road.
constexpr int kMainMenuShown = 600;
// A boundary after the draw device is made.
constexpr int kDeviceMade = 120;

// The lines of `err` that begin with one of `heads`, in order.
std::vector<std::string> LinesWith(const std::string& err, const std::vector<std::string>& heads) {
  std::vector<std::string> out;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    for (const std::string& head : heads) {
      if (line.compare(0, head.size(), head) == 0) {
        out.push_back(line);
        break;
      }
    }
  }
  return out;
}

// The line that names the renderer.
std::string StartedLine(const std::string& err) {
  const std::vector<std::string> lines = LinesWith(err, {"[qr.gfx] renderer started:"});
  return lines.empty() ? "no renderer line" : lines.front();
}

TEST_F(TitleRoad, TheNullDeviceRecordsTheFramesGlDraws) {
  qr::fixtures::TitleDisc disc;
  disc.PlaceMenus();
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  const std::string plan = "--autopilot '" + (dir_ / "plan.txt") + "'";
  const std::string env = "QR_GFX_DIAG_TEXT=1";
  gl_ = true;
  const Road on_gl = Run(disc, kMainMenuShown, env, plan);
  gl_ = false;
  const Road on_null = Run(disc, kMainMenuShown, env, plan);
  // The device is made at the first picture, long before the menus.
  const Road misnamed = Run(disc, kDeviceMade, "QR_GFX_DEVICE=vulkan");
  ASSERT_EQ(misnamed.status, 0) << misnamed.err;
  for (const Road* road : {&on_gl, &on_null}) {
    ASSERT_EQ(road->status, 0) << road->err;
    ASSERT_EQ(road->states.back(), "MainMenu") << Joined(road->states);
  }
  EXPECT_EQ(Joined(on_null.states), Joined(on_gl.states));
  EXPECT_TRUE(Has(StartedLine(on_null.err), ", null, no window,")) << on_null.err;
  EXPECT_FALSE(Has(StartedLine(on_gl.err), ", null,")) << on_gl.err;
  EXPECT_FALSE(Has(StartedLine(misnamed.err), ", null,")) << misnamed.err;
  EXPECT_TRUE(Has(misnamed.err, "[qr.gfx] QR_GFX_DEVICE=vulkan: no such draw device; GL is used"))
      << misnamed.err;

  // The front's lines from its own records, the drawn texts first (the menu's rows among them).
  const std::vector<std::string> heads = {"[qr.gfx.diag] present", "[qr.gfx] summary:"};
  const std::vector<std::string> front_gl = LinesWith(on_gl.err, heads);
  const std::vector<std::string> front_null = LinesWith(on_null.err, heads);
  ASSERT_GT(front_gl.size(), 1u) << on_gl.err;
  EXPECT_TRUE(Has(front_gl.back(), "[qr.gfx] summary:")) << on_gl.err;
  ASSERT_EQ(front_null.size(), front_gl.size()) << on_null.err;
  for (size_t n = 0; n < front_gl.size(); ++n) EXPECT_EQ(front_null[n], front_gl[n]);
}

}  // namespace
}  // namespace title_road
