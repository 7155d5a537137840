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
struct VuDecodedSlot;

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

  // The run loop shared with the cached tier: from `start` (masked to 14 bits) with the unit's
  // registers as they are. With `program` (one decoded slot per bundle of micro memory) a bundle
  // at an 8-aligned address takes its slot and the classed stall step, and VF00/VI00 are pinned
  // again only after bundles that may touch them; otherwise every bundle is decoded on the spot.
  // Adds the bundles run to *bundles; ends with DrainAll.
  static void RunLoop(VuUnit& unit, uint32_t start, uint64_t cap, const VuDecodedSlot* program, uint64_t* bundles);
  // Opens the run: the sin/cos shortcut on unit 0 (true: the run is answered), else VF00 pinned
  // and the run state's waiting, XTOP count, stop and kick count cleared.
  static bool BeginRun(VuUnit& unit, uint32_t start);

  static VR_reg Clamp4(const VR_reg& reg) {
    VR_reg out;
    for (int i = 0; i < 4; ++i) out.u[i] = VuFloat::Normalize(reg.u[i]);
    return out;
  }
  static void PinHardwired(VUregs& regs);
  // Flushes every pipe (clip, MAC, Q, the write-backs, P) and then the XGKICK path.
  static void DrainAll(VuUnit& unit);

  uint64_t cap() const { return cap_; }
  void set_cap(uint64_t cap) { cap_ = cap; }
  uint64_t bundles() const { return bundles_; }

 private:
  uint64_t cap_;
  uint64_t bundles_ = 0;
};

}  // namespace orvo::vu
