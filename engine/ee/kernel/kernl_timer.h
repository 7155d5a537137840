#pragma once
// KernlTimer: the kernel timer of the library bindings: a clock (ticks of the console's T0
// counter, installed by the clock subsystem through DerivedClocks::InstallKernelClocks) and a
// wait callable, the timed wait built on them, and the timer group of bindings.
//
// Threading: the callables are set before guest code runs; the wait runs on the guest thread that
// holds the run token.

#include <cstdint>
#include <functional>

#include "engine/ee/emotion_engine_state.h"

namespace orvo::ee {

class SdkBindingManifest;

class KernlTimer {
 public:
  using Clock = std::function<uint64_t()>;
  using Wait = std::function<void(uint64_t deadline)>;

  static void SetClock(Clock clock, Wait wait);
  static bool HasClock();
  // rate * x in ticks: 0 unless positive, 0xFFFFFFFF from 4294967040 on, else truncated.
  static uint32_t TargetTicks(float x, uint32_t rate);
  // Waits the float in f12 (at the rate in the word at a0 + 0x70) on the clock; v0 low word 1.
  // Parks with "tick_clock_absent" without a clock, "tick_clock_stalled" when the clock is short of
  // the deadline and there is no wait callable.
  static void TimerWaitMicroseconds(EmotionEngineState& state);
  static uint64_t LastDeadline();
  static void ResetForTest();
  static void Register(SdkBindingManifest& manifest);
};

}  // namespace orvo::ee
