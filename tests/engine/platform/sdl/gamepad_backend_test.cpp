// The gamepad source over SDL's virtual joysticks: opening, hot plug, the generic mapping,
// selection, the stick conversion, trigger presses, the latch between two polls and the rumble.
#include "engine/platform/sdl/gamepad_backend.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/platform/sdl/sdl_fixture.h"

namespace orvo::platform::sdl {
namespace {

using qr::inputtest::Motors;
using qr::inputtest::PlugRumbling;
using qr::inputtest::SdlInputTest;

class GamepadTest : public SdlInputTest {
 protected:
  std::unique_ptr<GamepadBackend> Make(float deadzone = 0.15f, float sensitivity = 1.33f) {
    testing::internal::CaptureStderr();
    auto pad = std::make_unique<GamepadBackend>(deadzone, sensitivity, true, "");
    made_ = testing::internal::GetCapturedStderr();
    return pad;
  }
  // Events to the backend; what it printed.
  std::string Feed(GamepadBackend& pad) {
    testing::internal::CaptureStderr();
    Drain([&](const SDL_Event& e) { pad.HandleEvent(e); });
    return testing::internal::GetCapturedStderr();
  }
  static NormalizedInput Polled(GamepadBackend& pad) {
    NormalizedInput in;
    pad.Poll(in);
    return in;
  }
  std::string made_;
};

TEST_F(GamepadTest, ControllersComeAndGo) {
  auto pad = Make();
  EXPECT_EQ(made_, "[quillrun] input: gamepad: none detected at startup (hotplug supported)\n");
  EXPECT_FALSE(pad->IsActive());
  const int32_t id = Plug();
  EXPECT_EQ(Feed(*pad), "[quillrun] input: gamepad connected: Virtual Controller (instance " +
                            std::to_string(id) + ")\n");
  EXPECT_TRUE(pad->IsActive());
  ASSERT_EQ(pad->pads().size(), 1u);
  EXPECT_EQ(pad->pads()[0].instance, id);
  EXPECT_FALSE(pad->pads()[0].guid.empty());
  // The same device reported again opens once.
  testing::internal::CaptureStderr();
  pad->TryOpenDeviceIndex(0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(pad->open_count(), 1u);
  Unplug(id);
  EXPECT_EQ(Feed(*pad),
            "[quillrun] input: gamepad disconnected (instance " + std::to_string(id) + ")\n");
  EXPECT_FALSE(pad->IsActive());
  EXPECT_TRUE(pad->pads().empty());
}

TEST_F(GamepadTest, AJoystickWithoutAMappingGetsTheGenericOne) {
  const int32_t id = Plug(false);
  auto pad = Make();
  EXPECT_EQ(made_, "[quillrun] input: gamepad connected: Virtual Joystick (instance " +
                       std::to_string(id) + ") [generic mapping]\n");
  ASSERT_EQ(pad->pads().size(), 1u);
  EXPECT_TRUE(pad->pads()[0].generic);
  Axis(id, 4, -32768);  // triggers at rest
  Axis(id, 5, -32768);
  Button(id, 0, true);  // b0 is the cross
  Feed(*pad);
  EXPECT_EQ(Polled(*pad).buttons, 0x4000u);
}

TEST_F(GamepadTest, AHostileJoystickNameArrivesEscaped) {
  // A pad that names itself with a sequence that clears the screen cannot clear it.
  const int32_t id = PlugNamed("Pad\x1b[2J\x1b]0;owned\x07");
  auto pad = Make();
  EXPECT_EQ(made_, "[quillrun] input: gamepad connected: Pad\\x1b[2J\\x1b]0;owned\\x07 (instance " +
                       std::to_string(id) + ") [generic mapping]\n");
}

TEST_F(GamepadTest, StickConversion) {
  struct Case {
    int16_t x, y;
    int bx, by;
  };
  const Case cases[] = {{4915, 0, 128, 128},   {4916, 0, 153, 128},   {16384, 0, 212, 128},
                        {32767, 0, 255, 128},  {-32768, 0, 0, 128},   {23170, 23170, 247, 247},
                        {0, -16384, 128, 43}};
  for (const Case& c : cases) {
    float x = 9, y = 9;
    GamepadConvert::Stick(c.x, c.y, 0.15f, 1.33f, &x, &y);
    EXPECT_EQ(StickToByte(x), c.bx) << c.x << "," << c.y;
    EXPECT_EQ(StickToByte(y), c.by) << c.x << "," << c.y;
  }
  float x = 0, y = 0;
  GamepadConvert::Stick(1, 0, 0.0f, 1.0f, &x, &y);  // no dead zone: everything passes
  EXPECT_GT(x, 0.0f);
  GamepadConvert::Stick(4916, 0, 0.15f, 1.33f, &x, &y);
  EXPECT_NEAR(x, 0.1995f, 0.0001f);

  // And from a controller's axis.
  const int32_t id = Plug();
  auto pad = Make();
  Axis(id, 0, 16384);
  Feed(*pad);
  EXPECT_EQ(StickToByte(Polled(*pad).lx), 212);
}

TEST_F(GamepadTest, TriggersPressFrom8192AndAPullBetweenPollsCounts) {
  const int32_t id = Plug();
  auto pad = Make();
  Axis(id, 5, -16384);  // 8191 on the controller's scale
  Feed(*pad);
  EXPECT_EQ(SDL_GameControllerGetAxis(SDL_GameControllerFromInstanceID(id),
                                      SDL_CONTROLLER_AXIS_TRIGGERRIGHT),
            8191);
  EXPECT_EQ(Polled(*pad).buttons, 0u);
  Axis(id, 5, -16383);  // 8192
  Feed(*pad);
  EXPECT_EQ(Polled(*pad).buttons, 0x0200u);  // r2
  Axis(id, 5, -32768);
  Feed(*pad);
  EXPECT_EQ(Polled(*pad).buttons, 0u);
  // Pulled and released before the poll: pressed for one frame.
  Axis(id, 5, 32767);
  Feed(*pad);
  Axis(id, 5, -32768);
  Feed(*pad);
  EXPECT_EQ(Polled(*pad).buttons, 0x0200u);
  EXPECT_EQ(Polled(*pad).buttons, 0u);
  // So is a button pressed and released between polls.
  Button(id, SDL_CONTROLLER_BUTTON_B, true);
  Feed(*pad);
  Button(id, SDL_CONTROLLER_BUTTON_B, false);
  Feed(*pad);
  EXPECT_EQ(Polled(*pad).buttons, 0x2000u);
  EXPECT_EQ(Polled(*pad).buttons, 0u);
}

TEST_F(GamepadTest, TwoControllersAndTheSelection) {
  const int32_t a = Plug();
  const int32_t b = Plug();
  auto pad = Make();
  ASSERT_EQ(pad->open_count(), 2u);
  Button(a, SDL_CONTROLLER_BUTTON_A, true);
  Button(b, SDL_CONTROLLER_BUTTON_Y, true);
  Axis(a, 0, 9830);    // 0.3 before the scale
  Axis(b, 0, -19660);  // -0.6
  Feed(*pad);
  NormalizedInput in = Polled(*pad);
  EXPECT_EQ(in.buttons, 0x4000u | 0x1000u);
  EXPECT_LT(in.lx, -0.7f);  // the larger deflection
  pad->SetSelection(a);
  EXPECT_EQ(pad->preferred_guid(), pad->pads()[0].guid);
  in = Polled(*pad);
  EXPECT_EQ(in.buttons, 0x4000u);
  EXPECT_GT(in.lx, 0.0f);
  pad->SetSelection(GamepadBackend::kNone);
  EXPECT_FALSE(pad->IsActive());
  EXPECT_EQ(Polled(*pad).buttons, 0u);
  EXPECT_TRUE(pad->preferred_guid().empty());
  pad->SetSelection(a);
  Unplug(a);
  Feed(*pad);
  EXPECT_EQ(pad->selection(), GamepadBackend::kAny);
  EXPECT_EQ(Polled(*pad).buttons, 0x1000u);  // the other controller goes on
}

TEST_F(GamepadTest, APreferredControllerIsSelectedWhenItConnects) {
  auto pad = Make();
  const int32_t first = Plug();
  Feed(*pad);
  const std::string guid = pad->pads()[0].guid;
  Unplug(first);
  Feed(*pad);
  pad->SetPreferredGuid(guid);
  const int32_t again = Plug();
  EXPECT_EQ(Feed(*pad), "[quillrun] input: gamepad connected: Virtual Controller (instance " +
                            std::to_string(again) +
                            ")\n[quillrun] input: gamepad: preferred pad reconnected -> selected "
                            "(instance " +
                            std::to_string(again) + ")\n");
  EXPECT_EQ(pad->selection(), again);
}

TEST_F(GamepadTest, DeadZoneAndSensitivityAreClamped) {
  auto pad = Make(-1.0f, 3.0f);
  EXPECT_EQ(pad->deadzone(), 0.0f);
  EXPECT_EQ(pad->sensitivity(), 2.0f);
  pad->SetDeadzone(2.0f);
  pad->SetSensitivity(0.1f);
  EXPECT_EQ(pad->deadzone(), 0.9f);
  EXPECT_EQ(pad->sensitivity(), 0.5f);
  pad->SetDeadzone(NAN);
  pad->SetSensitivity(NAN);
  EXPECT_EQ(pad->deadzone(), 0.0f);
  EXPECT_EQ(pad->sensitivity(), 0.5f);
}

// The console pad's motors on SDL's: the large motor's 0-255 over the low-frequency range, the
// small motor full on the high-frequency one or off.
TEST_F(GamepadTest, ThePadsMotorsBecomeTheControllersRumble) {
  Motors motors;
  PlugRumbling(&motors);
  auto pad = Make();
  struct Case {
    const char* label;
    uint8_t small, large;
    uint16_t low, high;
  };
  const Case cases[] = {
      {"large 200 alone", 0, 200, 51400, 0},
      {"both", 1, 255, 65535, 65535},
      {"small alone", 1, 0, 0, 65535},
      {"any non-zero small is on", 7, 1, 257, 65535},
      {"stop", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    pad->Rumble(c.small, c.large);
    EXPECT_EQ(motors.low, c.low) << c.label;
    EXPECT_EQ(motors.high, c.high) << c.label;
  }
  EXPECT_EQ(motors.calls, 5);
}

TEST_F(GamepadTest, OnlyTheSelectedControllersRumble) {
  Motors a, b;
  const int32_t first = PlugRumbling(&a);
  PlugRumbling(&b);
  auto pad = Make();
  pad->Rumble(0, 100);
  EXPECT_EQ(a.low, 25700);
  EXPECT_EQ(b.low, 25700);
  pad->SetSelection(first);  // the other one stops at once
  EXPECT_EQ(a.low, 25700);
  EXPECT_EQ(b.low, 0);
  pad->Rumble(1, 50);
  EXPECT_EQ(a.low, 12850);
  EXPECT_EQ(a.high, 65535);
  EXPECT_EQ(b.low, 0);
  EXPECT_EQ(b.high, 0);
  pad->SetSelection(GamepadBackend::kNone);
  EXPECT_EQ(a.low, 0);
  EXPECT_EQ(a.high, 0);
  pad->SetSelection(GamepadBackend::kAny);  // both take up the motors still asked for
  EXPECT_EQ(a.low, 12850);
  EXPECT_EQ(b.low, 12850);
  pad->SetEnabled(false);
  EXPECT_EQ(a.low, 0);
  EXPECT_EQ(b.high, 0);
  pad->Rumble(0, 9);  // kept for later, sent to none
  EXPECT_EQ(a.low, 0);
  pad->SetEnabled(true);
  EXPECT_EQ(a.low, 2313);
  EXPECT_EQ(a.high, 0);
}

TEST_F(GamepadTest, AControllerPluggedDuringARumbleJoinsIt) {
  auto pad = Make();
  pad->Rumble(1, 128);  // no controller yet: nothing to tell
  Motors motors;
  PlugRumbling(&motors);
  Feed(*pad);
  EXPECT_EQ(motors.low, 32896);
  EXPECT_EQ(motors.high, 65535);
  pad->Rumble(0, 0);
  Motors later;
  PlugRumbling(&later);
  Feed(*pad);
  EXPECT_EQ(later.calls, 0);  // stopped motors are not sent to a new controller
}

// A controller without motors refuses the rumble; the source carries on.
TEST_F(GamepadTest, AControllerWithoutMotorsIsLeftAlone) {
  const int32_t id = Plug();
  auto pad = Make();
  pad->Rumble(1, 255);
  Button(id, SDL_CONTROLLER_BUTTON_A, true);
  Feed(*pad);
  EXPECT_EQ(Polled(*pad).buttons, 0x4000u);
}

}  // namespace
}  // namespace orvo::platform::sdl
