// The input bindings: the baked-in text, the grammar with its refusals, the key tables, the
// controller remap and the mapping of one frame's input to stick bytes.
#include "engine/platform/sdl/input_mapper.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "tests/fixtures/temp_dir.h"

namespace orvo::platform::sdl {
namespace {

// Parses `text` over bindings that are not the defaults; the message it printed.
struct Parsed {
  bool ok;
  std::string message;
  Bindings bindings;
};
// The mark in `mouse_decay` lets a caller tell a replaced `Bindings` from an untouched one. The
// source name "test" is what the parser prints in its messages, and reading the captured stderr
// also ends the capture.
Parsed Parse(const std::string& text) {
  Bindings b;
  b.mouse_decay = 99.0f;  // a mark: a refused text leaves it
  testing::internal::CaptureStderr();
  const bool ok = ParseIni(text, &b, "test");
  return {ok, testing::internal::GetCapturedStderr(), b};
}

TEST(InputBindings, TheBakedInTextParsesSilently) {
  testing::internal::CaptureStderr();
  InputMapper mapper;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const Bindings& b = mapper.bindings();
  // One of the 16 bindings is the mouse button checked below, so 15 are keys. The four movement
  // keys are held apart in `movement`.
  EXPECT_EQ(b.keys.size() + b.mouse.size(), 16u);
  ASSERT_EQ(b.mouse.size(), 1u);
  EXPECT_EQ(b.mouse[0], std::make_pair(2, 0x2000u));  // Mouse2 (right) presses circle
  EXPECT_EQ(b.movement[kLeftUp], SDL_SCANCODE_W);
  EXPECT_EQ(b.movement[kLeftDown], SDL_SCANCODE_S);
  EXPECT_EQ(b.movement[kLeftLeft], SDL_SCANCODE_A);
  EXPECT_EQ(b.movement[kLeftRight], SDL_SCANCODE_D);
  EXPECT_TRUE(b.mouse_right_stick);
  EXPECT_FLOAT_EQ(b.mouse_sensitivity, 0.35f);
  EXPECT_FLOAT_EQ(b.mouse_decay, 12.0f);
  EXPECT_TRUE(b.gamepad_enabled);
  EXPECT_FLOAT_EQ(b.deadzone, 0.15f);
  EXPECT_FLOAT_EQ(b.sensitivity, 1.33f);
  EXPECT_EQ(b.remap, PadButtonMap());
  EXPECT_EQ(mapper.LogicalForScancode(SDL_SCANCODE_SPACE), 0x4000u);
  EXPECT_EQ(mapper.LogicalForScancode(SDL_SCANCODE_LSHIFT), 0x8000u);
  EXPECT_EQ(mapper.LogicalForScancode(SDL_SCANCODE_UP), 0x0010u);
  // An unbound key gives an empty mask, not an error. Q has to stay out of the baked-in text,
  // because a later test binds it from a file and expects the answer to change.
  EXPECT_EQ(mapper.LogicalForScancode(SDL_SCANCODE_Q), 0u);
}

TEST(InputBindings, Grammar) {
  struct Case {
    const char* label;
    std::string text;
    bool ok;
    int line;  // the malformed line's number
  };
  const Case cases[] = {
      {"upper-case header", "[STICKS]\nmouse = left\n", true, 0},
      {"header with blanks", "[ sticks ]\nmouse = right\n", true, 0},
      {"header without its bracket", "[sticks\n", false, 1},
      {"unknown header", "[mouse]\n", false, 1},
      {"key before any header", "; c\n\nmouse = left\n", false, 3},
      {"no equals sign", "[sticks]\nmouse\n", false, 2},
      {"empty key", "[sticks]\n = left\n", false, 2},
      {"value emptied by a comment", "[buttons]\nl1 = #\n", false, 2},
      {"key 1 then a comment", "[buttons]\nl1 = 1 # the one key\n", true, 0},
      {"no such mouse or key", "[sticks]\nmouse = right\n[buttons]\ncross = Mouse4\n", false, 4},
      {"mouse = up", "[sticks]\nmouse = up\n", false, 2},
      {"sensitivity with text after it", "[sticks]\nmouse_sensitivity = 0.5x\n", false, 2},
      {"a decay that is no number", "[sticks]\nmouse_decay = nan\n", false, 2},
      {"unknown movement key", "[sticks]\nkey_left_up = NoSuchKey\n", false, 2},
      {"alias", "[sticks]\nkey_left_up = RSHIFT\n", true, 0},
      {"deadzone 1", "[gamepad]\ndeadzone = 1\n", false, 2},
      {"deadzone 0.999", "[gamepad]\ndeadzone = 0.999\n", true, 0},
      {"deadzone below 0", "[gamepad]\ndeadzone = -0.1\n", false, 2},
      {"sensitivity 0.01", "[gamepad]\nsensitivity = 0.01\n", true, 0},
      {"sensitivity 2", "[gamepad]\nsensitivity = 2\n", true, 0},
      {"sensitivity 2.01", "[gamepad]\nsensitivity = 2.01\n", false, 2},
      {"enabled = true", "[gamepad]\nenabled = true\n", false, 2},
      {"enabled = 0", "[gamepad]\nenabled = 0\n", true, 0},
      {"unknown gamepad key", "[gamepad]\nrumble = 1\n", false, 2},
      {"unknown pad button", "[pad]\nl4 = a\n", false, 2},
      {"unknown control", "[pad]\nl2 = trigger\n", false, 2},
      {"unknown button name", "[buttons]\njump = Space\n", false, 2},
      {"CR line ends", "[pad]\r\nl2 = a\r\n", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Parsed p = Parse(c.text);
    EXPECT_EQ(p.ok, c.ok) << p.message;
    if (c.ok) {
      EXPECT_EQ(p.message, "");
      // None of the accepted texts sets `mouse_decay`, so 12 can only come from the defaults.
      EXPECT_FLOAT_EQ(p.bindings.mouse_decay, 12.0f);  // a fresh Bindings replaced it
    } else {
      // `rfind` with position 0 matches at the start of the string or not at all, so this is a
      // prefix test. The quoted line that follows differs from case to case and is left out.
      EXPECT_EQ(p.message.rfind("input: test: malformed line " + std::to_string(c.line) + " ('", 0),
                0u)
          << p.message;
      EXPECT_FLOAT_EQ(p.bindings.mouse_decay, 99.0f);
    }
  }
  // The quoted text is what remains after the comment and the blanks before it are cut off.
  EXPECT_EQ(Parse("[sticks]\nmouse = up ; the stick\n").message,
            "input: test: malformed line 2 ('mouse = up') -- bindings unchanged\n");
  // Values ignore case as well: "Left" is accepted and turns the right stick off for the mouse.
  EXPECT_FALSE(Parse("[sticks]\nmouse = Left\n").bindings.mouse_right_stick);
  // A control byte in the text is printed as an escape, so the ESC byte shows as the four
  // characters \x1b and a config file cannot send terminal commands through the message.
  EXPECT_EQ(Parse("[sticks]\nmouse = \x1b[2Jup\n").message,
            "input: test: malformed line 2 ('mouse = \\x1b[2Jup') -- bindings unchanged\n");
}

TEST(InputBindings, AFailedLoadKeepsTheBindingsInForce) {
  InputMapper mapper;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(mapper.LoadConfigText("[sticks]\nmouse = right\ncross = Mouse4\n", "mine.ini"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "input: mine.ini: malformed line 3 ('cross = Mouse4') -- bindings unchanged\n");
  EXPECT_EQ(mapper.LogicalForScancode(SDL_SCANCODE_SPACE), 0x4000u);

  // A text of only [pad] rows: no key, mouse or movement binding, the other rows' defaults.
  ASSERT_TRUE(mapper.LoadConfigText("[pad]\nl2 = a\nr2 = none\n", "pad.ini"));
  // A successful load starts from a fresh `Bindings`, neither from the ones in force nor from the
  // baked-in text. That is why the keys are gone here although Space was bound a moment ago.
  const Bindings& b = mapper.bindings();
  EXPECT_TRUE(b.keys.empty());
  EXPECT_TRUE(b.mouse.empty());
  EXPECT_EQ(b.movement, (std::array<int32_t, 4>{}));
  // The index into `controls` is the bit number of the logical button: 8 is l2 (0x0100), 9 is r2
  // (0x0200) and 14 is cross (0x4000). A `PadControl` holds a button and an axis, with -1 for the
  // one not used and both -1 for none.
  EXPECT_EQ(b.remap.controls[8], (PadControl{SDL_CONTROLLER_BUTTON_A, -1}));
  EXPECT_EQ(b.remap.controls[9], (PadControl{-1, -1}));
  EXPECT_EQ(b.remap.controls[14], PadButtonMap().controls[14]);
  uint8_t buttons[21] = {};
  buttons[SDL_CONTROLLER_BUTTON_A] = 1;
  // A now drives two bits, since l2 was moved onto it and cross kept its default. The right
  // trigger is fully pulled at 32767 and still adds nothing.
  EXPECT_EQ(b.remap.Pressed(buttons, 21, 0, 32767), 0x0100 | 0x4000);  // l2 and cross; r2 none

  qr::fixtures::TempDir dir;
  std::ofstream(dir / "b.ini") << "[buttons]\nsquare = Q\n";
  ASSERT_TRUE(mapper.LoadConfig(dir / "b.ini"));
  EXPECT_EQ(mapper.LogicalForScancode(SDL_SCANCODE_Q), 0x8000u);
  testing::internal::CaptureStderr();
  // A file that is not there is refused without a message, unlike a malformed one.
  EXPECT_FALSE(mapper.LoadConfig(dir / "absent.ini"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(InputBindings, TriggersPressFrom8192) {
  const PadButtonMap map;
  uint8_t none[21] = {};
  // The last two arguments are the left and the right trigger. The threshold is inclusive: 8191 is
  // released, 8192 is pressed.
  EXPECT_EQ(map.Pressed(none, 21, 8191, 8191), 0);
  EXPECT_EQ(map.Pressed(none, 21, 8192, 0), 0x0100);  // l2
  EXPECT_EQ(map.Pressed(none, 21, 0, 8192), 0x0200);  // r2
  uint8_t back[21] = {};
  back[SDL_CONTROLLER_BUTTON_BACK] = 1;
  EXPECT_EQ(map.Pressed(back, 21, 0, 0), 0x0001);
  EXPECT_EQ(map.Pressed(back, 3, 0, 0), 0);  // back is button 4, past a 3-byte state
}

TEST(InputBindings, ControlNames) {
  // The odd starting value shows that an unknown name leaves the output alone.
  PadControl c{7, -1};
  EXPECT_FALSE(PadButtonMap::ControlFromName("wheel", &c));
  EXPECT_EQ(c, (PadControl{7, -1}));
  ASSERT_TRUE(PadButtonMap::ControlFromName("LeftShoulder", &c));
  EXPECT_EQ(c.button, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  // Names are read in any case and written in lower case, so what is written can be read again. A
  // button number outside the table, such as 99, is named like no control at all.
  EXPECT_EQ(PadButtonMap::ControlName(c), "leftshoulder");
  EXPECT_EQ(PadButtonMap::ControlName({-1, kRightTriggerAxis}), "righttrigger");
  EXPECT_EQ(PadButtonMap::ControlName({-1, -1}), "none");
  EXPECT_EQ(PadButtonMap::ControlName({99, -1}), "none");
  // The number in a mouse name is not the index: MOUSE3 gives 1, while the baked-in Mouse2 is
  // stored as 2. -1 stands for a name that is not known.
  EXPECT_EQ(ParseMouseName("MOUSE3"), 1);
  EXPECT_EQ(ParseMouseName("mouse4"), -1);
  EXPECT_EQ(ScancodeFromName("lctrl"), SDL_SCANCODE_LCTRL);
  EXPECT_EQ(ScancodeFromName("space"), SDL_SCANCODE_SPACE);
  EXPECT_EQ(ScancodeFromName(""), 0);
}

TEST(InputBindings, StickBytes) {
  // The wanted bytes fit (v + 1) * 127.5, rounded: 0.5 gives 191.25 and so 191, -0.5 gives 63.75
  // and so 64. Values past either end are clamped, and NaN gives the centre.
  const std::pair<float, int> cases[] = {{-1.0f, 0},   {0.0f, 128},   {1.0f, 255}, {0.5f, 191},
                                         {-0.5f, 64},  {2.0f, 255},   {-3.0f, 0},  {NAN, 128}};
  for (const auto& [v, want] : cases) EXPECT_EQ(StickToByte(v), want) << v;
}

TEST(InputBindings, KeysOnTheLeftStick) {
  InputMapper mapper;
  uint8_t keys[512] = {};
  // 5 is outside the stick's range, so the checks below show that both outputs are written even
  // when no key of that axis is held.
  float x = 5, y = 5;
  keys[SDL_SCANCODE_W] = 1;
  mapper.KeyStickFromKeys(keys, 512, &x, &y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, -1.0f);
  keys[SDL_SCANCODE_S] = 1;
  mapper.KeyStickFromKeys(keys, 512, &x, &y);
  // W and S together cancel out; neither key has priority.
  EXPECT_EQ(y, 0.0f);
  NormalizedInput in;
  in.ly = y;
  EXPECT_EQ(mapper.Map(in, 0).ly, 0x80);
  in.ly = -1;
  EXPECT_EQ(mapper.Map(in, 0).ly, 0);
  // A scancode at or past the state's length does not count.
  EXPECT_EQ(mapper.ButtonsFromKeys(keys, SDL_SCANCODE_W), 0u);
  keys[SDL_SCANCODE_SPACE] = 1;
  EXPECT_EQ(mapper.ButtonsFromKeys(keys, 512), 0x4000u);
  EXPECT_EQ(mapper.ButtonsFromKeys(nullptr, 512), 0u);
}

TEST(InputBindings, MouseMotionMovesTheRightStickAndDecays) {
  InputMapper a;
  NormalizedInput in;
  in.dx = 100;
  // A zero time step leaves the offset undecayed: 100 pixels at sensitivity 0.35 give 0.35, and
  // 1.35 * 127.5 rounds to 172.
  EXPECT_EQ(a.Map(in, 0).rx, 172);  // 0.35 of the stick
  InputMapper b;
  const PadReading first = b.Map(in, 1.0f / 60);
  // The same motion has decayed for one frame before it is read: 0.35 * exp(-12 / 60) is about
  // 0.287, which gives 164. A straight cut by 12 / 60 would leave 0.28 and give 163.
  EXPECT_EQ(first.rx, 164);
  EXPECT_EQ(first.ry, 0x80);
  NormalizedInput still;
  uint8_t last = first.rx;
  int frames = 0;
  // From 0.35 the offset falls below 1/255 after about 23 frames. The cap of 1000 only ends the
  // loop should the offset never reach zero.
  while (b.offset_x() != 0 && frames < 1000) {
    const uint8_t rx = b.Map(still, 1.0f / 60).rx;
    EXPECT_LE(rx, last);
    last = rx;
    ++frames;
  }
  EXPECT_EQ(b.offset_x(), 0.0f);  // snapped once below 1/255
  EXPECT_LT(frames, 100);
  EXPECT_EQ(b.Map(still, 1.0f / 60).rx, 0x80);
  // The right mouse button presses circle.
  NormalizedInput click;
  click.mouse[2] = 1;
  EXPECT_EQ(b.Map(click, 0).buttons, 0x2000);
}

}  // namespace
}  // namespace orvo::platform::sdl
