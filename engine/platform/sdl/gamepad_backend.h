#pragma once
// orvo::platform::sdl::GamepadBackend: SDL game controllers as a source of pad 0's input. It opens
// every controller present and every one plugged in later; a plain joystick SDL has no mapping for
// gets a generic mapping (buttons 0-14 and axes 0-5 in SDL's order). One controller can be chosen
// (or any, or none); with any, every open controller drives pad 0 at once. Button presses and
// trigger pulls between two polls are latched, so they still press for one frame.
//
// The console pad's two motors reach the controllers as SDL rumble: the large motor's strength
// (0-255) drives the low-frequency motor, the small motor (on or off) the high-frequency one. The
// last motor values are kept and given to a controller that opens later, so a pad plugged in during
// a long rumble joins it. A controller that cannot rumble is left alone: the console pad's motors
// never depend on the host's device.
//
// Failures (no controller subsystem, a refused mapping, an open failure) are printed once each
// and the source runs on with what it could open.
//
// Game thread only: SDL delivers controller events through the event pump of the game thread.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/sdl/input_backend.h"

namespace orvo::platform::sdl {

// One controller's raw state: six axes in SDL's controller axis order (sticks -32768..32767, y
// downward; triggers 0..32767), then one byte per SDL controller button 0..20.
struct GamepadRaw {
  std::array<int16_t, 6> axes{};
  std::array<uint8_t, 21> buttons{};
};

struct GamepadConvert {
  // Both sticks and the pressed pad buttons (ORed into out.buttons).
  static void Convert(const GamepadRaw& raw, float deadzone, NormalizedInput& out,
                      float sensitivity, const PadButtonMap& remap);
  // A circular dead zone with the live range not rescaled; each axis scaled and clamped alone, so
  // a round stick gate reaches the square gate's rails and corners.
  static void Stick(int16_t x, int16_t y, float deadzone, float sensitivity, float* out_x,
                    float* out_y);
};

struct PadInfo {
  int32_t instance = -1;
  std::string name;  // "Unknown Controller" when SDL has none
  std::string guid;  // empty without a joystick
  bool generic = false;
};

class GamepadBackend final : public InputBackend {
 public:
  static constexpr int32_t kAny = -1;
  static constexpr int32_t kNone = -2;

  GamepadBackend(float deadzone, float sensitivity, bool enabled, const std::string& mapping_db);
  ~GamepadBackend() override;
  GamepadBackend(const GamepadBackend&) = delete;
  GamepadBackend& operator=(const GamepadBackend&) = delete;

  void SetDeadzone(float v);      // clamped to 0..0.9
  void SetSensitivity(float v);   // clamped to 0.5..2
  void SetRemap(const PadButtonMap& remap) { remap_ = remap; }
  void SetPreferredGuid(std::string guid) { preferred_guid_ = std::move(guid); }
  // Opens the device once (a generic mapping first for a plain joystick).
  void TryOpenDeviceIndex(int index);
  void PublishSnapshot();
  // kAny, kNone or a joystick instance id.
  void SetSelection(int32_t selection);
  void ClearPending();
  void SetEnabled(bool on);
  void SetUiCaptured(bool on);
  void CloseInstance(int32_t instance);
  void HandleEvent(const SDL_Event& event);
  // Sets the motors of every selected controller (none while disabled or with no selection).
  void Rumble(uint8_t small, uint8_t large);
  // SDL's (low-frequency, high-frequency) strengths for the console pad's motors.
  static uint16_t LowFrequency(uint8_t large) { return uint16_t(large * 257u); }
  static uint16_t HighFrequency(uint8_t small) { return small != 0 ? 0xFFFF : 0; }

  void Poll(NormalizedInput& in) override;
  bool IsActive() const override;
  const char* Name() const override { return "gamepad"; }

  const std::vector<PadInfo>& pads() const { return list_; }
  int32_t selection() const { return selection_; }
  float deadzone() const { return deadzone_; }
  float sensitivity() const { return sensitivity_; }
  const std::string& preferred_guid() const { return preferred_guid_; }
  const PadButtonMap& remap() const { return remap_; }
  size_t open_count() const { return pads_.size(); }

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;  // owned
    int32_t instance = -1;
    bool generic = false;
    uint32_t pending = 0;  // latched pad buttons
  };
  bool Selected(const Pad& pad) const { return selection_ == kAny || selection_ == pad.instance; }
  void Remove(int32_t instance);
  void Latch(const SDL_Event& event);
  void RumbleOne(const Pad& pad) const;

  std::vector<Pad> pads_;
  std::vector<PadInfo> list_;
  std::string preferred_guid_;
  int32_t selection_ = kAny;
  float deadzone_ = 0.15f;
  float sensitivity_ = 1.33f;
  PadButtonMap remap_;
  bool enabled_ = true;
  bool subsystem_started_ = false;
  bool ui_captured_ = false;
  uint8_t small_ = 0;  // the motors last asked for
  uint8_t large_ = 0;
};

}  // namespace orvo::platform::sdl
