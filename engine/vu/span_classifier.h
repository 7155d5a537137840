#pragma once
// SpanClassifier: per-program facts the cached tier needs, over the decoded slots of a whole micro
// program (one per bundle): whether each bundle may touch VF00/VI00, how long the straight-line
// run from it is, its stall class, whether it can be folded into a span, and the span remainders.
// Run the passes in the order declared.
//
// Threading: pure functions over the caller's slots.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/vu/vu_decoder.h"

namespace orvo::vu {

class SpanClassifier {
 public:
  static constexpr uint16_t kMaxRun = 255;

  // touches_hardwired and run_length, from the last slot back.
  static void ComputeRunLenTouchHw(VuDecodedSlot* slots, size_t count);
  static void ComputeStallClasses(VuDecodedSlot* slots, size_t count);
  // fold_class along each run of slots whose run length is at least 2.
  static void ComputeFoldClasses(VuDecodedSlot* slots, size_t count);
  // One byte per slot: how many foldable slots follow from it (itself included), at most 255.
  static void ComputeSpanRem(const VuDecodedSlot* slots, size_t count, std::vector<uint8_t>* out);

  static uint8_t StallClassOf(const VuDecodedSlot& slot);
};

}  // namespace orvo::vu
