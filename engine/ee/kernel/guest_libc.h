#pragma once
// Host forms of four guest C-library routines (memcpy, memmove, memset, strlen) that work on guest
// main RAM directly, and DynInterp, the dead end for guest code that was not recompiled.
//
// A routine declines (false, nothing written) when its ranges leave RAM, or a destination touches
// the protected band; the guest's own routine then runs. When it does the work it sets, besides
// the result in v0, the further registers the guest routine would leave (scratch and argument
// registers, some in their upper halves): they are part of its contract.
//
// Threading: the routines run on the guest thread that holds the run token; the band is set before
// guest code runs; the trip count is atomic.

#include <cstdint>

#include "engine/ee/emotion_engine_state.h"

namespace orvo::ee {

class Libc {
 public:
  static constexpr uint64_t kRamSize = 0x2000000;

  // The band [lo, hi); empty unless hi > lo.
  static void SetProtectedBand(uint64_t lo, uint64_t hi);
  static bool RangeInRam(uint64_t address, uint64_t length);
  static bool OverlapsProtected(uint64_t address, uint64_t length);

  static bool Memcpy(EmotionEngineState& state);
  static bool Memmove(EmotionEngineState& state);
  static bool Memset(EmotionEngineState& state);
  static bool Strlen(EmotionEngineState& state);
};

class DynInterp {
 public:
  // Counts and records the trip, sets pc and parks the calling guest thread for good with
  // "unrecompiled_pc".
  [[noreturn]] static void Trip(uint32_t address, EmotionEngineState& state);
  static uint32_t TripCount();
  static uint32_t LastPc();
};

}  // namespace orvo::ee
