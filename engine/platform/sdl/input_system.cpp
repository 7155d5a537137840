/*
 * Merges keyboard and mouse input with game controller input into one pad reading per Frame.
 * HandleEvent passes each event to both sources before Track decides which device the player is
 * using; Frame later polls the sources, merges what they report and lets the mapper turn it into a
 * PadReading. Init creates the sources, so input is neutral before it, and a second Init does
 * nothing until Shutdown. The keyboard's captured state comes from ui_capture_ and kbm_enabled_
 * together, so either one stops it from recording new presses.
 */
#include "engine/platform/sdl/input_system.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/base/notice.h"
#include "engine/config/settings_file.h"
#include "engine/config/text_util.h"

namespace orvo::platform::sdl {
namespace {

namespace text = orvo::config_text;

const char* SourceWord(InputSystem::Source s) {
  switch (s) {
    case InputSystem::Source::kKbm: return "kbm";
    case InputSystem::Source::kGamepad: return "gamepad";
    case InputSystem::Source::kNone: break;
  }
  return "none";
}

// The value's leading decimal number ([sign] digits [. digits]), 0 when it has none.
float LeadingDecimal(const std::string& value) {
  // The prefix is measured by hand because strtof alone would also accept exponents, hex, inf and
  // nan: "1.5e3" is cut to 1.5, and "inf" has no prefix and gives 0.
  size_t end = 0;
  if (end < value.size() && (value[end] == '+' || value[end] == '-')) ++end;
  const size_t digits_from = end;
  while (end < value.size() && value[end] >= '0' && value[end] <= '9') ++end;
  if (end < value.size() && value[end] == '.') {
    ++end;
    while (end < value.size() && value[end] >= '0' && value[end] <= '9') ++end;
  }
  if (end == digits_from || (end == digits_from + 1 && value[digits_from] == '.')) return 0;
  return std::strtof(value.substr(0, end).c_str(), nullptr);
}

}  // namespace

InputSystem::~InputSystem() { Shutdown(); }

void InputSystem::Init(const InputSettings& settings) {
  if (initialised_) return;
  initialised_ = true;
  settings_ = settings;
  kbm_enabled_ = settings.kbm;
  bool gamepad_on = settings.gamepad;
  float deadzone = settings.deadzone, sensitivity = settings.sensitivity;
  if (!settings.bindings_path.empty()) {
    if (mapper_.LoadConfig(settings.bindings_path)) {
      notice::User("input", "bindings loaded from %s", settings.bindings_path.c_str());
      const Bindings& b = mapper_.bindings();
      // The controller needs the consent of both the settings and the bindings, while dead zone
      // and sensitivity come from the bindings alone once they load.
      gamepad_on = settings.gamepad && b.gamepad_enabled;
      deadzone = b.deadzone;
      sensitivity = b.sensitivity;
    } else {
      notice::User("input", "baked-in default bindings (%s absent or rejected)",
                   settings.bindings_path.c_str());
    }
  }
  kbm_ = std::make_unique<KeyboardMouseBackend>(&mapper_);
  gamepad_.reset();  // the old source lets its subsystem go before the new one starts it
  gamepad_ = std::make_unique<GamepadBackend>(deadzone, sensitivity, gamepad_on,
                                              settings.mapping_db_path);
  gamepad_->SetRemap(mapper_.bindings().remap);
  kbm_->SetUiCaptured(ui_capture_ || !kbm_enabled_);
  gamepad_->SetUiCaptured(ui_capture_);
  // Read last, so the file overrides both settings and bindings, and only once gamepad_ exists,
  // because ApplyConfigLine skips controller keys without it. The result is dropped: an unreadable
  // file leaves the values above in force.
  if (!settings.device_config_path.empty()) LoadDeviceConfig(settings.device_config_path);
  notice::User("input", "backends kbm + gamepad(%s)", gamepad_->IsActive() ? "active" : "idle");
}

void InputSystem::Become(Source s) {
  if (source_ == s) return;
  // The first device used is no switch: none, then keyboard, then controller counts 1.
  if (source_ != Source::kNone) switches_ += 1;
  source_ = s;
}

void InputSystem::Track(const SDL_Event& event) {
  switch (event.type) {
    case SDL_JOYDEVICEADDED:
      added_ += 1;
      break;
    case SDL_JOYDEVICEREMOVED:
      removed_ += 1;
      // While another pad keeps the controller source active, the source stays. Otherwise it falls
      // back to the keyboard, or to none when that is disabled, and both count as a switch.
      if (source_ == Source::kGamepad && (!gamepad_ || !gamepad_->IsActive())) {
        switches_ += 1;
        source_ = kbm_enabled_ ? Source::kKbm : Source::kNone;
      }
      break;
    case SDL_CONTROLLERAXISMOTION:
      // Strict on both sides, so small stick jitter changes nothing: 8192 is ignored, 8193 or
      // -8193 takes over.
      if (event.caxis.value > kAxisSwitch || event.caxis.value < -kAxisSwitch) {
        Become(Source::kGamepad);
      }
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_CONTROLLERBUTTONDOWN:
      Become(Source::kGamepad);
      break;
    case SDL_KEYDOWN:
      // A held key keeps sending repeats, which would take the source back from a controller the
      // player has since picked up.
      if (event.key.repeat != 0) break;
      [[fallthrough]];
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
      if (kbm_enabled_) Become(Source::kKbm);
      break;
    default:
      break;
  }
}

bool InputSystem::HandleEvent(const SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
    mapper_.ResetMouseAccum();
  }
  if (kbm_) kbm_->HandleEvent(event);
  if (gamepad_) gamepad_->HandleEvent(event);
  Track(event);
  return initialised_;
}

PadReading InputSystem::Frame(float dt) {
  if (!initialised_) return PadReading{};
  NormalizedInput merged;
  InputBackend* sources[2] = {kbm_.get(), gamepad_.get()};
  for (InputBackend* source : sources) {
    if (source == nullptr || !source->IsActive()) continue;
    NormalizedInput t;
    source->Poll(t);
    // A disabled keyboard is still polled: that drains its injected keys and the mouse motion.
    if (source == kbm_.get() && !kbm_enabled_) continue;
    merged.buttons |= t.buttons;
    for (auto axis : {&NormalizedInput::lx, &NormalizedInput::ly, &NormalizedInput::rx,
                      &NormalizedInput::ry}) {
      // The larger magnitude wins and keeps its sign: -0.6 from the keyboard beats 0.5 from the
      // controller. On a tie the keyboard's value stays, as it is polled first.
      if (std::abs(t.*axis) > std::abs(merged.*axis)) merged.*axis = t.*axis;
    }
    merged.dx += t.dx;
    merged.dy += t.dy;
    for (int i = 0; i < 3; ++i) merged.mouse[i] = (merged.mouse[i] || t.mouse[i]) ? 1 : 0;
  }
  const PadReading state = mapper_.Map(merged, dt);
  // Capture is applied only after polling and mapping, so presses and motion from the captured
  // time are used up here and do not surface in the first frame after it.
  if (ui_capture_) {
    mapper_.ResetMouseAccum();
    return PadReading{};
  }
  return state;
}

void InputSystem::Rumble(uint8_t small, uint8_t large) {
  if (gamepad_) gamepad_->Rumble(small, large);
}

bool InputSystem::Connected() const {
  if (!initialised_) return false;
  // An enabled keyboard stands in for a pad, so the console's pad counts as plugged in with no
  // controller attached.
  if (kbm_enabled_) return true;
  return gamepad_ && gamepad_->IsActive();
}

std::string InputSystem::Sources() const {
  const bool pad = gamepad_ && gamepad_->IsActive();
  return std::string("kbm=") + (kbm_enabled_ ? "on" : "off") +
         ",gamepad=" + (pad ? "connected" : "absent") + ",active=" + SourceWord(source_) +
         ",switches=" + std::to_string(switches_) + ",hotplug_added=" + std::to_string(added_) +
         ",hotplug_removed=" + std::to_string(removed_);
}

void InputSystem::SetUiCapture(bool on) {
  ui_capture_ = on;
  if (on) mapper_.ResetMouseAccum();
  // Ending the capture must not wake a disabled keyboard, hence the second condition.
  if (kbm_) kbm_->SetUiCaptured(on || !kbm_enabled_);
  if (gamepad_) gamepad_->SetUiCaptured(on);
}

void InputSystem::SetKbmEnabled(bool on) {
  kbm_enabled_ = on;
  if (kbm_) kbm_->SetUiCaptured(ui_capture_ || !on);
  if (!on) mapper_.ResetMouseAccum();
}

void InputSystem::ResetPending() {
  if (kbm_) kbm_->ClearPending();
  if (gamepad_) gamepad_->ClearPending();
  mapper_.ResetMouseAccum();
}

void InputSystem::NoteSource(Source s) { Become(s); }

void InputSystem::ApplyConfigLine(const std::string& key, const std::string& value) {
  if (key == "pad" && gamepad_) {
    if (value == "auto") {
      gamepad_->SetSelection(GamepadBackend::kAny);
    } else if (value == "none") {
      gamepad_->SetSelection(GamepadBackend::kNone);
    } else if (value.rfind("guid:", 0) == 0) {
      gamepad_->SetPreferredGuid(value.substr(5));
    }
  } else if (key == "kbm") {
    SetKbmEnabled(value != "0");
  } else if (key == "deadzone" && gamepad_) {
    gamepad_->SetDeadzone(LeadingDecimal(value));
  } else if (key == "sensitivity" && gamepad_) {
    gamepad_->SetSensitivity(LeadingDecimal(value));
  }
}

bool InputSystem::LoadDeviceConfig(const std::string& path) {
  std::string contents;
  if (text::ReadWholeFile(path, &contents) != text::ReadStatus::kOk) return false;
  for (std::string_view line : text::SplitLines(contents)) {
    // Without a ';' find gives npos and the whole line stays. A line that starts with ';' becomes
    // empty and is skipped for want of a '=', as happens to the two heading lines SaveDeviceConfig
    // writes.
    line = line.substr(0, line.find(';'));  // '#' is no comment here
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    ApplyConfigLine(std::string(text::Trim(line.substr(0, eq))),
                    std::string(text::Trim(line.substr(eq + 1))));
  }
  notice::User("input", "device config loaded from %s", path.c_str());
  return true;
}

bool InputSystem::SaveDeviceConfig(const std::string& path) const {
  std::string pad = "auto";
  if (gamepad_) {
    const int32_t selection = gamepad_->selection();
    if (selection == GamepadBackend::kNone) {
      pad = "none";
    } else if (selection == GamepadBackend::kAny && !gamepad_->preferred_guid().empty()) {
      pad = "guid:" + gamepad_->preferred_guid();
    } else if (selection >= 0) {
      // An instance number lasts only while the device stays connected, so the choice is saved as
      // the pad's GUID. If the pad is not listed or has no GUID, "auto" is written.
      for (const PadInfo& info : gamepad_->pads()) {
        if (info.instance == selection && !info.guid.empty()) pad = "guid:" + info.guid;
      }
    }
  }
  const float deadzone = gamepad_ ? gamepad_->deadzone() : settings_.deadzone;
  const float sensitivity = gamepad_ ? gamepad_->sensitivity() : settings_.sensitivity;
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "deadzone = %g\nsensitivity = %g\n", double(deadzone),
                double(sensitivity));
  const std::string contents = "; input device selection\n"
                               "; pad = auto | none | guid:<SDL joystick GUID>\n"
                               "pad = " + pad + "\nkbm = " + (kbm_enabled_ ? "1" : "0") + "\n" +
                               numbers;
  if (!orvo::SettingsFile::WriteWhole(path, contents)) {
    notice::User("input", "failed to write %s", path.c_str());
    return false;
  }
  return true;
}

void InputSystem::Shutdown() {
  // Also runs from the destructor, and may run twice. ui_capture_, source_ and the counters
  // survive, so a later Init carries them on.
  gamepad_.reset();
  kbm_.reset();
  initialised_ = false;
  mapper_.ResetMouseAccum();
}

}  // namespace orvo::platform::sdl
