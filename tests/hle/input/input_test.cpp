// The host input on pad 0: installation over the real pads service and clock, injected keys by
// boundary (and after a load that goes back), KeyHeld without SDL input, the window close request,
// the events pumped elsewhere and pad 0's motors on a controller.
#include "hle/input/input.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <string>

#include "hle/pads/pads.h"
#include "hle/pads/pads_imports.h"
#include "tests/engine/platform/sdl/sdl_fixture.h"
#include "tests/hle/pads/pads_fixture.h"

namespace qr {
namespace {

using padstest::kBuffer;
using padstest::kReport;
using padstest::Memory;

class InputTest : public padstest::PadsFixture {
 protected:
  bool Install() {
    SetSettings(settings_);
    testing::internal::CaptureStderr();
    const bool ok = input::Install(Services::Get().pads(), GetSettings());
    lines_ = testing::internal::GetCapturedStderr();
    return ok;
  }
  // Pad 0's buttons word from its report (bit set = pressed), or -1 without a report.
  int Buttons() {
    if (orve_pads_read(0, 0, kReport) != 32) return -1;
    const uint8_t* r = Memory().Pointer(kReport, 32);
    return uint16_t(~(r[2] | r[3] << 8));
  }
  std::string lines_;
};

TEST_F(InputTest, WithoutSdlInputThePadIsIdleAndInjectedKeysStillCount) {
  settings_.sdl_input = false;
  EXPECT_EQ(input::Sources(), "none");
  EXPECT_FALSE(Install());
  EXPECT_EQ(input::Sources(), "none");
  ASSERT_TRUE(input::InjectKey("F5", 2, 2, nullptr));
  orve_pads_open(0, 0, kBuffer);
  bool held[4] = {};
  for (int b = 1; b <= 3; ++b) {
    Boundary();
    EXPECT_EQ(Buttons(), 0) << b;  // connected, nothing pressed
    held[b] = input::KeyHeld("F5");
  }
  EXPECT_FALSE(held[1]);
  EXPECT_TRUE(held[2]);
  EXPECT_FALSE(held[3]);
  EXPECT_FALSE(input::KeyHeld("NoSuchKey"));
  EXPECT_FALSE(input::HandleSdlEvent(SDL_Event{}));
}

TEST_F(InputTest, InjectKeyRefusesNamesSdlDoesNotKnow) {
  for (const std::string name : {"", "NoSuchKey", "Space@"}) {
    std::string error;
    EXPECT_FALSE(input::InjectKey(name, 1, 2, &error));
    EXPECT_EQ(error, "not an SDL key name: " + name);
  }
  EXPECT_TRUE(input::InjectKey("space", 1, 2, nullptr));
}

TEST_F(InputTest, AnInjectedKeyDoesNotFireAgainAfterALoadGoesBack) {
  ASSERT_TRUE(input::InjectKey("F8", 5, 5, nullptr));
  Clock& clock = Services::Get().clock();
  orvo::savestate::Blob at3;
  std::vector<bool> held;
  for (int b = 1; b <= 6; ++b) {
    Boundary();
    if (b == 3) {
      at3.tag = savestate::MakeTag("QRCK");
      at3.version = 1;
      clock.Serialize(at3.payload);
    }
    held.push_back(input::KeyHeld("F8"));
  }
  EXPECT_EQ(held, (std::vector<bool>{false, false, false, false, true, false}));
  std::string error;
  ASSERT_TRUE(clock.Restore(at3, &error)) << error;
  ASSERT_EQ(clock.boundary_count(), 3u);
  held.clear();
  for (int b = 4; b <= 6; ++b) {
    Boundary();
    held.push_back(input::KeyHeld("F8"));
  }
  EXPECT_EQ(held, (std::vector<bool>{false, false, false}));
}

TEST_F(InputTest, InstalledOnPad0WithInjectedKeysByBoundary) {
  settings_.verbose = true;
  ASSERT_TRUE(Install());
  EXPECT_NE(lines_.find("[quillrun] input: SDL InputSystem on pad 0 (kbm=on,gamepad=absent,"
                        "active=none,switches=0,hotplug_added=0,hotplug_removed=0)\n"),
            std::string::npos)
      << lines_;
  EXPECT_TRUE(Install());  // once
  EXPECT_EQ(input::Sources(),
            "kbm=on,gamepad=absent,active=none,switches=0,hotplug_added=0,hotplug_removed=0");
  ASSERT_TRUE(input::InjectKey("Space", 2, 3, nullptr));
  orve_pads_open(0, 0, kBuffer);
  orve_pads_open(0, 1, kBuffer + 0x100);
  std::vector<int> buttons;
  for (int b = 1; b <= 4; ++b) {
    Boundary();
    buttons.push_back(Buttons());
  }
  EXPECT_EQ(buttons, (std::vector<int>{0, 0x4000, 0x4000, 0}));
  EXPECT_EQ(orve_pads_get_state(0, 1), 0u);  // only pad 0 is driven: the others are unplugged
  // Events pumped elsewhere reach the input system.
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_E;
  EXPECT_TRUE(input::HandleSdlEvent(key));
  Boundary();
  EXPECT_EQ(Buttons(), 0x1000);
  EXPECT_TRUE(input::Sources().find("active=kbm") != std::string::npos);
  EXPECT_TRUE(input::Pumping());
  input::Shutdown();
  EXPECT_EQ(input::Sources(), "none");
  EXPECT_FALSE(input::Pumping());
}

TEST_F(InputTest, WithoutKeyboardThePadIsConnectedAsTheSettingsSay) {
  settings_.kbm = false;
  settings_.pad_connected = false;
  ASSERT_TRUE(Install());
  orve_pads_open(0, 0, kBuffer);
  Boundary();
  EXPECT_EQ(Buttons(), -1);
  EXPECT_EQ(orve_pads_get_state(0, 0), 0u);
}

// The window's draw device takes SDL's queue at the vertical blank and hands each event over: a
// controller plugged in mid-run must still be opened and drive pad 0.
TEST_F(InputTest, AControllerPluggedWhileSomethingElsePumpsIsOpened) {
  settings_.kbm = false;
  settings_.pad_connected = false;
  ASSERT_TRUE(Install());
  orve_pads_open(0, 0, kBuffer);
  Boundary();
  EXPECT_EQ(Buttons(), -1);  // no controller, no keyboard: unplugged
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 21, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
  testing::internal::CaptureStderr();
  SDL_Event event;
  int handed = 0;
  while (SDL_PollEvent(&event)) handed += input::HandleSdlEvent(event) ? 1 : 0;
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_GT(handed, 0);
  EXPECT_NE(lines.find("input: gamepad connected: "), std::string::npos) << lines;
  EXPECT_NE(input::Sources().find("gamepad=connected"), std::string::npos) << input::Sources();
  EXPECT_NE(input::Sources().find("hotplug_added=1"), std::string::npos) << input::Sources();
  ASSERT_EQ(SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(instance),
                                         SDL_CONTROLLER_BUTTON_A, 1),
            0)
      << SDL_GetError();
  Boundary();
  EXPECT_EQ(Buttons(), 0x4000);  // A is cross
  testing::internal::CaptureStderr();
  SDL_JoystickDetachVirtual(index);
  while (SDL_PollEvent(&event)) input::HandleSdlEvent(event);
  testing::internal::GetCapturedStderr();
}

// The game's motor data for pad 0 (orve_pads_set_actuator_direct, six bytes placed by the default
// alignment: small motor first, large second) rumbles a plugged controller; the console pad
// accepts the change with or without one.
TEST_F(InputTest, Pad0sMotorsRumbleTheController) {
  constexpr uint32_t kMotorData = 0x300000;
  ASSERT_TRUE(Install());
  inputtest::Motors motors;
  inputtest::PlugRumbling(&motors);
  testing::internal::CaptureStderr();
  SDL_Event event;
  while (SDL_PollEvent(&event)) input::HandleSdlEvent(event);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(input::Sources().find("gamepad=connected"), std::string::npos) << input::Sources();
  orve_pads_open(0, 0, kBuffer);
  Boundary();
  ASSERT_EQ(orve_pads_get_state(0, 0), 6u);
  struct Case {
    const char* label;
    uint8_t small, large;
    uint16_t low, high;
  };
  const Case cases[] = {
      {"large 200", 0, 200, 51400, 0},
      {"both full", 1, 255, 65535, 65535},
      {"small alone", 1, 0, 0, 65535},
      {"stop", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const uint8_t data[6] = {c.small, c.large, 0, 0, 0, 0};
    memcpy(At(kMotorData), data, sizeof data);
    EXPECT_EQ(orve_pads_set_actuator_direct(0, 0, kMotorData), 1u) << c.label;
    EXPECT_EQ(motors.low, c.low) << c.label;
    EXPECT_EQ(motors.high, c.high) << c.label;
  }
  EXPECT_EQ(motors.calls, 4);
  // Without the input system the change is still the console pad's.
  input::Shutdown();
  const uint8_t on[6] = {1, 90, 0, 0, 0, 0};
  memcpy(At(kMotorData), on, sizeof on);
  EXPECT_EQ(orve_pads_set_actuator_direct(0, 0, kMotorData), 1u);
}

TEST_F(InputTest, AWindowCloseIsQueuedAsQuit) {
  ASSERT_TRUE(Install());
  ASSERT_TRUE(input::RequestWindowClose());
  // Taken off the queue here: a pad sampling would end the process.
  bool quit = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) quit = quit || event.type == SDL_QUIT;
  EXPECT_TRUE(quit);
  EXPECT_EQ(qr_input_lusk_window_pump_skipped(), 0u);
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

// An interrupt reaches the run as SDL's quit event, which is no window close: there may be no
// window at all. A queued window close still reads as one.
TEST_F(InputTest, AnInterruptEndsTheRunAsAnInterrupt) {
  const auto end = [this](bool interrupt) {
    SetSettings(settings_);
    ASSERT_TRUE(input::Install(Services::Get().pads(), GetSettings()));
    orve_pads_open(0, 0, kBuffer);
    if (interrupt) {
      ::raise(SIGINT);
    } else {
      ASSERT_TRUE(input::RequestWindowClose());
    }
    Services::Get().clock().Boundary();
  };
  EXPECT_EXIT(end(true), ::testing::ExitedWithCode(0),
              "\\[quillrun\\] system: interrupted \\(SIGINT\\): exit\n");
  EXPECT_EXIT(end(false), ::testing::ExitedWithCode(0), "\\[qr.gfx\\] window closed: exit\n");
}

}  // namespace
}  // namespace qr
