/*
 * Works out, for a program's decoded slots, how far straight-line execution reaches and which
 * slots along it can be folded together. Run lengths and stall classes come from the decoded
 * fields; fold classes read both of them, and the span remainders read the fold classes. Results
 * go back into the slots, except the remainders, which fill the caller's vector.
 */
#include "engine/vu/span_classifier.h"

#include <algorithm>

namespace orvo::vu {
namespace {

bool EndsRun(const VuDecodedSlot& s) {
  if (s.end || s.empty || s.upper_kind == kUpOther) return true;
  // An immediate slot has lower kind kLoOther by construction, so without the guard it would end
  // its run.
  return !s.immediate && (s.lower_kind == kLoOther || VuDecoder::IsBranchKind(s.lower_kind));
}

// Whether `reader` reads a lane that `writer` writes.
bool ReadsWhatIsWritten(const VuDecodedSlot& reader, const VuDecodedSlot& writer) {
  for (int r = 0; r < reader.read_count; ++r) {
    for (int w = 0; w < writer.write_count; ++w) {
      if (reader.read_reg[r] == writer.write_reg[w] && (reader.read_mask[r] & writer.write_mask[w]) != 0) return true;
    }
  }
  return false;
}

}  // namespace

void SpanClassifier::ComputeRunLenTouchHw(VuDecodedSlot* slots, size_t count) {
  for (size_t i = count; i-- > 0;) {
    VuDecodedSlot& s = slots[i];
    s.touches_hardwired = VuDecoder::VuSlotCanTouchHardwired(s);
    // Going backwards, the successor's length is already known: three plain slots before a branch
    // get 4, 3, 2, 1.
    if (i + 1 == count || EndsRun(s)) {
      s.run_length = 1;
    } else {
      s.run_length = uint16_t(std::min<int>(slots[i + 1].run_length + 1, kMaxRun));
    }
  }
}

uint8_t SpanClassifier::StallClassOf(const VuDecodedSlot& s) {
  if (s.int_read_mask != 0 || s.uses_efu || s.uses_divider) return 0;
  const bool reads = s.read_reg_mask != 0;
  const int w = s.write_count;
  if (!s.immediate && s.int_loaded < 0) {
    // AddWrite stops at two writes, which keeps the column index in range.
    static constexpr uint8_t kByWrites[2][3] = {{6, 4, 5}, {3, 1, 2}};  // [reads][writes]
    return kByWrites[reads][w];
  }
  if (w == 2) return 0;
  if (s.immediate) return reads ? (w == 1 ? 7 : 8) : (w == 1 ? 9 : 10);
  return reads ? (w == 1 ? 11 : 12) : (w == 1 ? 13 : 14);
}

void SpanClassifier::ComputeStallClasses(VuDecodedSlot* slots, size_t count) {
  for (size_t i = 0; i < count; ++i) slots[i].stall_class = StallClassOf(slots[i]);
}

void SpanClassifier::ComputeFoldClasses(VuDecodedSlot* slots, size_t count) {
  size_t run_start = 0;  // first slot of the current run of slots with run length >= 2
  for (size_t i = 0; i < count; ++i) {
    VuDecodedSlot& s = slots[i];
    s.fold_class = 0;
    if (s.run_length < 2) {
      run_start = i + 1;
      continue;
    }
    if (s.run_length >= 250 || s.stall_class == 0 || s.uses_efu || s.uses_divider || s.int_loaded >= 0 ||
        s.int_read_mask != 0) {
      continue;
    }
    bool hazard = false;
    // A write is due 4 cycles after its push, so at one cycle per slot the write four slots back
    // has landed. The bound keeps i - back inside the run.
    for (size_t back = 1; back <= 3 && i >= run_start + back; ++back) hazard |= ReadsWhatIsWritten(s, slots[i - back]);
    if (hazard) continue;
    s.fold_class = s.write_count > 0 ? 16 : 15;
  }
}

void SpanClassifier::ComputeSpanRem(const VuDecodedSlot* slots, size_t count, std::vector<uint8_t>* out) {
  out->assign(count, 0);
  for (size_t i = count; i-- > 0;) {
    const uint8_t fold = slots[i].fold_class;
    if (fold != 15 && fold != 16) continue;
    // Fold classes 16, 15, 0, 16 give remainders 2, 1, 0, 1.
    const int next = i + 1 < count ? (*out)[i + 1] : 0;
    (*out)[i] = uint8_t(std::min(next + 1, 255));
  }
}

}  // namespace orvo::vu
