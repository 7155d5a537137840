#pragma once
// orvo::platform::sdl::InputSystem: the host's keyboard, mouse and game controllers as one pad
// state per frame boundary, the state of the console's pad 0. It owns the bindings and two
// sources (keyboard and mouse, game controllers) behind InputBackend, follows which source the
// player uses, counts source switches and hot plugs for a one-line report, and reads and writes a
// small device configuration file (which controller, keyboard and mouse on or off, dead zone,
// sensitivity).
//
// In this program the three paths of InputSettings are empty: the baked-in bindings are in force
// and no file is read. The configuration file's reader still treats its text as outside input
// (bounded read, unknown keys and unusable values ignored).
//
// Game thread only (the thread that pumps SDL's events); no lock.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/sdl/gamepad_backend.h"
#include "engine/platform/sdl/input_mapper.h"
#include "engine/platform/sdl/keyboard_mouse_backend.h"

namespace orvo::platform::sdl {

struct InputSettings {
  std::string bindings_path;     // a bindings text; empty: the baked-in bindings
  std::string device_config_path;
  std::string mapping_db_path;   // SDL game-controller mappings
  bool kbm = true;
  bool gamepad = true;
  float deadzone = 0.15f;
  float sensitivity = 1.33f;
};

class InputSystem {
 public:
  enum class Source : uint32_t { kNone = 0, kKbm = 1, kGamepad = 2 };
  // An axis motion past this magnitude makes the controller the source.
  static constexpr int32_t kAxisSwitch = 8192;

  InputSystem() = default;
  ~InputSystem();
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  // Builds the two sources; once until Shutdown.
  void Init(const InputSettings& settings);
  // Feeds one event to both sources and to the source tracking; true when it was handled.
  bool HandleEvent(const SDL_Event& event);
  // Polls the sources and maps their merged input; neutral before Init and under UI capture.
  PadReading Frame(float dt);
  bool Connected() const;
  // The console pad's motors (small on or off, large 0-255) to the game controllers.
  void Rumble(uint8_t small, uint8_t large);
  // "kbm=on,gamepad=absent,active=none,switches=0,hotplug_added=0,hotplug_removed=0"
  std::string Sources() const;

  void SetUiCapture(bool on);
  void SetKbmEnabled(bool on);
  void ResetPending();
  void NoteSource(Source s);
  // "pad = auto|none|guid:...", "kbm = 0|1", "deadzone = N", "sensitivity = N"; false without a
  // message when the file cannot be read.
  bool LoadDeviceConfig(const std::string& path);
  bool SaveDeviceConfig(const std::string& path) const;
  void Shutdown();

  bool initialised() const { return initialised_; }
  Source source() const { return source_; }
  uint64_t switches() const { return switches_; }
  KeyboardMouseBackend* kbm() { return kbm_.get(); }
  GamepadBackend* gamepad() { return gamepad_.get(); }
  InputMapper& mapper() { return mapper_; }

 private:
  void Become(Source s);
  void Track(const SDL_Event& event);
  void ApplyConfigLine(const std::string& key, const std::string& value);

  Source source_ = Source::kNone;
  uint64_t switches_ = 0;
  uint64_t added_ = 0;
  uint64_t removed_ = 0;
  InputSettings settings_;
  InputMapper mapper_;
  std::unique_ptr<KeyboardMouseBackend> kbm_;
  std::unique_ptr<GamepadBackend> gamepad_;
  bool ui_capture_ = false;
  bool kbm_enabled_ = true;
  bool initialised_ = false;
};

}  // namespace orvo::platform::sdl
