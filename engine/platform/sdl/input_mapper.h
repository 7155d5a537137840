#pragma once
// orvo::platform::sdl::InputMapper: the input bindings (which keys and mouse buttons press which
// pad buttons, the four movement keys, how the mouse moves a stick, the gamepad's dead zone and
// sensitivity, and each pad button's game-controller control), parsed from a bindings text, and
// the mapping of one frame's merged input to pad 0's buttons and stick bytes.
//
// A bindings text is outside input once a file road feeds it: a text replaces the bindings only
// when every line of it parses; the first malformed line is named and nothing changes. This
// program only ever parses the baked-in text (kDefaultBindings).
//
// Pad buttons are bits of a 16-bit mask in the pad button layout of title::Input.
//
// Game thread only; no lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvo::platform::sdl {

// One source's input for one frame, or the merge of the sources.
struct NormalizedInput {
  float lx = 0, ly = 0, rx = 0, ry = 0;  // -1..1; x grows rightward, y downward
  uint32_t buttons = 0;                  // pad button mask (bits 0..15)
  float dx = 0, dy = 0;                  // relative mouse motion in pixels since the last poll
  uint8_t mouse[3] = {};                 // left, middle, right; 1 = pressed
};

// Pad 0's state as the input system hands it on: 0 = full left or up, 0x80 centre, 0xFF full
// right or down. Packed: bits 0-15 buttons, 16-23 lx, 24-31 ly, 32-39 rx, 40-47 ry.
struct PadReading {
  uint16_t buttons = 0;
  uint8_t lx = 0x80, ly = 0x80, rx = 0x80, ry = 0x80;
  uint64_t Packed() const {
    return uint64_t(buttons) | uint64_t(lx) << 16 | uint64_t(ly) << 24 | uint64_t(rx) << 32 |
           uint64_t(ry) << 40;
  }
  bool operator==(const PadReading&) const = default;
};

// One game-controller control: an SDL controller button 0..20, or axis 4 (left trigger) or 5
// (right trigger); both -1 is none.
struct PadControl {
  int32_t button = -1;
  int32_t axis = -1;
  bool operator==(const PadControl&) const = default;
};

inline constexpr int32_t kLeftTriggerAxis = 4;
inline constexpr int32_t kRightTriggerAxis = 5;
inline constexpr int32_t kTriggerPress = 8192;  // a trigger presses from here (0..32767)

// Each pad button's control, by bit. The default is SDL's standard layout read as the pad.
class PadButtonMap {
 public:
  PadButtonMap();
  // The pad buttons pressed by a controller's button bytes and trigger values.
  uint16_t Pressed(const uint8_t* buttons, size_t length, int32_t left_trigger,
                   int32_t right_trigger) const;
  // "none", "lefttrigger", "righttrigger" or an SDL controller button name, any case; false
  // (control untouched) for anything else.
  static bool ControlFromName(std::string_view name, PadControl* control);
  static std::string ControlName(PadControl control);
  bool operator==(const PadButtonMap&) const = default;

  std::array<PadControl, 16> controls;
};

struct Bindings {
  std::vector<std::pair<int32_t, uint32_t>> keys;   // (SDL scancode, pad button mask), text order
  std::vector<std::pair<int32_t, uint32_t>> mouse;  // (0 left, 1 middle, 2 right; mask)
  std::array<int32_t, 4> movement{};                // left stick up, down, left, right; 0 none
  bool mouse_right_stick = true;  // false: the mouse drives the left stick
  float mouse_sensitivity = 0.35f;  // stick units per 100 px
  float mouse_decay = 12.0f;        // per second, exponential
  bool gamepad_enabled = true;
  float deadzone = 0.15f;
  float sensitivity = 1.33f;
  PadButtonMap remap;
};

enum MovementKey { kLeftUp = 0, kLeftDown = 1, kLeftLeft = 2, kLeftRight = 3 };

extern const char kDefaultBindings[];

class InputMapper {
 public:
  // The defaults, then the baked-in text ("input: baked-in default bindings failed to parse;
  // input is inert" when it does not, and the defaults stay).
  InputMapper();

  // The text of a bindings file; false without a message when it cannot be read.
  bool LoadConfig(const std::string& path);
  // Replaces every binding when the whole text parses (the mouse offset stays); else nothing
  // changes and the malformed line is printed with `source`.
  bool LoadConfigText(std::string_view text, const std::string& source);

  // One frame: buttons from the input and the mouse bindings, the mouse offset moved and decayed,
  // the four sticks as bytes.
  PadReading Map(const NormalizedInput& in, float dt);
  uint32_t ButtonsFromKeys(const uint8_t* keys, int n) const;
  void KeyStickFromKeys(const uint8_t* keys, int n, float* x, float* y) const;
  uint32_t LogicalForScancode(int32_t scancode) const;
  void ResetMouseAccum() { offset_x_ = offset_y_ = 0; }
  void SetMouseSensitivity(float v) { bindings_.mouse_sensitivity = v; }

  const Bindings& bindings() const { return bindings_; }
  float offset_x() const { return offset_x_; }
  float offset_y() const { return offset_y_; }

 private:
  Bindings bindings_;
  float offset_x_ = 0, offset_y_ = 0;
};

// Parses a bindings text into a fresh Bindings; on success it replaces `target`, on the first
// malformed line it prints "input: <source>: malformed line N ('<line>') -- bindings unchanged".
bool ParseIni(std::string_view text, Bindings* target, const std::string& source);

// clamp(-1..1), then v x 127.5 + 127.5 rounded half away from zero; NaN is the centre.
uint8_t StickToByte(float v);
// An SDL key name, or one of the aliases lshift rshift lctrl rctrl lalt ralt; 0 for none.
int32_t ScancodeFromName(std::string_view name);
// mouse1 left 0, mouse3 middle 1, mouse2 right 2 (any case); -1 for anything else.
int ParseMouseName(std::string_view name);
// A pad button's name (any case) to its mask.
bool ButtonBitFromName(std::string_view name, uint32_t* mask);

}  // namespace orvo::platform::sdl
