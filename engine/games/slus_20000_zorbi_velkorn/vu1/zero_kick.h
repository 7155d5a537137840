#pragma once
// The host form of the game's VU1 program for decals (class A) and particle blocks (class C), with
// a third entry (class B) that nothing uses. Each use runs in two passes: the first pass runs from
// the program's entry to where the class's main loop begins and kicks nothing; the continuation
// starts there with the first pass's registers and kicks the GS packets: four buffers of eight
// decals (12 quadwords each) or eight particles (9 quadwords each).
//
// Every pass declines (false) for an entry it does not know, missing registers, a foreign image,
// a used-up safety bound, 64 kicks or a kick that fails; the caller then draws nothing of the
// call. All arithmetic follows the vector unit's float rules under VuChopRoundGuard. Re-entrant:
// each call works on its own image and output (the exact variants on the thread's working copy).

#include <cstdint>

#include "engine/games/slus_20000_zorbi_velkorn/vu1/vu1_program.h"

namespace title {

class ZeroKick {
 public:
  static constexpr uint32_t kIdleStop = 0xA0;   // after the idle routine (number 18)
  static constexpr uint32_t kStopA = 0x1750;    // class A first pass
  static constexpr uint32_t kStopB = 0x1748;    // class B first pass
  static constexpr uint32_t kStopC = 0x1820;    // class C first pass
  static constexpr uint32_t kEndA = 0x19E0;     // after the decal continuation
  static constexpr uint32_t kEndC = 0x1AC8;     // after a particle continuation (re-entry point)

  // The first pass of class cls (0 A, 1 B, 2 C) from entry 0: the dispatch through quadword 3 and
  // the class preamble. Reports the program's store of 1 into quadword 9 as a data write.
  static bool RunStub(const Vu1HleInput& in, Vu1HleOutput& out, int cls);
  static bool RunA(const Vu1HleInput& in, Vu1HleOutput& out) { return RunStub(in, out, 0); }
  static bool RunB(const Vu1HleInput& in, Vu1HleOutput& out) { return RunStub(in, out, 1); }
  static bool RunC(const Vu1HleInput& in, Vu1HleOutput& out) { return RunStub(in, out, 2); }

  // The decal continuation from kStopA, kicks only, on the caller's image `mem` (which must be
  // the input's image).
  static bool RunAContKicks(const Vu1HleInput& in, uint8_t* mem, Vu1HleOutput& out);
  // The same with exact MAC and status on the working copy, with data writes when asked.
  static bool RunACont(const Vu1HleInput& in, Vu1HleOutput& out);

  // The particle continuation from kStopC (or kEndC) with exact flags on the working copy.
  static bool RunCCont(const Vu1HleInput& in, Vu1HleOutput& out);
  // Kicks only, on the caller's image, under the float rules.
  static bool RunCContKicks(const Vu1HleInput& in, uint8_t* mem, Vu1HleOutput& out);
  // Kicks only with plain host arithmetic (flush-to-zero for the call): the program's constants
  // are checked first (an infinite or NaN word runs the clamped form instead) and the particle
  // words are cleaned in the caller's image (denormals to signed zeros, infinities and NaNs to
  // the largest float of their sign). `unclamped` (may be null) says whether the plain form ran.
  static bool RunCContKicksUnclamped(const Vu1HleInput& in, uint8_t* mem, Vu1HleOutput& out,
                                     bool* unclamped);
};

// Sets the host's flush-to-zero and denormals-are-zero modes for its scope when they are off, and
// puts them back on every exit; the rounding mode is left alone.
class FlushToZeroScope {
 public:
  FlushToZeroScope();
  ~FlushToZeroScope();
  FlushToZeroScope(const FlushToZeroScope&) = delete;
  FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

 private:
  uint64_t saved_ = 0;
  bool changed_ = false;
};

}  // namespace title
