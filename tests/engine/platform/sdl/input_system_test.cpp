// The input system: events through SDL's queue, the source tracking and its report, the merge of
// the keyboard and the controllers, focus, UI capture, injected keys and the device file.
#include "engine/platform/sdl/input_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/fixtures/temp_dir.h"
#include "tests/engine/platform/sdl/sdl_fixture.h"

namespace orvo::platform::sdl {
namespace {

using qr::inputtest::SdlInputTest;

// A bare event. Pushing it does not change SDL's own keyboard state, so a key sent this way is
// seen as a press but never as held.
SDL_Event KeyDown(SDL_Scancode scancode, bool repeat = false) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = scancode;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

SDL_Event Window(SDL_WindowEventID id) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = uint8_t(id);
  return e;
}

SDL_Event ControllerAxis(int32_t instance, int16_t value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = instance;
  e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
  e.caxis.value = value;
  return e;
}

// The base class starts SDL in `SetUp` and stops it in `TearDown`. `system_` is a member, so it is
// constructed before the one and destroyed after the other.
class InputSystemTest : public SdlInputTest {
 protected:
  // Called by each test and not from `SetUp`, so that a test can look at the system before `Init`
  // or start it without the keyboard.
  void Start(bool kbm = true) {
    InputSettings settings;
    settings.kbm = kbm;
    testing::internal::CaptureStderr();
    system_.Init(settings);
    init_lines_ = testing::internal::GetCapturedStderr();
  }
  // Polling the queue also pumps SDL, which turns a change to a virtual device into events. Call
  // it after `Plug`, `Unplug`, `Axis` or `Button`, or the next `Frame` does not know of the
  // change. What the handlers print is thrown away.
  void Feed() {
    testing::internal::CaptureStderr();
    Drain([&](const SDL_Event& e) { system_.HandleEvent(e); });
    testing::internal::GetCapturedStderr();
  }
  void Send(const SDL_Event& e) {
    Push(e);
    Feed();
  }
  InputSystem system_;
  std::string init_lines_;
};

TEST_F(InputSystemTest, BeforeInitEverythingIsNeutral) {
  EXPECT_EQ(system_.Frame(1.0f / 60), PadReading{});
  EXPECT_FALSE(system_.Connected());
  // The report says kbm=on from the settings alone, while `Connected` stays false until `Init` has
  // run.
  EXPECT_EQ(system_.Sources(),
            "kbm=on,gamepad=absent,active=none,switches=0,hotplug_added=0,hotplug_removed=0");
  Start();
  EXPECT_EQ(init_lines_,
            "[quillrun] input: gamepad: none detected at startup (hotplug supported)\n"
            "[quillrun] input: backends kbm + gamepad(idle)\n");
  EXPECT_TRUE(system_.Connected());
  EXPECT_EQ(system_.Frame(1.0f / 60), PadReading{});  // no key held
  system_.Shutdown();
  EXPECT_EQ(system_.Frame(1.0f / 60), PadReading{});
  // `Shutdown` gives up the keyboard backend, so a pointer taken from `kbm()` must not be kept
  // across it.
  EXPECT_EQ(system_.kbm(), nullptr);
}

TEST_F(InputSystemTest, TheSourceReportAfterOnePlugAndOneUnplug) {
  Start();
  const int32_t id = Plug();
  Feed();
  EXPECT_TRUE(system_.Sources().find("gamepad=connected") != std::string::npos);
  Button(id, SDL_CONTROLLER_BUTTON_A, true);
  Feed();
  EXPECT_EQ(system_.source(), InputSystem::Source::kGamepad);  // from none: not a switch
  EXPECT_EQ(system_.Frame(1.0f / 60).buttons, 0x4000);
  // Pulling out the active controller hands the source to the keyboard without any key press. That
  // is the one switch in the report, as the step from none to gamepad was not counted.
  Unplug(id);
  Feed();
  EXPECT_EQ(system_.Sources(),
            "kbm=on,gamepad=absent,active=kbm,switches=1,hotplug_added=1,hotplug_removed=1");
}

TEST_F(InputSystemTest, OnlyAnAxisPast8192SwitchesToTheController) {
  Start();
  Send(KeyDown(SDL_SCANCODE_SPACE));
  EXPECT_EQ(system_.source(), InputSystem::Source::kKbm);
  // No controller is plugged in: the source follows the event alone. The bound is exclusive here,
  // 8192 stays and 8193 switches, whereas a trigger already counts as pressed at 8192.
  Send(ControllerAxis(0, 8192));
  Send(ControllerAxis(0, -8192));
  EXPECT_EQ(system_.source(), InputSystem::Source::kKbm);
  Send(ControllerAxis(0, 8193));
  EXPECT_EQ(system_.source(), InputSystem::Source::kGamepad);
  Send(KeyDown(SDL_SCANCODE_SPACE, true));  // a repeat is no key press
  EXPECT_EQ(system_.source(), InputSystem::Source::kGamepad);
  Send(KeyDown(SDL_SCANCODE_SPACE));
  Send(ControllerAxis(0, -8193));
  // The path is none, keyboard, gamepad, keyboard, gamepad. The first step is free and the other
  // three count.
  EXPECT_EQ(system_.switches(), 3u);
  // Noting the source that is already active changes nothing.
  system_.NoteSource(InputSystem::Source::kGamepad);
  EXPECT_EQ(system_.switches(), 3u);
}

TEST_F(InputSystemTest, AKeyPressedBetweenTwoFramesCountsOnce) {
  Start();
  Send(KeyDown(SDL_SCANCODE_SPACE));
  EXPECT_EQ(system_.Frame(1.0f / 60).buttons, 0x4000);
  // The press was remembered for one `Frame` and used up by it. SDL's key state never showed Space
  // as held, so nothing is left.
  EXPECT_EQ(system_.Frame(1.0f / 60).buttons, 0);
  // Focus loss drops what was pending, and nothing counts until focus returns.
  Send(KeyDown(SDL_SCANCODE_E));
  Send(Window(SDL_WINDOWEVENT_FOCUS_LOST));
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  EXPECT_EQ(system_.Frame(1.0f / 60).buttons, 0);
  // A key event and an injected key both arrive without focus. The neutral frame after focus
  // returns shows that they were dropped and not kept for later.
  Send(KeyDown(SDL_SCANCODE_E));
  system_.kbm()->InjectKey(SDL_SCANCODE_SPACE);
  EXPECT_EQ(system_.Frame(1.0f / 60), PadReading{});
  Send(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
  EXPECT_EQ(system_.Frame(1.0f / 60), PadReading{});
  Send(KeyDown(SDL_SCANCODE_E));
  EXPECT_EQ(system_.Frame(1.0f / 60).buttons, 0x1000);  // triangle
}

TEST_F(InputSystemTest, InjectedKeysHoldForOneFrame) {
  Start();
  KeyboardMouseBackend* kbm = system_.kbm();
  kbm->InjectKey(SDL_SCANCODE_SPACE);
  kbm->InjectKey(SDL_SCANCODE_A);  // the left stick's left key
  PadReading r = system_.Frame(1.0f / 60);
  EXPECT_EQ(r.buttons, 0x4000);
  // The movement key gives -1.0 on the axis, which is byte 0.
  EXPECT_EQ(r.lx, 0);
  EXPECT_EQ(system_.Frame(1.0f / 60), PadReading{});
  // Injection takes scancodes 1 to 511, the indexes of a 512-byte key state without the unknown
  // scancode 0. Anything else is ignored.
  kbm->InjectKey(0);
  kbm->InjectKey(512);
  kbm->InjectKey(-1);
  EXPECT_EQ(system_.Frame(1.0f / 60), PadReading{});
  kbm->InjectKey(511);
  EXPECT_EQ(system_.Frame(1.0f / 60), PadReading{});  // held, but bound to nothing
}

TEST_F(InputSystemTest, TheKeyboardAndAControllerMerge) {
  Start();
  const int32_t id = Plug();
  Feed();
  // -14782 / 32767 is -0.451, past the 0.15 deadzone, and times 1.33 gives -0.6, about byte 51.
  Axis(id, SDL_CONTROLLER_AXIS_LEFTX, -14782);  // -0.6 after the 1.33 scale
  Feed();
  PadReading r = system_.Frame(1.0f / 60);
  EXPECT_EQ(r.lx, StickToByte(-14782 / 32767.0f * 1.33f));
  system_.kbm()->InjectKey(SDL_SCANCODE_A);  // -1.0 wins
  r = system_.Frame(1.0f / 60);
  EXPECT_EQ(r.lx, 0);
  Axis(id, SDL_CONTROLLER_AXIS_LEFTX, 12318);  // +0.5
  Feed();
  // The injected key lasted one frame, so the controller is alone on the axis again, at about byte
  // 191.
  EXPECT_EQ(system_.Frame(1.0f / 60).lx, StickToByte(12318 / 32767.0f * 1.33f));
}

TEST_F(InputSystemTest, WithoutTheKeyboardKeysLeaveThePadNeutral) {
  Start(false);
  EXPECT_FALSE(system_.Connected());
  Send(KeyDown(SDL_SCANCODE_SPACE));
  EXPECT_EQ(system_.source(), InputSystem::Source::kNone);
  system_.kbm()->InjectKey(SDL_SCANCODE_SPACE);
  // `Frame` empties the injected keys even while the keyboard is off. Without that, Space would
  // turn up in the first frame after it is enabled.
  EXPECT_EQ(system_.Frame(1.0f / 60), PadReading{});
  system_.SetKbmEnabled(true);
  EXPECT_EQ(system_.Frame(1.0f / 60), PadReading{});  // the injected key was drained
  EXPECT_TRUE(system_.Connected());
  const int32_t id = Plug();
  Feed();
  system_.SetKbmEnabled(false);
  EXPECT_TRUE(system_.Connected());  // the controller
  Unplug(id);
  Feed();
  EXPECT_FALSE(system_.Connected());
}

TEST_F(InputSystemTest, UiCaptureGivesTheNeutralStateAndDropsPendingInput) {
  Start();
  Send(KeyDown(SDL_SCANCODE_SPACE));
  system_.SetUiCapture(true);
  // Space was pending before the capture and E arrives during it, so both ways of leaving
  // something behind are covered.
  Send(KeyDown(SDL_SCANCODE_E));
  EXPECT_EQ(system_.Frame(1.0f / 60), PadReading{});
  system_.SetUiCapture(false);
  EXPECT_EQ(system_.Frame(1.0f / 60), PadReading{});  // nothing replayed
}

TEST_F(InputSystemTest, DeviceConfiguration) {
  Start();
  qr::fixtures::TempDir dir;
  const std::string path = dir / "devices.cfg";
  // This file is read leniently, unlike the bindings: bad values and unknown lines do not fail the
  // load. "5abc" reads as 5 and is clamped to 0.9, "x" reads as 0 and is raised to 0.5, and a
  // guid: with nothing after it selects any controller.
  std::ofstream(path) << "# not a comment = here\n"
                         "pad = guid:\n"
                         "kbm = off ; only 0 disables\n"
                         "deadzone = 5abc\n"
                         "sensitivity = x\n"
                         "unknown = 1\n"
                         "no equals sign\n";
  testing::internal::CaptureStderr();
  ASSERT_TRUE(system_.LoadDeviceConfig(path));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] input: device config loaded from " + path + "\n");
  EXPECT_EQ(system_.gamepad()->preferred_guid(), "");
  EXPECT_EQ(system_.gamepad()->selection(), GamepadBackend::kAny);
  EXPECT_TRUE(system_.Connected());  // keyboard on
  EXPECT_EQ(system_.gamepad()->deadzone(), 0.9f);
  EXPECT_EQ(system_.gamepad()->sensitivity(), 0.5f);  // no number reads as 0

  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded.
  std::ofstream(path) << "pad = none\nkbm = 0\ndeadzone = 0.15\nsensitivity = 1.33\n";
  testing::internal::CaptureStderr();
  ASSERT_TRUE(system_.LoadDeviceConfig(path));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(system_.gamepad()->selection(), GamepadBackend::kNone);
  EXPECT_FALSE(system_.Connected());

  const std::string saved = dir / "saved.cfg";
  ASSERT_TRUE(system_.SaveDeviceConfig(saved));
  std::ifstream in(saved);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The values loaded above come back with the same digits, so a saved file loads to the same
  // settings.
  EXPECT_EQ(text,
            "; input device selection\n; pad = auto | none | guid:<SDL joystick GUID>\n"
            "pad = none\nkbm = 0\ndeadzone = 0.15\nsensitivity = 1.33\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(system_.LoadDeviceConfig(dir / "absent.cfg"));
  EXPECT_FALSE(system_.SaveDeviceConfig(dir / "no/such/folder.cfg"));
  // The capture spans both calls: the missing file was silent and only the failed save printed.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] input: failed to write " + dir / "no/such/folder.cfg" + "\n");
}

}  // namespace
}  // namespace orvo::platform::sdl
