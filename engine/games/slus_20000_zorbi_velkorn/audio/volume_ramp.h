#pragma once
// title::VolumeRamp: one channel's volume ramp of a sample voice. Aimed at a 15-bit target volume
// from the current gain (`Target`), re-aimed once per mix tick (`Control`), and applied by the
// voice every frame as a constant step (`Apply`). Plain single-precision arithmetic; one thread at
// a time (the audio service's lock).

#include <cstdint>

namespace title {

class VolumeRamp {
 public:
  struct State {
    uint16_t target = 0;    // the target volume, bit 15 clear
    int8_t direction = 0;   // +1 aimed upward, -1 downward, 0 reset
    bool active = false;    // a ramp is in progress
    bool crossing = false;  // the gain is first driven to zero (its sign differs from the target's)
    float step = 0.0f;      // gain change per frame, |step| <= 0.5; 0 when no ramp runs
  };

  // Stores the target and its direction from the current gain; `step` waits for the next Control.
  void Target(uint16_t target, float gain);
  // Once per mix tick: sets the step toward the target, or ends the ramp and snaps `gain` to it.
  void Control(float& gain);
  void Reset() { state_ = State{}; }

  const State& Capture() const { return state_; }
  static bool Valid(const State& s);
  // Copies `s` when valid; false (nothing changed) otherwise.
  bool Restore(const State& s);

  // One frame of a ramp with a non-zero step: `gain` + step, kept on the target's side of zero
  // (or at zero while crossing) and within 0.5.
  static float Apply(float gain, float step, bool crossing, uint16_t target) {
    gain += step;
    if (crossing) {
      if (step >= 0.0f) {
        if (gain > 0.0f) gain = 0.0f;
      } else if (gain < 0.0f) {
        gain = 0.0f;
      }
    } else if (target < 0x4000) {
      if (gain < 0.0f) gain = 0.0f;
      if (gain > 0.5f) gain = 0.5f;
    } else {
      if (gain < -0.5f) gain = -0.5f;
      if (gain > 0.0f) gain = 0.0f;
    }
    return gain;
  }

  // The magnitude a 15-bit volume stands for: itself below 0x4000, else 0x7FFF - it.
  static uint32_t Magnitude(uint16_t volume) {
    return volume < 0x4000 ? volume : 0x7FFFu - volume;
  }

 private:
  State state_;
};

}  // namespace title
