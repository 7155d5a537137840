#pragma once
// orvo::platform::sdl::KeyboardMouseBackend: the keyboard and the mouse as a source of pad 0's
// input. Keys held at a poll press their bound buttons through SDL's keyboard state; a key pressed
// and released between two polls still presses its buttons for one frame (pending buttons); keys
// injected for a boundary count as held for exactly the next poll. The mouse moves a stick only
// while it is captured (SDL's relative mouse mode): a left click in the focused window captures
// it, Escape and focus loss release it. Losing focus drops all pending input.
//
// Game thread only (the thread that pumps SDL's events); no lock.

#include <SDL.h>

#include <array>
#include <cstdint>

#include "engine/platform/sdl/input_backend.h"

namespace orvo::platform::sdl {

class KeyboardMouseBackend final : public InputBackend {
 public:
  static constexpr int kKeys = 512;  // scancodes held in the injected and work copies

  // `bindings` is the input system's mapper, read only; it outlives the source.
  explicit KeyboardMouseBackend(const InputMapper* bindings);

  // Holds a key for the next poll; scancodes outside 1..511 are ignored.
  void InjectKey(int32_t scancode);
  void ClearPending();
  void SetUiCaptured(bool on);
  void HandleEvent(const SDL_Event& event);

  void Poll(NormalizedInput& in) override;
  bool IsActive() const override { return true; }
  const char* Name() const override { return "kbm"; }

  bool focused() const { return focused_; }
  bool ui_captured() const { return ui_captured_; }
  uint32_t pending_buttons() const { return pending_buttons_; }

 private:
  const InputMapper* bindings_;
  bool ui_captured_ = false;
  bool focused_ = true;
  uint32_t pending_buttons_ = 0;
  uint32_t pending_mouse_ = 0;  // bit 0 left, 1 middle, 2 right
  std::array<uint8_t, kKeys> injected_{};
  std::array<uint8_t, kKeys> work_{};
};

}  // namespace orvo::platform::sdl
