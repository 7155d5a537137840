#pragma once
// orvo::platform::sdl::InputBackend: one source of pad 0's input (the keyboard and mouse, the game
// controllers). The input system polls every active source into its own zeroed NormalizedInput
// once per frame and merges them; a source knows nothing of the others.

#include "engine/platform/sdl/input_mapper.h"

namespace orvo::platform::sdl {

class InputBackend {
 public:
  virtual ~InputBackend() = default;
  // Adds the source's current input to `in`, which the caller has zeroed.
  virtual void Poll(NormalizedInput& in) = 0;
  // Whether the source should be polled.
  virtual bool IsActive() const = 0;
  // A fixed word: "kbm" or "gamepad".
  virtual const char* Name() const = 0;
};

}  // namespace orvo::platform::sdl
