// The emulated clock domain: the game's time as a count of fields (the domain tick), how far it
// moves at each frame boundary, the regime detector that estimates the fields a frame takes, and
// the console clocks derived from the domain tick (bus, bus/16, T0, scan lines, core cycles, the
// real-time clock, heartbeats and disc read budgets).
//
// Framework code: it depends on nothing of the host runtime, so the kernel model can use it too.
// Everything here runs on the game thread and is not locked.
#pragma once

#include <cstdint>
#include <functional>

namespace orvo {

namespace ee {
class SyscallTable;
}

// Estimates how many fields a game frame takes (1 to 5) from the boundaries it sees.
class RegimeDetector {
 public:
  struct Snapshot {
    int32_t regime = 1;
    uint32_t counted = 0;  // boundaries counted in the current window
    uint32_t over = 0;     // boundaries whose elapsed ticks exceeded the regime
    uint32_t under = 0;    // boundaries that arrived well inside the regime
    bool warming_up = true;
  };

  static constexpr uint32_t kWarmUpWindow = 15;
  static constexpr uint32_t kWindow = 120;

  void Seed() { s_ = Snapshot{}; }
  // One boundary: `lag` ticks between the anchor and the arrival, `elapsed` ticks between the
  // anchor and the boundary. True when the regime changed (it applies from the next boundary).
  bool OnBoundary(int64_t lag, int64_t elapsed);
  int32_t regime() const { return s_.regime; }

  Snapshot Capture() const { return s_; }
  static bool Validate(const Snapshot& s);
  bool Restore(const Snapshot& s);  // false, changing nothing, when Validate refuses

 private:
  Snapshot s_;
};

class EmuDomain {
 public:
  // Saved in this order; the overflow counter is not part of it.
  struct Snapshot {
    uint64_t tick = 0;
    uint64_t anchor_tick = 0;
    uint64_t anchor_source = 0;
    uint64_t arrival = 0;
    uint64_t boundaries = 0;
    int64_t carry = 0;
    int32_t regime = 1;
    int32_t regime_pin = -1;
    bool anchored = false;
    bool suppressed = false;
    bool paced = false;
    RegimeDetector::Snapshot detector;
  };

  // Bound on every count a snapshot may hold: 2^64 / 4,915,200 (core cycles a field at 60 Hz),
  // so that no derived clock of an accepted snapshot can overflow.
  static constexpr uint64_t kLimit = 3752999689475ull;
  // A boundary more than this many tick-source counts after the last one re-anchors the domain.
  static constexpr uint64_t kLoopGap = 6;

  // One fired tick whose tick-source count is now `n`.
  void OnRawTick(uint64_t n);
  // A deferred tick (one the pacer produced): in a paced domain it always counts.
  void OnDeferredTick(uint64_t n);
  void NoteArrival(uint64_t n) { arrival_ = n; }
  void OnBoundary(uint64_t n);
  void ReAnchor(uint64_t n);
  void Reseed(uint64_t n, bool anchored);
  void SetRegimePin(int32_t pin);
  bool InLoop(uint64_t n) const;
  void SetSuppressed(bool suppressed) { suppressed_ = suppressed; }
  void SetPaced(bool paced) { paced_ = paced; }

  // The advance rule of one boundary: a = elapsed - carry + 1 when positive, else 0, kept within
  // [min, max]; the new carry is carry - elapsed + a.
  static uint64_t BoundaryAdvance(uint64_t max, uint64_t min, uint64_t elapsed, int64_t carry,
                                  int64_t* new_carry);

  Snapshot Capture() const;
  // Whether a snapshot is consistent against the tick-source count `n`.
  static bool Validate(const Snapshot& s, uint64_t n);
  // Copies every snapshot field (the detector's too) only when Validate accepts it.
  bool Restore(const Snapshot& s, uint64_t n);

  // The domain tick; its address is what the derived clocks read.
  const uint64_t& tick() const { return tick_; }
  uint64_t anchor_tick() const { return anchor_tick_; }
  uint64_t anchor_source() const { return anchor_source_; }
  uint64_t boundaries() const { return boundaries_; }
  int64_t carry() const { return carry_; }
  int32_t regime() const { return regime_; }
  int32_t regime_pin() const { return regime_pin_; }
  bool anchored() const { return anchored_; }
  bool paced() const { return paced_; }
  uint64_t overflow() const { return overflow_; }
  const RegimeDetector& detector() const { return detector_; }

 private:
  bool OutOfLoop(uint64_t n) const {
    return !anchored_ || n - anchor_source_ > kLoopGap || suppressed_;
  }
  int32_t PinnedOrDetected() const { return regime_pin_ > 0 ? regime_pin_ : detector_.regime(); }

  uint64_t tick_ = 0;  // first member: the domain tick
  uint64_t anchor_tick_ = 0;
  uint64_t anchor_source_ = 0;
  uint64_t arrival_ = 0;
  uint64_t boundaries_ = 0;
  bool anchored_ = false;
  int64_t carry_ = 0;
  int32_t regime_ = 1;
  int32_t regime_pin_ = -1;
  bool suppressed_ = false;
  bool paced_ = false;
  uint64_t overflow_ = 0;
  RegimeDetector detector_;
};

// The civil date and time: year, month 1..12, day 1..31, hour, minute, second.
struct CivilTime {
  int32_t year = 1970;
  int32_t month = 1;
  int32_t day = 1;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  bool operator==(const CivilTime&) const = default;
};

// The console's clocks derived from the domain tick.
class DerivedClocks {
 public:
  // The fixed real-time-clock epoch: 2005-06-15 12:00:00.
  static constexpr uint64_t kRtcEpoch = 1118836800ull;

  // The tick counter and the five totals at one tick.
  struct Anchor {
    uint64_t tick = 0;
    uint64_t bus = 0;
    uint64_t bus16 = 0;
    uint64_t t0 = 0;
    uint64_t lines = 0;
    uint64_t core = 0;
  };

  explicit DerivedClocks(const uint64_t& tick) : tick_(tick) { SetPerField(60); }
  DerivedClocks(const DerivedClocks&) = delete;
  DerivedClocks& operator=(const DerivedClocks&) = delete;

  // Folds the time since the anchor into the totals at the old rate, then switches to `rate`
  // (0 reads as 60) anchored at the current tick. The totals never move backwards.
  void SetFieldHz(uint32_t rate);
  void SetRtcFrozen(bool frozen) { rtc_frozen_ = frozen; }
  bool rtc_frozen() const { return rtc_frozen_; }

  // The totals at tick `t`, counted from the anchor at the current per-field values.
  Anchor AnchorAt(uint64_t t) const;
  // Takes over a saved anchor (tick and totals); the per-field values stay those of the rate.
  void SetAnchor(const Anchor& anchor) { anchor_ = anchor; }
  const Anchor& anchor() const { return anchor_; }

  uint32_t rate() const { return rate_; }
  uint64_t bus_per_field() const { return bus_per_field_; }
  uint64_t bus16_per_field() const { return bus16_per_field_; }
  uint64_t t0_per_field() const { return t0_per_field_; }
  uint64_t lines_per_field() const { return lines_per_field_; }
  uint64_t core_per_field() const { return core_per_field_; }
  uint64_t tick() const { return tick_; }
  // T0 counts at the current tick.
  uint64_t T0Counts() const { return anchor_.t0 + (tick_ - anchor_.tick) * t0_per_field_; }

  uint64_t RtcEpochSeconds() const;
  CivilTime Rtc() const { return EpochToCivil(RtcEpochSeconds()); }
  // Proleptic Gregorian date and time of `seconds` since 1970-01-01 00:00:00.
  static CivilTime EpochToCivil(uint64_t seconds);

  // Fields nearest to `us` microseconds at 60 Hz, at least 1.
  static uint32_t HeartbeatTicksFor(uint64_t us);
  // The same at `rate` (0 or 60: as above; otherwise in whole microseconds a field).
  static uint32_t HeartbeatTicksFor(uint64_t us, uint32_t rate);
  uint64_t IopHeartbeatBeats(uint64_t us) const;
  // Disc read budget in KB since tick `t`: 15,360 KB a second of emulated time.
  uint64_t CdvdBudgetKbSince(uint64_t t) const;

  // The kernel model's clocks: the kernel timer reads T0 counts at the current tick, the
  // system-call table reads the domain tick. Both keep a reference to this object.
  std::function<uint64_t()> KernelTimerClock() const;
  std::function<uint64_t()> SyscallTickClock() const;
  // Installs both: the timer clock with `wait` into the kernel timer, the tick clock into
  // `table`. Defined with the kernel model (orvo_kernel), which owns both receivers.
  void InstallKernelClocks(ee::SyscallTable& table, std::function<void(uint64_t)> wait) const;

 private:
  void SetPerField(uint32_t rate);

  const uint64_t& tick_;
  bool rtc_frozen_ = false;
  uint32_t rate_ = 60;
  uint64_t bus_per_field_ = 0;
  uint64_t bus16_per_field_ = 0;
  uint64_t t0_per_field_ = 0;
  uint64_t lines_per_field_ = 0;
  uint64_t core_per_field_ = 0;
  Anchor anchor_;
};

}  // namespace orvo
