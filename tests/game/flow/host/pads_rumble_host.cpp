// Host side of the frame steps' pause test: the SDL input installed on the product's pads service
// with a virtual controller that records its rumble, so the vibration the game asks for after a
// pause and a resume is seen arriving at a controller.
#include <SDL.h>

#include <string>

#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/input/input.h"
#include "tests/engine/platform/sdl/sdl_fixture.h"
#include "tests/game/kit/module_test.h"

namespace {

qr::inputtest::Motors g_motors;

}  // namespace

QR_MODULE_SETUP("FrameSteps.PauseAndResumeKeepThePadsVibration") {
  g_motors = {};
  testing::internal::CaptureStderr();
  const bool installed = qr::input::Install(qr::Services::Get().pads(), qr::GetSettings());
  if (installed) {
    qr::inputtest::PlugRumbling(&g_motors);
    SDL_Event event;
    while (SDL_PollEvent(&event)) qr::input::HandleSdlEvent(event);
  }
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(installed);
  ASSERT_NE(qr::input::Sources().find("gamepad=connected"), std::string::npos) << qr::input::Sources();
}

// The module test's request: large motor 200, small off, sent once; then its stop once it has run
// out.
QR_MODULE_CHECK("FrameSteps.PauseAndResumeKeepThePadsVibration") {
  EXPECT_EQ(g_motors.most_low, 200 * 257);
  EXPECT_EQ(g_motors.low, 0);
  EXPECT_EQ(g_motors.high, 0);
  EXPECT_EQ(g_motors.calls, 2);
  testing::internal::CaptureStderr();
  qr::input::testing::Reset();
  testing::internal::GetCapturedStderr();
}
