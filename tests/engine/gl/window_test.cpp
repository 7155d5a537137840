/*
 * Checks how a window's size and place are worked out and how a real hidden window with its GL
 * context behaves. The sizing tests are plain arithmetic on given rectangles and need no display.
 * The GlWindow tests share a fixture that supplies a headless window and a context through gl_.
 * The last two tests cover failure: a context asked for without a window, and a window asked for
 * without a usable video driver.
 */
#include "engine/gl/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cfenv>

#include "tests/fixtures/gl/gl_test.h"

namespace {

using orvo::platform::CreationSize;
using orvo::platform::ScreenRect;

TEST(WindowSizing, CreationSizeOnUsableAreas) {
  const ScreenRect hd{0, 0, 1920, 1080};
  const ScreenRect tiny{0, 0, 18, 600};
  // A null usable area stands for a failed bounds query. The room's tighter side sets the scale:
  // for 2000x1500 in 1712x924 the height allows 0.616 and the width 0.856, so 0.616 gives
  // 1232x924.
  struct Case {
    const char* label;
    bool headless;
    int32_t width, height;
    const ScreenRect* usable;
    int32_t want_width, want_height;
  } cases[] = {
      {"defaults on 1920x1080 (room 1712x924)", false, 0, 0, &hd, 640, 448},
      {"too big: scaled by 0.616", false, 2000, 1500, &hd, 1232, 924},
      {"fits", false, 1280, 720, &hd, 1280, 720},
      {"headless ignores size and display", true, 2000, 1500, &hd, 64, 64},
      {"failed bounds query leaves the size", false, 2000, 1500, nullptr, 2000, 1500},
      {"area too small to use", false, 2000, 1500, &tiny, 2000, 1500},
      {"negative sizes take the defaults", false, -1, 300, nullptr, 640, 300},
  };
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    CreationSize(c.headless, c.width, c.height, c.usable, &w, &h);
    EXPECT_EQ(w, c.want_width) << c.label;
    EXPECT_EQ(h, c.want_height) << c.label;
  }
}

// The fit is the same whatever the thread's rounding: a 4:3 window in the room of a 1024x768 screen
// (905x643) keeps the room's height, where a scale by 643 / 768 rounded toward zero gave 642.
TEST(WindowSizing, FitIsTheSameUnderEveryRounding) {
  // For 1024x768 the height binds and the width is 1024 * 643 / 768 = 857.3, cut to 857. For
  // 1280x720 the width binds and the height is 720 * 905 / 1280 = 509.06, cut to 509.
  struct Case {
    int32_t room_width, room_height, width, height, want_width, want_height;
  } cases[] = {
      {905, 643, 1024, 768, 857, 643},
      {905, 643, 1280, 720, 905, 509},
      {1712, 924, 2000, 1500, 1232, 924},
  };
  for (const int mode : {FE_TONEAREST, FE_TOWARDZERO, FE_DOWNWARD, FE_UPWARD}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const Case& c : cases) {
      // FitToRoom changes the size in place, so each case starts from a fresh copy under each
      // mode.
      int32_t w = c.width, h = c.height;
      orvo::platform::FitToRoom(c.room_width, c.room_height, &w, &h);
      EXPECT_EQ(w, c.want_width) << c.width << "x" << c.height << " rounding " << mode;
      EXPECT_EQ(h, c.want_height) << c.width << "x" << c.height << " rounding " << mode;
    }
  }
  // Puts back the usual mode for the tests that follow in this process.
  std::fesetround(FE_TONEAREST);
}

TEST(WindowSizing, FitKeepsProportionsAndCentringStaysInside) {
  int32_t w = 4000, h = 10;
  // The width asks for a scale of 400 / 4000 = 0.1, which leaves a height of just 1.
  orvo::platform::FitToRoom(400, 300, &w, &h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 1) << "at least 1";
  int32_t x = 0, y = 0;
  // The border is given as top 30, left 2, bottom 4, right 6 and is taken off the area before
  // centring. That gives x = 102 + 392 / 2 = 298 and y = 80 + 366 / 2 = 263.
  orvo::platform::CentredPosition(ScreenRect{100, 50, 1000, 800}, {30, 2, 4, 6}, 600, 400, &x, &y);
  EXPECT_EQ(x, 100 + 2 + (1000 - 6 - 600 - 2) / 2);
  EXPECT_EQ(y, 50 + 30 + (800 - 4 - 400 - 30) / 2);
  orvo::platform::CentredPosition(ScreenRect{0, 0, 100, 100}, {}, 600, 400, &x, &y);
  EXPECT_EQ(x, 0) << "a window larger than the area starts at its corner";
  EXPECT_EQ(y, 0);
}

using GlWindow = qr::fixtures::GlTest;

TEST_F(GlWindow, HeadlessWindowCarriesA41CoreContext) {
  orvo::platform::Window& w = gl_.window();
  EXPECT_EQ(w.width(), 64);
  EXPECT_EQ(w.height(), 64);
  EXPECT_TRUE(w.headless());
  const uint32_t flags = SDL_GetWindowFlags(w.sdl());
  EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
  EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
  EXPECT_EQ(w.depth_bits(), 32) << "the 24-bit retry is not needed on this display";
  std::string version;
  EXPECT_TRUE(qr::fixtures::IsGl41Core(&version)) << version;
  EXPECT_TRUE(gl_.context().MakeCurrent(w));
}

TEST_F(GlWindow, ResizeIgnoresSizesBelowOne) {
  orvo::platform::Window& w = gl_.window();
  // A size is taken whole or not at all: the usable 100 must not be kept beside the 0.
  w.Resize(0, 100);
  EXPECT_EQ(w.width(), 64);
  EXPECT_EQ(w.height(), 64);
  w.Resize(100, -3);
  EXPECT_EQ(w.width(), 64);
  w.Resize(200, 120);
  EXPECT_EQ(w.width(), 200);
  EXPECT_EQ(w.height(), 120);
}

TEST(GlContextWithoutWindow, RefusesQuietly) {
  // Create is never called on this window, so it has no SDL window to give the context.
  orvo::platform::Window none;
  orvo::platform::GlContext context;
  EXPECT_FALSE(context.Create(none));
  EXPECT_FALSE(context.MakeCurrent(none));
  EXPECT_EQ(context.handle(), nullptr);
}

}  // namespace

namespace {

TEST(WindowFailure, NoVideoDriverPrintsSdlsErrorAndAnswersFalse) {
  // Set before Create, because SDL picks its driver when the video subsystem starts.
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  orvo::platform::Window w;
  testing::internal::CaptureStderr();
  const bool made = w.Create(true, 64, 64, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  // Removed before the checks, so the setting is gone whatever they find.
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_FALSE(made);
  EXPECT_EQ(w.sdl(), nullptr);
  EXPECT_EQ(w.width(), 0);
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the prefix.
  EXPECT_EQ(err.rfind("[sdl] SDL_InitSubSystem(VIDEO) failed: ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
}

}  // namespace
