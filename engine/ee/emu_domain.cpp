/*
 * Counts the game's time in fields and derives the console's clocks from it. In an unpaced loop,
 * ticks raise tick_ at most regime_ past the anchor; OnBoundary then settles the frame's advance,
 * keeps the difference from the elapsed ticks in carry_ and moves the anchor. RegimeDetector
 * supplies regime_ unless a pin is set. NoteArrival has to come before the OnBoundary it belongs
 * to, as the lag is measured from it. DerivedClocks reads the tick through a reference, so the
 * counter must outlive it.
 */
#include "engine/ee/emu_domain.h"

#include <algorithm>

namespace orvo {

// ---- RegimeDetector ----

bool RegimeDetector::OnBoundary(int64_t lag, int64_t elapsed) {
  s_.counted += 1;
  if (s_.regime < elapsed) s_.over += 1;
  if (lag + 1 < s_.regime) s_.under += 1;
  const uint32_t window = s_.warming_up ? kWarmUpWindow : kWindow;
  if (s_.counted < window) return false;
  const double over = double(s_.over) / double(s_.counted);
  const double under = double(s_.under) / double(s_.counted);
  const int32_t before = s_.regime;
  // One step a window at most. Raising takes 8 of 15 boundaries in the warm-up and 37 of 120
  // later; lowering takes all 15, then 109, so the regime rises more readily than it falls.
  if (over > (s_.warming_up ? 0.5 : 0.3) && s_.regime < 5) {
    s_.regime += 1;
  } else if (under > (s_.warming_up ? 0.95 : 0.9) && s_.regime >= 2) {
    s_.regime -= 1;
  }
  s_.counted = 0;
  s_.over = 0;
  s_.under = 0;
  s_.warming_up = false;
  return s_.regime != before;
}

bool RegimeDetector::Validate(const Snapshot& s) {
  if (s.regime < 1 || s.regime > 5) return false;
  if (s.counted >= (s.warming_up ? kWarmUpWindow : kWindow)) return false;
  return s.over <= s.counted && s.under <= s.counted;
}

bool RegimeDetector::Restore(const Snapshot& s) {
  if (!Validate(s)) return false;
  s_ = s;
  return true;
}

// ---- EmuDomain ----

void EmuDomain::OnRawTick(uint64_t n) {
  if (OutOfLoop(n)) {
    tick_ += 1;
  } else if (tick_ < anchor_tick_ + uint64_t(regime_)) {
    tick_ += 1;
  } else {
    // With anchor 100 and regime 2 the tick stops at 102; further ticks land here until a boundary
    // moves the anchor.
    overflow_ += 1;
  }
}

void EmuDomain::OnDeferredTick(uint64_t n) {
  if (paced_) {
    tick_ += 1;
    return;
  }
  OnRawTick(n);
}

void EmuDomain::OnBoundary(uint64_t n) {
  boundaries_ += 1;
  // The first boundary after ReAnchor or a long gap just sets an anchor, as there is no frame to
  // measure.
  if (OutOfLoop(n)) {
    Reseed(n, true);
    return;
  }
  // Paced ticks count as they come, so a boundary adds none and leaves no carry.
  if (paced_) {
    carry_ = 0;
    anchor_tick_ = tick_;
    anchor_source_ = n;
    return;
  }
  const uint64_t elapsed = n - anchor_source_;  // at most kLoopGap here
  // Taken before the detector runs: a new regime limits the next frame, not the one ending here.
  const int32_t regime = regime_;
  if (regime_pin_ <= 0) {
    const int64_t lag = std::max<int64_t>(0, int64_t(arrival_) - int64_t(anchor_source_));
    if (detector_.OnBoundary(lag, int64_t(elapsed))) regime_ = detector_.regime();
  }
  const uint64_t counted = tick_ > anchor_tick_ ? tick_ - anchor_tick_ : 0;
  const uint64_t a = BoundaryAdvance(uint64_t(regime), counted, elapsed, carry_, &carry_);
  if (anchor_tick_ + a > tick_) tick_ = anchor_tick_ + a;
  anchor_tick_ = tick_;
  anchor_source_ = n;
}

// With max 2 and min 0, an elapsed of 3 and carry 0 give 2 and carry -1; an elapsed of 1 next
// gives 2 again and carry 0, so the field held back is made up.
uint64_t EmuDomain::BoundaryAdvance(uint64_t max, uint64_t min, uint64_t elapsed, int64_t carry,
                                    int64_t* new_carry) {
  const int64_t raw = int64_t(elapsed) - carry + 1;
  uint64_t a = raw > 0 ? uint64_t(raw) : 0;
  a = std::min(a, max);
  // Applied last, so ticks already counted win over a regime pinned lower in mid-frame and the
  // domain does not run back.
  a = std::max(a, min);
  if (new_carry) *new_carry = carry - int64_t(elapsed) + int64_t(a);
  return a;
}

void EmuDomain::ReAnchor(uint64_t n) {
  boundaries_ = 0;
  Reseed(n, false);
}

void EmuDomain::Reseed(uint64_t n, bool anchored) {
  // Seeding comes first because PinnedOrDetected reads the detector. tick_ is left alone, so game
  // time does not jump.
  detector_.Seed();
  regime_ = PinnedOrDetected();
  carry_ = 0;
  anchor_tick_ = tick_;
  anchor_source_ = n;
  anchored_ = anchored;
}

void EmuDomain::SetRegimePin(int32_t pin) {
  regime_pin_ = (pin >= 1 && pin <= 5) ? pin : -1;
  regime_ = PinnedOrDetected();
}

bool EmuDomain::InLoop(uint64_t n) const { return anchored_ && n - anchor_source_ < kLoopGap + 1; }

EmuDomain::Snapshot EmuDomain::Capture() const {
  Snapshot s;
  s.tick = tick_;
  s.anchor_tick = anchor_tick_;
  s.anchor_source = anchor_source_;
  s.arrival = arrival_;
  s.boundaries = boundaries_;
  s.carry = carry_;
  s.regime = regime_;
  s.regime_pin = regime_pin_;
  s.anchored = anchored_;
  s.suppressed = suppressed_;
  s.paced = paced_;
  s.detector = detector_.Capture();
  return s;
}

bool EmuDomain::Validate(const Snapshot& s, uint64_t n) {
  const int64_t limit = int64_t(kLimit);
  if (n >= kLimit || s.tick >= kLimit || s.boundaries >= kLimit) return false;
  if (s.carry <= -limit || s.carry >= limit) return false;
  if (s.anchor_tick > s.tick || s.anchor_source > n || s.arrival > n) return false;
  if (s.regime < 1 || s.regime > 5) return false;
  if (!(s.regime_pin == -1 || (s.regime_pin >= 1 && s.regime_pin <= 5))) return false;
  if (!RegimeDetector::Validate(s.detector)) return false;
  // The regime in use follows from the pin, or else from the detector, so a snapshot where they
  // disagree is refused.
  return s.regime == (s.regime_pin > 0 ? s.regime_pin : s.detector.regime);
}

bool EmuDomain::Restore(const Snapshot& s, uint64_t n) {
  if (!Validate(s, n)) return false;
  tick_ = s.tick;
  anchor_tick_ = s.anchor_tick;
  anchor_source_ = s.anchor_source;
  arrival_ = s.arrival;
  boundaries_ = s.boundaries;
  carry_ = s.carry;
  regime_ = s.regime;
  regime_pin_ = s.regime_pin;
  anchored_ = s.anchored;
  suppressed_ = s.suppressed;
  paced_ = s.paced;
  detector_.Restore(s.detector);
  return true;
}

// ---- DerivedClocks ----

void DerivedClocks::SetPerField(uint32_t rate) {
  rate_ = rate == 0 ? 60 : rate;
  bus_per_field_ = 147456000ull / rate_;
  bus16_per_field_ = 9216000ull / rate_;
  t0_per_field_ = 576000ull / rate_;
  lines_per_field_ = rate_ == 50 ? 312 : 262;
  core_per_field_ = 294912000ull / rate_;
}

void DerivedClocks::SetFieldHz(uint32_t rate) {
  // Must precede SetPerField, which replaces the old per-field values. 60 fields at 60 Hz and then
  // 50 at 50 Hz make 576,000 + 576,000 T0 counts.
  anchor_ = AnchorAt(tick_);
  SetPerField(rate);
}

DerivedClocks::Anchor DerivedClocks::AnchorAt(uint64_t t) const {
  const uint64_t d = t - anchor_.tick;
  Anchor a;
  a.tick = t;
  a.bus = anchor_.bus + d * bus_per_field_;
  a.bus16 = anchor_.bus16 + d * bus16_per_field_;
  a.t0 = anchor_.t0 + d * t0_per_field_;
  a.lines = anchor_.lines + d * lines_per_field_;
  a.core = anchor_.core + d * core_per_field_;
  return a;
}

uint64_t DerivedClocks::RtcEpochSeconds() const {
  return rtc_frozen_ ? kRtcEpoch : kRtcEpoch + tick_ / rate_;
}

CivilTime DerivedClocks::EpochToCivil(uint64_t seconds) {
  // Days to civil date over 400-year eras of 146,097 days, years starting in March.
  const int64_t z = int64_t(seconds / 86400) + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;                                    // [0, 146096]
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);             // [0, 365]
  const int64_t mp = (5 * doy + 2) / 153;                                   // [0, 11], March = 0
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began in March. For second 0, yoe 369 and era 4 give
  // 1969, and month 1 makes it 1970.
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  const uint64_t tod = seconds % 86400;
  CivilTime c;
  c.year = int32_t(year);
  c.month = int32_t(month);
  c.day = int32_t(day);
  c.hour = int32_t(tod / 3600);
  c.minute = int32_t(tod / 60 % 60);
  c.second = int32_t(tod % 60);
  return c;
}

uint32_t DerivedClocks::HeartbeatTicksFor(uint64_t us) {
  // Half a field is added to round to the nearest: 25,000 us gives 1 and 25,001 gives 2. The floor
  // of 1 keeps IopHeartbeatBeats from dividing by zero.
  return uint32_t(std::max<uint64_t>(1, (us + 8333) / 16667));
}

uint32_t DerivedClocks::HeartbeatTicksFor(uint64_t us, uint32_t rate) {
  if (rate == 0 || rate == 60) return HeartbeatTicksFor(us);
  const uint64_t p = 1000000ull / rate;
  if (p == 0) return 1;
  return uint32_t(std::max<uint64_t>(1, (us + p / 2) / p));
}

uint64_t DerivedClocks::IopHeartbeatBeats(uint64_t us) const {
  return tick_ / HeartbeatTicksFor(us, rate_);
}

uint64_t DerivedClocks::CdvdBudgetKbSince(uint64_t t) const {
  const uint64_t d = tick_ > t ? tick_ - t : 0;
  if (rate_ == 60) return d * 256;
  // Multiplied first to keep the fraction: 5 fields at 50 Hz give 1,536 KB, not 5 times 307.
  return d * 15360 / rate_;
}

std::function<uint64_t()> DerivedClocks::KernelTimerClock() const {
  // The count is worked out at each call, so a rate change shows at once; this object must outlive
  // the function.
  return [this] { return T0Counts(); };
}

std::function<uint64_t()> DerivedClocks::SyscallTickClock() const {
  return [this] { return tick_; };
}

}  // namespace orvo
