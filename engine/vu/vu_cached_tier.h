#pragma once
// VuCachedTier: decodes a whole micro-memory image once (one slot per bundle, classified by the
// span classifier) and keeps up to 64 decoded programs keyed by a content hash, revalidated when
// the unit's micro epoch moves. A run keeps the interpreter's semantics exactly (it is the same
// loop): bundles at 8-aligned addresses take their decoded slot and the classed stall step, and
// VF00/VI00 are pinned again only after bundles that may touch them; a start at an odd multiple of
// 4 decodes every bundle on the spot.
//
// Threading: one tier per unit, used by the thread that runs it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/vu/vu_decoder.h"

namespace orvo::vu {

class VuInterpreterTier;
class VuUnit;

struct VuImageHash {
  // Four FNV-style lanes over 32-byte blocks, then the remaining whole 8-byte words into the first
  // lane (trailing bytes ignored), folded into one value.
  static uint64_t Fast(const uint8_t* bytes, size_t length);
};

struct VuCachedProgram {
  uint64_t hash = 0;
  uint64_t epoch = 0;  // the micro epoch at which it was last validated
  uint64_t uses = 0;
  uint64_t bundles = 0;
  std::vector<VuDecodedSlot> slots;  // one per bundle of the unit's micro memory
  std::vector<uint8_t> span_rem;
};

class VuCachedTier {
 public:
  static constexpr size_t kMaxPrograms = 64;

  VuCachedTier(VuInterpreterTier& fallback, uint64_t cap) : fallback_(&fallback), cap_(cap) {}

  void Execute(VuUnit& unit, uint32_t start) { Execute(unit, start, cap_); }
  void Execute(VuUnit& unit, uint32_t start, uint64_t cap);
  void ResumeIfWaiting(VuUnit& unit);
  VuCachedProgram& Acquire(VuUnit& unit) { return Lookup(unit); }
  // The program of the unit's micro memory: the current one while the epoch holds, else found by
  // hash, else decoded (evicting the least used when 64 are listed).
  VuCachedProgram& Lookup(VuUnit& unit);
  void DecodeProgram(const VuUnit& unit, VuCachedProgram& program) const;

  void set_cap(uint64_t cap) { cap_ = cap; }
  uint64_t bundles() const { return bundles_; }
  size_t program_count() const { return programs_.size(); }

 private:
  VuInterpreterTier* fallback_;
  uint64_t cap_;
  uint64_t bundles_ = 0;
  std::vector<std::unique_ptr<VuCachedProgram>> programs_;
  VuCachedProgram* current_ = nullptr;
};

}  // namespace orvo::vu
