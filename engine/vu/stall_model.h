#pragma once
// StallModel: the pending register write-backs of a vector unit, and the wait of a bundle that
// reads a register still being written. A float register written by a bundle is back four cycles
// later (the FMAC queue, with its lanes), an integer register loaded by ILW or ILWR likewise (the
// IALU queue); a bundle reading an overlapping lane, or a pending integer as a branch operand,
// moves the cycle counter (the flag pipeline's) to the write-back. Queues are fixed (8 and 4
// entries); a full queue drops the entry due first.
//
// Threading: owned by one unit, used by the thread running it.

#include <cstddef>
#include <cstdint>

#include "engine/vu/flag_pipeline.h"
#include "engine/vu/vu_decoder.h"

namespace orvo::vu {

class StallModel {
 public:
  static constexpr int kWriteBack = 4;
  static constexpr int kFmacQueue = 8;
  static constexpr int kIaluQueue = 4;

  // The per-bundle step.
  void Apply(const VuDecodedSlot& slot, VUregs& regs, FlagPipeline& flags);
  // The same step by the slot's stall class (same result as Apply for slots of that class).
  void ApplyClassed(const VuDecodedSlot& slot, VUregs& regs, FlagPipeline& flags);
  // Prune and push the slot's float writes, no stall checks (a span known to be free of hazards).
  void ApplyPrunePush(const VuDecodedSlot& slot, FlagPipeline& flags);

  void PruneFmac(uint64_t now);
  // Inline: every FMAC bundle's writes are pushed.
  void PushFmac(int reg, uint8_t mask, uint64_t now) {
    if (fmac_count_ == kFmacQueue) EvictEarliestFmac();
    fmac_[fmac_count_++] = Fmac{now + kWriteBack, uint8_t(reg), mask};
    fmac_reg_mask_ |= 1u << reg;
    if (now + kWriteBack < fmac_earliest_) fmac_earliest_ = now + kWriteBack;
  }
  void PruneIalu(uint64_t now);
  void PushIalu(int reg, uint64_t now);
  // Rebuilds the FMAC queue for a run entering at slot `a` after `depth` straight-line slots:
  // the writes of slot a-j (j = 1..min(depth, 3)) are due at now - j + 5.
  void MaterializeFmac(const VuDecodedSlot* slots, size_t a, unsigned depth, uint64_t now);
  // now advances to the latest write-back of the queue, which empties.
  void FlushFmacWb(FlagPipeline& flags);
  void FlushIaluWb(FlagPipeline& flags);
  void Reset();

  int fmac_pending() const { return fmac_count_; }
  int ialu_pending() const { return ialu_count_; }
  uint32_t fmac_reg_mask() const { return fmac_reg_mask_; }

 private:
  struct Fmac {
    uint64_t due;
    uint8_t reg;
    uint8_t mask;
  };
  struct Ialu {
    uint64_t due;
    uint8_t reg;
  };
  void RecomputeFmac();
  void EvictEarliestFmac();
  void PushWrites(const VuDecodedSlot& slot, uint64_t now);

  Fmac fmac_[kFmacQueue] = {};
  int fmac_count_ = 0;
  uint32_t fmac_reg_mask_ = 0;
  uint64_t fmac_earliest_ = UINT64_MAX;
  Ialu ialu_[kIaluQueue] = {};
  int ialu_count_ = 0;
};

}  // namespace orvo::vu
