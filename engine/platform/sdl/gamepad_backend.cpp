/*
 * Turns the open SDL game controllers into pad 0's buttons and sticks, and passes the console
 * motors' strengths back to them. HandleEvent opens and closes devices and latches presses into
 * each pad's pending mask; Poll then reads the live state, converts it with the same
 * GamepadConvert and remap, adds the pending mask and clears it. The pads_ vector owns the SDL
 * handles, while list_ is a descriptive copy that has to be rebuilt with PublishSnapshot after a
 * device opens or closes. Selection and the enabled flag decide which pads are read and which
 * rumble.
 */
#include "engine/platform/sdl/gamepad_backend.h"

#include <algorithm>
#include <cmath>

#include "engine/base/notice.h"

namespace orvo::platform::sdl {
namespace {

// The leading comma ends the device name: TryOpenDeviceIndex puts the GUID, a comma and the name
// in front, which gives SDL's "guid,name,controls" form.
constexpr char kGenericMapping[] =
    ",a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,"
    "leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,leftx:a0,"
    "lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5";

std::string GuidText(SDL_JoystickGUID guid) {
  char text[64] = {};
  SDL_JoystickGetGUIDString(guid, text, sizeof text);
  return text;
}

// SDL keeps the GUIDs of its mappings without the checksum of the device's name (bytes 2 and 3)
// and matches a device against them with its own checksum cleared: a mapping written with the
// checksum in it would never match.
SDL_JoystickGUID WithoutNameCrc(SDL_JoystickGUID guid) {
  guid.data[2] = 0;
  guid.data[3] = 0;
  return guid;
}

const char* OrQuestion(const char* name) { return name != nullptr ? name : "?"; }

// SDL ends a rumble after at most this long; the console pad's motors run until they are changed,
// and the game sends its stop.
constexpr uint32_t kRumbleMs = 0xFFFF;

// The greater deflection of the two, the first on a tie.
void Larger(float& into, float candidate) {
  if (std::fabs(candidate) > std::fabs(into)) into = candidate;
}

}  // namespace

void GamepadConvert::Stick(int16_t x, int16_t y, float deadzone, float sensitivity, float* out_x,
                           float* out_y) {
  // Dividing by 32767 takes -32768 slightly past -1, so the clamp is needed at the negative end.
  const float fx = std::clamp(float(x) / 32767.0f, -1.0f, 1.0f);
  const float fy = std::clamp(float(y) / 32767.0f, -1.0f, 1.0f);
  // The length of the whole deflection is tested, not each axis. With a dead zone of 0.15, x = y =
  // 3277 has length 0.14 and gives zero; x = y = 4000 has length 0.17 and passes, each axis then
  // being 0.122 times the sensitivity.
  if (deadzone > 0 && std::sqrt(fx * fx + fy * fy) <= deadzone) {
    *out_x = 0;
    *out_y = 0;
    return;
  }
  *out_x = std::clamp(fx * sensitivity, -1.0f, 1.0f);
  *out_y = std::clamp(fy * sensitivity, -1.0f, 1.0f);
}

void GamepadConvert::Convert(const GamepadRaw& raw, float deadzone, NormalizedInput& out,
                             float sensitivity, const PadButtonMap& remap) {
  // Buttons are ORed into what `out` already holds, while the four stick values below are
  // overwritten; a caller merging several pads therefore needs a separate `out` for each.
  out.buttons |= remap.Pressed(raw.buttons.data(), raw.buttons.size(),
                               raw.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT],
                               raw.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT]);
  Stick(raw.axes[0], raw.axes[1], deadzone, sensitivity, &out.lx, &out.ly);
  Stick(raw.axes[2], raw.axes[3], deadzone, sensitivity, &out.rx, &out.ry);
}

GamepadBackend::GamepadBackend(float deadzone, float sensitivity, bool enabled,
                               const std::string& mapping_db)
    : enabled_(enabled) {
  SetDeadzone(deadzone);
  SetSensitivity(sensitivity);
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    notice::User("input", "gamepad subsystem init failed: %s", SDL_GetError());
    return;
  }
  // The destructor reads this, so an initialisation that failed is not matched by a quit.
  subsystem_started_ = true;
  // Loaded before any device is opened, so that a controller the file covers is already known to
  // SDL in TryOpenDeviceIndex and does not fall back to the generic mapping.
  if (!mapping_db.empty()) {
    const int added = SDL_GameControllerAddMappingsFromRW(SDL_RWFromFile(mapping_db.c_str(), "rb"), 1);
    if (added > 0) {
      notice::User("input", "gamepad: %d mappings loaded from %s", added, mapping_db.c_str());
    }
  }
  // SDL also queues an added event for each device present at startup; the instance check in
  // TryOpenDeviceIndex turns those into no-ops.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) TryOpenDeviceIndex(i);
  PublishSnapshot();
  if (pads_.empty()) notice::User("input", "gamepad: none detected at startup (hotplug supported)");
}

GamepadBackend::~GamepadBackend() {
  for (Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
  pads_.clear();
  list_.clear();
  if (subsystem_started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Written so that NaN takes the lower bound.
void GamepadBackend::SetDeadzone(float v) { deadzone_ = !(v > 0) ? 0 : std::min(v, 0.9f); }

// NaN fails the comparison and becomes 0.5. A value of 0.1, which the bindings text accepts, also
// becomes 0.5 here.
void GamepadBackend::SetSensitivity(float v) { sensitivity_ = !(v >= 0.5f) ? 0.5f : std::min(v, 2.0f); }

void GamepadBackend::TryOpenDeviceIndex(int index) {
  // A device index is a position that shifts as devices come and go, while the instance id lasts
  // for the whole connection. Pads are therefore remembered and compared by instance.
  const int32_t id = SDL_JoystickGetDeviceInstanceID(index);
  for (const Pad& pad : pads_) {
    if (pad.instance == id) return;
  }
  const bool generic = !SDL_IsGameController(index);
  if (generic) {
    const SDL_JoystickGUID device_guid = SDL_JoystickGetDeviceGUID(index);
    const std::string guid = GuidText(device_guid);
    const char* name = SDL_JoystickNameForIndex(index);
    const std::string mapping = GuidText(WithoutNameCrc(device_guid)) + "," +
                                (name != nullptr ? name : "Generic Controller") + kGenericMapping;
    // SDL answers 1 for a mapping added and 0 for one updated; a negative result alone is a
    // refusal.
    if (SDL_GameControllerAddMapping(mapping.c_str()) < 0) {
      notice::User("input", "gamepad: no mapping for '%s' (%s) and the generic fallback failed: %s",
                   OrQuestion(name), guid.c_str(), SDL_GetError());
      return;
    }
  }
  SDL_GameController* controller = SDL_GameControllerOpen(index);
  if (controller == nullptr) {
    notice::User("input", "gamepad: open failed for device %d: %s", index, SDL_GetError());
    return;
  }
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
  const int32_t instance = joystick != nullptr ? SDL_JoystickInstanceID(joystick) : -1;
  pads_.push_back({controller, instance, generic, 0});
  notice::User("input", "gamepad connected: %s (instance %d)%s",
               OrQuestion(SDL_GameControllerName(controller)), instance,
               generic ? " [generic mapping]" : "");
  // Remove falls back to kAny but keeps the preferred GUID, so the chosen pad is selected again
  // when it returns. An explicit kAny or kNone clears the GUID in SetSelection and so is not
  // overridden here. Of two pads with the same GUID, the first to open takes the selection.
  if (joystick != nullptr && !preferred_guid_.empty() && selection_ == kAny &&
      GuidText(SDL_JoystickGetGUID(joystick)) == preferred_guid_) {
    selection_ = instance;
    notice::User("input", "gamepad: preferred pad reconnected -> selected (instance %d)", instance);
  }
  // Sent to every pad, since the selection may just have moved and those now left out must get
  // zero.
  if (small_ != 0 || large_ != 0) Rumble(small_, large_);
}

// Works from the stored motor values, so each setter can call it after changing a flag. A large
// motor of 128 is sent as 128 x 257 = 32896, and 255 as 65535.
void GamepadBackend::RumbleOne(const Pad& pad) const {
  const bool on = enabled_ && Selected(pad);
  // Refused by a controller without motors: nothing to do.
  SDL_GameControllerRumble(pad.controller, on ? LowFrequency(large_) : 0,
                           on ? HighFrequency(small_) : 0, kRumbleMs);
}

void GamepadBackend::Rumble(uint8_t small, uint8_t large) {
  small_ = small;
  large_ = large;
  for (const Pad& pad : pads_) RumbleOne(pad);
}

void GamepadBackend::PublishSnapshot() {
  list_.clear();
  for (const Pad& pad : pads_) {
    PadInfo info;
    info.instance = pad.instance;
    const char* name = SDL_GameControllerName(pad.controller);
    info.name = name != nullptr ? name : "Unknown Controller";
    if (SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pad.controller)) {
      info.guid = GuidText(SDL_JoystickGetGUID(joystick));
    }
    info.generic = pad.generic;
    list_.push_back(std::move(info));
  }
}

void GamepadBackend::SetSelection(int32_t selection) {
  // Setting the same selection again keeps the latched presses; a real change drops them, so they
  // do not surface under the new choice.
  if (selection != selection_) ClearPending();
  selection_ = selection;
  for (const Pad& pad : pads_) RumbleOne(pad);  // a controller left out stops
  if (selection < 0) {
    preferred_guid_.clear();
    return;
  }
  // An id that is not in list_ leaves the previous preferred GUID in place.
  for (const PadInfo& info : list_) {
    if (info.instance == selection) preferred_guid_ = info.guid;
  }
}

void GamepadBackend::ClearPending() {
  for (Pad& pad : pads_) pad.pending = 0;
}

void GamepadBackend::SetEnabled(bool on) {
  if (on != enabled_) ClearPending();
  enabled_ = on;
  for (const Pad& pad : pads_) RumbleOne(pad);
}

// The flag holds back latching; Poll does not test it and still reads what is held.
void GamepadBackend::SetUiCaptured(bool on) {
  if (on != ui_captured_) ClearPending();
  ui_captured_ = on;
}

void GamepadBackend::Remove(int32_t instance) {
  for (auto it = pads_.begin(); it != pads_.end(); ++it) {
    if (it->instance != instance) continue;
    notice::User("input", "gamepad disconnected (instance %d)", instance);
    SDL_GameControllerClose(it->controller);
    // Erasing invalidates the iterator, so the loop must be left straight after.
    pads_.erase(it);
    if (selection_ == instance) selection_ = kAny;
    return;
  }
}

void GamepadBackend::CloseInstance(int32_t instance) { Remove(instance); }

void GamepadBackend::Latch(const SDL_Event& event) {
  if (!enabled_ || ui_captured_ || selection_ == kNone) return;
  const int32_t instance = event.type == SDL_CONTROLLERAXISMOTION ? event.caxis.which
                                                                  : event.cbutton.which;
  for (Pad& pad : pads_) {
    if (pad.instance != instance || !Selected(pad)) continue;
    // The raw state holds nothing but this event's control, so Convert applies the same remap and
    // trigger threshold as Poll. With the default remap, a left trigger event of 9000 latches l2
    // (bit 8), while 5000 latches nothing.
    GamepadRaw raw;
    if (event.type == SDL_CONTROLLERAXISMOTION) {
      const uint8_t axis = event.caxis.axis;
      if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        raw.axes[axis] = event.caxis.value;
      }
    } else if (event.cbutton.button < raw.buttons.size()) {
      raw.buttons[event.cbutton.button] = 1;
    }
    NormalizedInput out;
    GamepadConvert::Convert(raw, deadzone_, out, sensitivity_, remap_);
    pad.pending |= out.buttons;
  }
}

void GamepadBackend::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
          event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        ClearPending();
      }
      break;
    case SDL_JOYDEVICEREMOVED:
      // For a removal `which` is the instance id; for the added event below it is a device index.
      // The two must not be exchanged.
      Remove(event.jdevice.which);
      PublishSnapshot();
      break;
    case SDL_JOYDEVICEADDED:
      TryOpenDeviceIndex(event.jdevice.which);
      PublishSnapshot();
      break;
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
      Latch(event);
      break;
    default:
      break;
  }
}

bool GamepadBackend::IsActive() const { return enabled_ && !pads_.empty() && selection_ != kNone; }

void GamepadBackend::Poll(NormalizedInput& in) {
  if (!enabled_ || pads_.empty() || selection_ == kNone) return;
  for (Pad& pad : pads_) {
    if (!Selected(pad)) continue;
    GamepadRaw raw;
    for (int a = 0; a < 6; ++a) {
      raw.axes[size_t(a)] = SDL_GameControllerGetAxis(pad.controller, SDL_GameControllerAxis(a));
    }
    for (int b = 0; b < 21; ++b) {
      raw.buttons[size_t(b)] =
          SDL_GameControllerGetButton(pad.controller, SDL_GameControllerButton(b)) ? 1 : 0;
    }
    NormalizedInput out;
    GamepadConvert::Convert(raw, deadzone_, out, sensitivity_, remap_);
    // A tap pressed and released between two polls is missing from the live state and comes from
    // the pending mask, which is then cleared so that it lasts one frame.
    in.buttons |= pad.pending | out.buttons;
    pad.pending = 0;
    // Each axis is merged alone: (0.2, -0.9) from one pad and (-0.6, 0.1) from another give (-0.6,
    // -0.9).
    Larger(in.lx, out.lx);
    Larger(in.ly, out.ly);
    Larger(in.rx, out.rx);
    Larger(in.ry, out.ry);
  }
}

}  // namespace orvo::platform::sdl
