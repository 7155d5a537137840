/*
 * Tracks float and integer write-backs still on their way and moves the flag pipeline's cycle
 * counter forward when a bundle needs one of them. The full step prunes what is due, waits on
 * overlapping reads, then pushes the bundle's own writes at the cycle reached. A register mask and
 * an earliest due cycle summarise the float queue so that scans can be skipped; code that removes
 * entries has to rebuild both.
 */
#include "engine/vu/stall_model.h"

#include <algorithm>

namespace orvo::vu {

void StallModel::RecomputeFmac() {
  fmac_reg_mask_ = 0;
  fmac_earliest_ = UINT64_MAX;
  for (int i = 0; i < fmac_count_; ++i) {
    // Two entries may name the same register, so a removal cannot just clear its bit.
    fmac_reg_mask_ |= 1u << fmac_[i].reg;
    fmac_earliest_ = std::min(fmac_earliest_, fmac_[i].due);
  }
}

void StallModel::PruneFmac(uint64_t now) {
  int kept = 0;
  fmac_reg_mask_ = 0;
  fmac_earliest_ = UINT64_MAX;
  for (int i = 0; i < fmac_count_; ++i) {
    if (fmac_[i].due <= now) continue;
    fmac_reg_mask_ |= 1u << fmac_[i].reg;
    fmac_earliest_ = std::min(fmac_earliest_, fmac_[i].due);
    fmac_[kept++] = fmac_[i];
  }
  fmac_count_ = kept;
}

// A full queue drops its earliest write-back.
void StallModel::EvictEarliestFmac() {
  int first = 0;
  for (int i = 1; i < fmac_count_; ++i) {
    if (fmac_[i].due < fmac_[first].due) first = i;
  }
  // Queue order carries no meaning, so the last entry can fill the hole.
  fmac_[first] = fmac_[--fmac_count_];
  RecomputeFmac();
}

void StallModel::PruneIalu(uint64_t now) {
  int kept = 0;
  for (int i = 0; i < ialu_count_; ++i) {
    if (ialu_[i].due > now) ialu_[kept++] = ialu_[i];
  }
  ialu_count_ = kept;
}

void StallModel::PushIalu(int reg, uint64_t now) {
  if (ialu_count_ == kIaluQueue) {
    int first = 0;
    for (int i = 1; i < ialu_count_; ++i) {
      if (ialu_[i].due < ialu_[first].due) first = i;
    }
    ialu_[first] = ialu_[--ialu_count_];
  }
  ialu_[ialu_count_++] = Ialu{now + kWriteBack, uint8_t(reg)};
}

void StallModel::PushWrites(const VuDecodedSlot& slot, uint64_t now) {
  for (int i = 0; i < slot.write_count; ++i) PushFmac(slot.write_reg[i], slot.write_mask[i], now);
}

void StallModel::Apply(const VuDecodedSlot& slot, VUregs& regs, FlagPipeline& flags) {
  if (fmac_count_ > 0 && flags.now() >= fmac_earliest_) PruneFmac(flags.now());
  // Immediate bundles have no integer reads, so due entries can stay until a later bundle prunes
  // them.
  if (!slot.immediate && ialu_count_ > 0) PruneIalu(flags.now());
  if ((slot.read_reg_mask & fmac_reg_mask_) != 0) {
    for (int r = 0; r < slot.read_count; ++r) {
      for (int i = 0; i < fmac_count_; ++i) {
        // Lanes must overlap too: a pending write of x does not hold up a read of y.
        if (fmac_[i].reg == slot.read_reg[r] && (fmac_[i].mask & slot.read_mask[r]) != 0) flags.AdvanceTo(fmac_[i].due);
      }
    }
  }
  if (slot.int_read_mask != 0) {
    for (int i = 0; i < ialu_count_; ++i) {
      if (slot.int_read_mask & (1u << ialu_[i].reg)) flags.AdvanceTo(ialu_[i].due);
    }
  }
  if (slot.uses_efu) flags.ReleasePEarly(regs);
  if (slot.uses_divider) flags.FlushQPipe(regs);
  // The cycle is read again after the waits: a stall from 10 to 13 makes these writes due at 17,
  // not 14.
  PushWrites(slot, flags.now());
  if (slot.int_loaded >= 0) PushIalu(slot.int_loaded, flags.now());
}

void StallModel::ApplyClassed(const VuDecodedSlot& slot, VUregs& regs, FlagPipeline& flags) {
  switch (slot.stall_class) {
    case 6:  // no reads, no writes, a lower instruction that loads nothing
      if (fmac_count_ > 0 && flags.now() >= fmac_earliest_) PruneFmac(flags.now());
      if (ialu_count_ > 0) PruneIalu(flags.now());
      return;
    case 10:  // an immediate bundle with no reads and no writes
      if (fmac_count_ > 0 && flags.now() >= fmac_earliest_) PruneFmac(flags.now());
      return;
    default:
      Apply(slot, regs, flags);
      return;
  }
}

// Integer loads, EFU and divider use are not handled here; slots with a nonzero fold class have
// none of them.
void StallModel::ApplyPrunePush(const VuDecodedSlot& slot, FlagPipeline& flags) {
  if (fmac_count_ > 0 && flags.now() >= fmac_earliest_) PruneFmac(flags.now());
  PushWrites(slot, flags.now());
}

void StallModel::MaterializeFmac(const VuDecodedSlot* slots, size_t a, unsigned depth, uint64_t now) {
  fmac_count_ = 0;
  const unsigned k = std::min(depth, 3u);
  // Three slots of two writes make at most 6 entries, within the queue's 8, so no push evicts.
  // With now at 100, the writes of slot a-3 are due at 102 and those of slot a-1 at 104.
  for (unsigned j = k; j >= 1; --j) {
    if (j > a) continue;
    const VuDecodedSlot& slot = slots[a - j];
    for (int w = 0; w < slot.write_count; ++w) {
      PushFmac(slot.write_reg[w], slot.write_mask[w], now + 1 - j);  // due now - j + 5
    }
  }
  // The pushes above added to the old queue's summaries, so both are rebuilt from the new entries.
  RecomputeFmac();
}

void StallModel::FlushFmacWb(FlagPipeline& flags) {
  for (int i = 0; i < fmac_count_; ++i) flags.AdvanceTo(fmac_[i].due);
  fmac_count_ = 0;
  RecomputeFmac();
}

void StallModel::FlushIaluWb(FlagPipeline& flags) {
  for (int i = 0; i < ialu_count_; ++i) flags.AdvanceTo(ialu_[i].due);
  ialu_count_ = 0;
}

void StallModel::Reset() {
  fmac_count_ = 0;
  ialu_count_ = 0;
  RecomputeFmac();
}

}  // namespace orvo::vu
