#include "engine/orve/present_pacer.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "engine/base/ascii_case.h"
#include "engine/platform/host.h"

namespace orvo::orve {
namespace {

struct RateRow {
  const char* name;
  uint32_t hz;
};
constexpr RateRow kRates[6] = {{"30", 30},   {"60", 60},   {"120", 120},
                               {"144", 144}, {"240", 240}, {"uncapped", 0}};

const RateRow& Row(PresentPacer::Rate rate) { return kRates[rate <= 5 ? rate : 1]; }

}  // namespace

const char* PresentPacer::Name(Rate rate) { return Row(rate).name; }

uint32_t PresentPacer::Hz(Rate rate) { return Row(rate).hz; }

bool PresentPacer::Parse(const char* text, Rate* out) {
  if (text == nullptr || out == nullptr) return false;
  char lowered[16] = {};
  size_t n = 0;
  for (; text[n] != '\0'; ++n) {
    if (n >= 15) return false;
    lowered[n] = ascii::Lower(text[n]);
  }
  for (uint8_t i = 0; i < 6; ++i) {
    if (std::strcmp(lowered, kRates[i].name) == 0) {
      *out = static_cast<Rate>(i);
      return true;
    }
  }
  return false;
}

uint32_t PresentPacer::SlotsPerTick(Rate rate, uint32_t field_hz) {
  if (field_hz == 0 || rate == kUncapped) return 0;
  uint32_t hz = Hz(rate);
  return hz % field_hz == 0 ? hz / field_hz : 0;
}

void PresentPacer::SetRate(Rate rate) {
  rate_ = rate;
  uint32_t hz = Hz(rate);
  period_ = hz == 0 ? 0 : static_cast<int64_t>(1000000000u / hz);
  anchored_ = false;
  next_index_ = 0;
}

bool PresentPacer::ShowsPicture(uint64_t picture) const {
  return !(rate_ == k30 && (picture & 1u) != 0);
}

void PresentPacer::Anchor(int64_t at) {
  anchor_ = at;
  next_index_ = 0;
  anchored_ = true;
  ++anchors_;
}

void PresentPacer::OnTickEdge(int64_t edge) {
  if (!Paced()) return;
  if (rate_ == k144) {
    if (!anchored_) Anchor(edge);
    return;
  }
  // 120 and 240: re-anchor at every field edge, skipping slots that would come within half a
  // period of the slot just served.
  bool was_anchored = anchored_;
  anchor_ = edge;
  next_index_ = 0;
  if (was_anchored && period_ >= 1) {
    int64_t limit = last_served_ + static_cast<int64_t>(static_cast<uint64_t>(period_) >> 1);
    if (limit > edge) {
      int64_t n = (limit - edge + period_ - 1) / period_;
      next_index_ = std::max<int64_t>(n, 1);
    }
  }
  anchored_ = true;
  ++anchors_;
}

int64_t PresentPacer::NextSlotNs(int64_t now) {
  if (!Paced()) return now;
  if (!anchored_) {
    Anchor(now);
    return now;
  }
  int64_t next = anchor_ + next_index_ * period_;
  // A slot more than two periods ahead comes from an edge that has not come yet: waiting for it
  // would show nothing while pictures keep coming, so the grid starts again at now.
  if (next + period_ >= now && next - now <= 2 * period_) return next;
  Anchor(now);  // fell more than a period behind: missed slots are dropped
  return now;
}

void PresentPacer::SlotServed(int64_t slot, int64_t now) {
  last_served_ = slot;
  ++served_;
  ++next_index_;
  if (period_ >= 1 && slot + period_ < now) {
    ++late_;
    worst_late_ms_ = std::max(worst_late_ms_, static_cast<double>(now - slot) / 1000000.0);
  }
}

int64_t PresentPacer::NowNs() { return static_cast<int64_t>(orvo::host::MonotonicNowNs()); }

void PresentPacer::SleepUntilNs(int64_t deadline) {
  for (int64_t now = NowNs(); now < deadline; now = NowNs()) {
    int64_t r = deadline - now;
    orvo::host::SleepForNs(static_cast<uint64_t>(r > 1000000 ? r - 1000000 : std::min<int64_t>(r, 100000)));
  }
}

}  // namespace orvo::orve
