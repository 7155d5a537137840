/*
 * Parses the bindings text and maps one frame of merged input to pad 0's reading. ParseIni cuts
 * the text into lines, ApplyLine follows the current section and hands each key and value to that
 * section's function, and the result replaces the live bindings once the last line has passed. Map
 * applies the mouse bindings and a mouse offset it carries from frame to frame, but reads no
 * keyboard: ButtonsFromKeys and KeyStickFromKeys supply that part, which has to be in the input
 * before Map is called. PadButtonMap does the matching work for a controller's buttons and
 * triggers.
 */
#include "engine/platform/sdl/input_mapper.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/base/escape.h"
#include "engine/base/notice.h"
#include "engine/config/text_util.h"

namespace orvo::platform::sdl {
namespace {

namespace text = orvo::config_text;

// The pad buttons' names in the bindings text, by bit.
constexpr const char* kButtonNames[16] = {"select", "l3", "r3", "start", "up", "right",
                                          "down", "left", "l2", "r2", "l1", "r1",
                                          "triangle", "circle", "cross", "square"};

// Key names of the bindings text that SDL spells otherwise.
constexpr const char* kAliases[][2] = {{"lshift", "Left Shift"}, {"rshift", "Right Shift"},
                                       {"lctrl", "Left Ctrl"},   {"rctrl", "Right Ctrl"},
                                       {"lalt", "Left Alt"},     {"ralt", "Right Alt"}};

// A finite float that takes up the whole value.
bool WholeNumber(std::string_view value, float* out) {
  // strtof needs a terminated string, which a view into the text does not give.
  const std::string copy(value);
  char* end = nullptr;
  const float v = std::strtof(copy.c_str(), &end);
  // "0.5x" fails because the parse stops at the x, and "inf" or "nan" because they are not finite.
  // The output is untouched on failure.
  if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool StickLine(const std::string& key, std::string_view value, Bindings* b) {
  static constexpr const char* kMovement[4] = {"key_left_up", "key_left_down", "key_left_left",
                                               "key_left_right"};
  if (key == "mouse") {
    const std::string v = text::Lower(value);
    if (v != "right" && v != "left") return false;
    b->mouse_right_stick = v == "right";
    return true;
  }
  if (key == "mouse_sensitivity") return WholeNumber(value, &b->mouse_sensitivity);
  if (key == "mouse_decay") return WholeNumber(value, &b->mouse_decay);
  // The names stand in MovementKey order, so the index found is the slot KeyStickFromKeys reads.
  for (int i = 0; i < 4; ++i) {
    if (key != kMovement[i]) continue;
    const int32_t scancode = ScancodeFromName(value);
    if (scancode == 0) return false;
    b->movement[i] = scancode;
    return true;
  }
  return false;
}

// The pad button is on the left and the key or mouse button on the right. Entries are appended, so
// several lines for one pad button add up, and one key may press several pad buttons. "cross =
// mouse1" stores (0, 0x4000), as cross is bit 14.
bool ButtonLine(const std::string& key, std::string_view value, Bindings* b) {
  uint32_t mask = 0;
  if (!ButtonBitFromName(key, &mask)) return false;
  const int mouse = ParseMouseName(value);
  if (mouse >= 0) {
    b->mouse.emplace_back(mouse, mask);
    return true;
  }
  const int32_t scancode = ScancodeFromName(value);
  if (scancode == 0) return false;
  b->keys.emplace_back(scancode, mask);
  return true;
}

bool GamepadLine(const std::string& key, std::string_view value, Bindings* b) {
  float v = 0;
  if (key == "enabled") {
    if (value != "1" && value != "0") return false;
    b->gamepad_enabled = value == "1";
    return true;
  }
  if (key == "deadzone") {
    // The comparison is written as a negated range. Values from 0.9 up to 1 pass here, but
    // GamepadBackend::SetDeadzone limits them to 0.9.
    if (!WholeNumber(value, &v) || !(v >= 0.0f && v < 1.0f)) return false;
    b->deadzone = v;
    return true;
  }
  if (key == "sensitivity") {
    if (!WholeNumber(value, &v) || !(v >= 0.01f && v <= 2.0f)) return false;
    b->sensitivity = v;
    return true;
  }
  return false;
}

bool PadLine(const std::string& key, std::string_view value, Bindings* b) {
  uint32_t mask = 0;
  PadControl control;
  if (!ButtonBitFromName(key, &mask) || !PadButtonMap::ControlFromName(value, &control)) {
    return false;
  }
  // The mask has exactly one bit set, so counting trailing zeros gives its index: l2 is 256, hence
  // slot 8. A later line for the same pad button replaces the earlier one, unlike in ButtonLine.
  b->remap.controls[size_t(__builtin_ctz(mask))] = control;
  return true;
}

// kNone holds until the first header; a setting placed before one is malformed.
enum class Section { kNone, kSticks, kButtons, kGamepad, kPad };

// One trimmed, comment-free line applied to the bindings; false when it is malformed.
bool ApplyLine(std::string_view line, Section* section, Bindings* b) {
  // The line must not be empty, as front() and back() need a character; ParseIni skips empty lines
  // first.
  if (line.front() == '[') {
    if (line.back() != ']' || line.size() < 2) return false;
    const std::string name = text::Lower(text::Trim(line.substr(1, line.size() - 2)));
    if (name == "sticks") *section = Section::kSticks;
    else if (name == "buttons") *section = Section::kButtons;
    else if (name == "gamepad") *section = Section::kGamepad;
    else if (name == "pad") *section = Section::kPad;
    else return false;
    return true;
  }
  // The first equals sign splits the line, so the value may itself be one: "cross = =" binds the
  // equals key.
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos || *section == Section::kNone) return false;
  // The key is lowered here, while the value keeps its case and is left to the section's function
  // to interpret.
  const std::string key = text::Lower(text::Trim(line.substr(0, eq)));
  const std::string_view value = text::Trim(line.substr(eq + 1));
  if (key.empty() || value.empty()) return false;
  switch (*section) {
    case Section::kSticks: return StickLine(key, value, b);
    case Section::kButtons: return ButtonLine(key, value, b);
    case Section::kGamepad: return GamepadLine(key, value, b);
    case Section::kPad: return PadLine(key, value, b);
    case Section::kNone: break;
  }
  return false;
}

float Clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }

}  // namespace

PadButtonMap::PadButtonMap() {
  // In the bit order of kButtonNames. The two -1 entries are l2 and r2, which are triggers rather
  // than buttons and get their axes after the loop.
  static constexpr int32_t kButtons[16] = {
      SDL_CONTROLLER_BUTTON_BACK,         SDL_CONTROLLER_BUTTON_LEFTSTICK,
      SDL_CONTROLLER_BUTTON_RIGHTSTICK,   SDL_CONTROLLER_BUTTON_START,
      SDL_CONTROLLER_BUTTON_DPAD_UP,      SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
      SDL_CONTROLLER_BUTTON_DPAD_DOWN,    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
      -1,                                 -1,
      SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_Y,            SDL_CONTROLLER_BUTTON_B,
      SDL_CONTROLLER_BUTTON_A,            SDL_CONTROLLER_BUTTON_X};
  for (size_t i = 0; i < 16; ++i) controls[i] = {kButtons[i], -1};
  controls[8] = {-1, kLeftTriggerAxis};
  controls[9] = {-1, kRightTriggerAxis};
}

uint16_t PadButtonMap::Pressed(const uint8_t* buttons, size_t length, int32_t left_trigger,
                               int32_t right_trigger) const {
  uint16_t mask = 0;
  for (size_t i = 0; i < controls.size(); ++i) {
    const PadControl& c = controls[i];
    // The index is checked against the length before the read, so a control beyond the caller's
    // array counts as released, as does -1.
    const bool by_button = c.button >= 0 && size_t(c.button) < length && buttons[c.button] != 0;
    // A trigger value of 8192 presses and 8191 does not. Two pad buttons given the same control
    // both press.
    const bool by_axis = (c.axis == kLeftTriggerAxis && left_trigger >= kTriggerPress) ||
                         (c.axis == kRightTriggerAxis && right_trigger >= kTriggerPress);
    if (by_button || by_axis) mask |= uint16_t(1u << i);
  }
  return mask;
}

bool PadButtonMap::ControlFromName(std::string_view name, PadControl* control) {
  const std::string lower = text::Lower(name);
  if (lower == "none") {
    *control = {-1, -1};
  } else if (lower == "lefttrigger") {
    *control = {-1, kLeftTriggerAxis};
  } else if (lower == "righttrigger") {
    *control = {-1, kRightTriggerAxis};
  } else {
    const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(lower.c_str());
    if (b == SDL_CONTROLLER_BUTTON_INVALID) return false;
    *control = {int32_t(b), -1};
  }
  return true;
}

// Gives names that ControlFromName accepts, so a control set from text comes back as the same
// control. A button number out of range reads as "none".
std::string PadButtonMap::ControlName(PadControl control) {
  if (control.axis == kRightTriggerAxis) return "righttrigger";
  if (control.axis == kLeftTriggerAxis) return "lefttrigger";
  if (control.button >= 0 && control.button < SDL_CONTROLLER_BUTTON_MAX) {
    const char* name =
        SDL_GameControllerGetStringForButton(SDL_GameControllerButton(control.button));
    if (name != nullptr) return name;
  }
  return "none";
}

uint8_t StickToByte(float v) {
  // Tested first because the clamp lets NaN through, and converting NaN to an integer is
  // undefined.
  if (std::isnan(v)) return 0x80;
  // -1 gives 0 and 1 gives 255. Zero gives 127.5, which rounds to 128, the 0x80 centre PadReading
  // starts with; 0.5 gives 191.25, hence 191.
  const float scaled = std::round(Clamp1(v) * 127.5f + 127.5f);
  return uint8_t(std::clamp(scaled, 0.0f, 255.0f));
}

int32_t ScancodeFromName(std::string_view name) {
  const std::string lower = text::Lower(name);
  for (const auto& alias : kAliases) {
    if (lower == alias[0]) return int32_t(SDL_GetScancodeFromName(alias[1]));
  }
  const std::string copy(name);
  // SDL answers 0 for a name it does not know, which the line functions treat as malformed.
  return int32_t(SDL_GetScancodeFromName(copy.c_str()));
}

int ParseMouseName(std::string_view name) {
  const std::string lower = text::Lower(name);
  if (lower == "mouse1") return 0;
  if (lower == "mouse2") return 2;
  if (lower == "mouse3") return 1;
  return -1;
}

bool ButtonBitFromName(std::string_view name, uint32_t* mask) {
  const std::string lower = text::Lower(name);
  for (uint32_t i = 0; i < 16; ++i) {
    if (lower == kButtonNames[i]) {
      *mask = 1u << i;
      return true;
    }
  }
  return false;
}

bool ParseIni(std::string_view text, Bindings* target, const std::string& source) {
  // Starts from the defaults and not from the target, so a setting the text leaves out returns to
  // its default. Key and mouse lists start empty: a text without button lines binds none.
  Bindings fresh;
  Section section = Section::kNone;
  int number = 0;
  for (std::string_view raw : text::SplitLines(text)) {
    // Counted before blank and comment lines are skipped, so the number printed is the line's
    // place in the text.
    number += 1;
    const std::string_view line = text::Trim(text::StripComment(raw));
    if (line.empty()) continue;
    if (!ApplyLine(line, &section, &fresh)) {
      // The text may come from a file: its control bytes are written out, not sent to the terminal.
      const std::string shown = orvo::text::EscapeControls(line);
      orvo::notice::Printf("input: %s: malformed line %d ('%s') -- bindings unchanged",
                           orvo::text::EscapeControls(source).c_str(), number, shown.c_str());
      return false;
    }
  }
  *target = std::move(fresh);
  return true;
}

InputMapper::InputMapper() {
  if (!ParseIni(kDefaultBindings, &bindings_, "baked-in default")) {
    orvo::notice::Write("input: baked-in default bindings failed to parse; input is inert");
  }
}

bool InputMapper::LoadConfig(const std::string& path) {
  std::string contents;
  if (text::ReadWholeFile(path, &contents) != text::ReadStatus::kOk) return false;
  return LoadConfigText(contents, path);
}

bool InputMapper::LoadConfigText(std::string_view text, const std::string& source) {
  return ParseIni(text, &bindings_, source);
}

// `keys` is indexed by SDL scancode and `n` is its length; a binding at or past `n` counts as
// released.
uint32_t InputMapper::ButtonsFromKeys(const uint8_t* keys, int n) const {
  if (keys == nullptr) return 0;
  uint32_t mask = 0;
  for (const auto& [scancode, buttons] : bindings_.keys) {
    if (scancode > 0 && scancode < n && keys[scancode] != 0) mask |= buttons;
  }
  return mask;
}

void InputMapper::KeyStickFromKeys(const uint8_t* keys, int n, float* x, float* y) const {
  *x = 0;
  *y = 0;
  if (keys == nullptr) return;
  auto held = [&](int which) {
    const int32_t s = bindings_.movement[size_t(which)];
    return s > 0 && s < n && keys[s] != 0;
  };
  // Opposite keys held together cancel to 0. Up is negative because y grows downward, and a
  // diagonal gives full deflection on both axes.
  if (held(kLeftLeft)) *x -= 1;
  if (held(kLeftRight)) *x += 1;
  if (held(kLeftUp)) *y -= 1;
  if (held(kLeftDown)) *y += 1;
}

// Needs no key state: it ORs the masks of every binding for the scancode, and gives 0 when there
// is none.
uint32_t InputMapper::LogicalForScancode(int32_t scancode) const {
  uint32_t mask = 0;
  for (const auto& [s, buttons] : bindings_.keys) {
    if (s == scancode) mask |= buttons;
  }
  return mask;
}

PadReading InputMapper::Map(const NormalizedInput& in, float dt) {
  uint32_t buttons = in.buttons;
  for (const auto& [index, mask] : bindings_.mouse) {
    if (index >= 0 && index < 3 && in.mouse[index] != 0) buttons |= mask;
  }
  // The sensitivity is per 100 pixels: at 0.35, a move of 50 pixels adds 0.175 to the offset.
  const float scale = bindings_.mouse_sensitivity * 0.01f;
  float x = offset_x_ + in.dx * scale;
  float y = offset_y_ + in.dy * scale;
  // The new motion decays along with the old. With a decay of 12 and dt = 1/60 the factor is
  // exp(-0.2) = 0.82, so 0.175 becomes 0.143. Using the exponential makes the return to centre
  // take the same time at any frame rate. A dt of zero skips it.
  if (dt > 0) {
    const float decay = std::exp(-bindings_.mouse_decay * dt);
    x *= decay;
    y *= decay;
  }
  // Exponential decay alone would approach zero without settling there. 1/255 is half a step of
  // the stick byte (127.5 / 255 = 0.5), so smaller offsets are dropped.
  constexpr float kSnap = 1.0f / 255.0f;
  if (x > -kSnap && x < kSnap) x = 0;
  if (y > -kSnap && y < kSnap) y = 0;
  // The clamped value is what is kept, so a fast swipe cannot pile up travel beyond the rail that
  // would hold the stick there in later frames.
  offset_x_ = x = Clamp1(x);
  offset_y_ = y = Clamp1(y);
  // Copies, because the input is const; the mouse offset is added to one stick and the sum clamped
  // again, while offset_x_ and offset_y_ keep the mouse's share alone.
  float lx = in.lx, ly = in.ly, rx = in.rx, ry = in.ry;
  if (bindings_.mouse_right_stick) {
    rx = Clamp1(rx + x);
    ry = Clamp1(ry + y);
  } else {
    lx = Clamp1(lx + x);
    ly = Clamp1(ly + y);
  }
  PadReading reading;
  reading.buttons = uint16_t(buttons);
  reading.lx = StickToByte(lx);
  reading.ly = StickToByte(ly);
  reading.rx = StickToByte(rx);
  reading.ry = StickToByte(ry);
  return reading;
}

}  // namespace orvo::platform::sdl
