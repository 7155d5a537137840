/*
 * Collects keyboard and mouse input between polls and delivers it at the next Poll. HandleEvent
 * records presses as pending bits; Poll adds them to what SDL reports as held, then clears them.
 * ui_captured_ only stops new presses and clicks from being recorded: Poll does not look at it, so
 * the caller has to discard held keys. Without focus Poll leaves its output untouched.
 */
#include "engine/platform/sdl/keyboard_mouse_backend.h"

#include <algorithm>
#include <cstring>

namespace orvo::platform::sdl {

KeyboardMouseBackend::KeyboardMouseBackend(const InputMapper* bindings) : bindings_(bindings) {}

void KeyboardMouseBackend::InjectKey(int32_t scancode) {
  if (scancode >= 1 && scancode < kKeys) injected_[size_t(scancode)] = 1;
}

void KeyboardMouseBackend::ClearPending() {
  pending_buttons_ = 0;
  pending_mouse_ = 0;
  injected_.fill(0);
}

void KeyboardMouseBackend::SetUiCaptured(bool on) {
  // Only a change drops pending input, so setting the same value again loses no press.
  if (on != ui_captured_) ClearPending();
  ui_captured_ = on;
}

void KeyboardMouseBackend::HandleEvent(const SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT) {
    if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
      focused_ = true;
      ClearPending();
    } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
      focused_ = false;
      ClearPending();
      SDL_SetRelativeMouseMode(SDL_FALSE);
    }
  }
  const bool live = focused_ && !ui_captured_;
  if (event.type == SDL_KEYDOWN) {
    if (live && event.key.repeat == 0 && bindings_ != nullptr) {
      pending_buttons_ |= bindings_->LogicalForScancode(int32_t(event.key.keysym.scancode));
    }
    // Escape always gives the mouse back, whatever else it is bound to.
    if (event.key.keysym.scancode == SDL_SCANCODE_ESCAPE && SDL_GetRelativeMouseMode()) {
      SDL_SetRelativeMouseMode(SDL_FALSE);
    }
  }
  if (event.type == SDL_MOUSEBUTTONDOWN && live) {
    const uint8_t button = event.button.button;
    // SDL numbers left, middle and right 1 to 3, so right sets bit 2 (value 4).
    // SDL_GetRelativeMouseState uses the same layout, which lets Poll OR the two.
    if (button >= 1 && button <= 3) pending_mouse_ |= 1u << (button - 1);
    if (button == SDL_BUTTON_LEFT && !SDL_GetRelativeMouseMode()) {
      SDL_SetRelativeMouseMode(SDL_TRUE);
    }
  }
}

void KeyboardMouseBackend::Poll(NormalizedInput& in) {
  int n = 0;
  const uint8_t* keys = SDL_GetKeyboardState(&n);
  const bool any_injected =
      std::any_of(injected_.begin(), injected_.end(), [](uint8_t b) { return b != 0; });
  if (any_injected) {
    const size_t copied = keys != nullptr ? size_t(std::clamp(n, 0, kKeys)) : 0;
    if (copied > 0) std::memcpy(work_.data(), keys, copied);
    // Keys past SDL's count are zeroed, because work_ still holds the previous injected poll.
    std::fill(work_.begin() + long(copied), work_.end(), 0);
    for (size_t i = 0; i < injected_.size(); ++i) {
      if (injected_[i] != 0) work_[i] = 1;
    }
    keys = work_.data();
    n = kKeys;
  }
  injected_.fill(0);
  if (focused_ && keys != nullptr && bindings_ != nullptr) {
    in.buttons |= bindings_->ButtonsFromKeys(keys, n);
    bindings_->KeyStickFromKeys(keys, n, &in.lx, &in.ly);
  }
  int x = 0, y = 0;
  // Read even without focus: the call returns the motion since its last use and resets it, so
  // skipping it could make the stick jump once focus returns.
  const uint32_t sdl_buttons = SDL_GetRelativeMouseState(&x, &y);
  if (!focused_) {
    ClearPending();
    return;
  }
  in.buttons |= pending_buttons_;
  const uint32_t m = pending_mouse_ | sdl_buttons;
  pending_buttons_ = 0;
  pending_mouse_ = 0;
  if (SDL_GetRelativeMouseMode()) {
    in.dx = float(x);
    in.dy = float(y);
  }
  in.mouse[0] = m & 1;
  in.mouse[1] = (m >> 1) & 1;
  in.mouse[2] = (m >> 2) & 1;
}

}  // namespace orvo::platform::sdl
