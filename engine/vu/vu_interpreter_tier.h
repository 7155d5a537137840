#pragma once
// VuInterpreterTier: runs a vector unit's micro program bundle by bundle from micro memory, with
// the register hazards, flag latencies and delay slots of the VU core (every bundle is decoded
// and given to the stall model). A bundle is 8 bytes at an 8-aligned address: the lower word,
// then the upper word. A run ends at the cap, after an E bit's delay slot, past the end of micro
// memory, at the fourth zero bundle in a row, at unit 1's XTOP guard, or (unit 0) at a detected
// spin, which sets the unit's waiting flag. No instruction can fault: undefined encodings do
// nothing, memory addresses are masked.
//
// Threading: a tier and its unit are used by one thread at a time; a run holds its own rounding
// guard (toward zero).

#include <cstdint>

#include "engine/vu/vu_regs.h"

namespace orvo::vu {

class VuUnit;

class VuInterpreterTier {
 public:
  struct RunOptions {
    uint64_t cap = 0;  // bundles
  };

  explicit VuInterpreterTier(uint64_t cap) : cap_(cap) {}

  void Run(VuUnit& unit, uint32_t start);
  void Run(VuUnit& unit, uint32_t start, const RunOptions& options);
  // Runs again from the recorded resume address when the unit waits on a spin.
  void ResumeIfWaiting(VuUnit& unit);

  static VR_reg Clamp4(const VR_reg& reg);
  static void PinHardwired(VUregs& regs);
  // Flushes every pipe (clip, MAC, Q, the write-backs, P) and then the XGKICK path.
  static void DrainAll(VuUnit& unit);

  uint64_t cap() const { return cap_; }
  uint64_t bundles() const { return bundles_; }

 private:
  uint64_t cap_;
  uint64_t bundles_ = 0;
};

}  // namespace orvo::vu
