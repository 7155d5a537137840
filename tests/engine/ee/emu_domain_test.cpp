/*
 * Checks how raw source ticks turn into an emulated field count, and how other clocks are worked
 * out from that count. The EmuDomain tests pin a regime, anchor at source 0 and then feed in
 * arrivals, ticks and boundaries; the boundary settles how far the tick moves. Without a pin the
 * regime comes from the domain's RegimeDetector, which is also tested alone. Snapshots are checked
 * against a source count before they replace any state. DerivedClocks follows the variable it was
 * built on, so its tests pass time by changing a local tick.
 */
#include "engine/ee/emu_domain.h"

#include <gtest/gtest.h>

namespace {

using orvo::CivilTime;
using orvo::DerivedClocks;
using orvo::EmuDomain;
using orvo::RegimeDetector;

// One unpaced boundary as the clock runs it: arrival, `inline_ticks` raw ticks, the boundary step.
void RunBoundary(EmuDomain& d, uint64_t& source, int inline_ticks) {
  // The arrival is noted before the inline ticks raise the source, so it holds the count from
  // before this boundary's work.
  d.NoteArrival(source);
  // The source is raised before it is passed, so ticks are numbered from 1 and the boundary sees
  // the last number. The reference carries the count into the next call.
  for (int i = 0; i < inline_ticks; ++i) d.OnRawTick(++source);
  d.OnBoundary(source);
}

TEST(EmuDomain, PinnedDeterministicBoundaryAdvancesOneFieldEach) {
  EmuDomain d;
  d.SetRegimePin(1);
  d.ReAnchor(0);
  uint64_t source = 0;
  for (int i = 0; i < 100; ++i) RunBoundary(d, source, 1);
  EXPECT_EQ(d.tick(), 100u);
  EXPECT_EQ(d.carry(), 0);
  EXPECT_TRUE(d.anchored());
  EXPECT_EQ(d.overflow(), 0u);
}

TEST(EmuDomain, UnpacedBoundaryCountsAtMostTheRegimeOfRawTicks) {
  EmuDomain d;
  d.SetRegimePin(1);
  d.ReAnchor(0);
  uint64_t source = 0;
  RunBoundary(d, source, 1);  // anchors
  RunBoundary(d, source, 3);  // three raw ticks inside one boundary: one counts
  // Four raw ticks went in: one from the first boundary and three from the second. Two count, and
  // the other two are recorded as overflow and not lost silently.
  EXPECT_EQ(d.tick(), 2u);
  EXPECT_EQ(d.overflow(), 2u);
}

// Pacing lifts the limit seen in the test above: under the same regime of 1, three deferred ticks
// in one boundary all count.
TEST(EmuDomain, PacedDeferredTicksAllCount) {
  EmuDomain d;
  d.SetRegimePin(1);
  d.SetPaced(true);
  d.ReAnchor(0);
  uint64_t source = 0;
  d.OnDeferredTick(++source);
  d.OnBoundary(source);
  // Read after a first boundary, so that the difference below covers just the three ticks that
  // follow.
  const uint64_t before = d.tick();
  for (int i = 0; i < 3; ++i) d.OnDeferredTick(++source);
  d.OnBoundary(source);
  EXPECT_EQ(d.tick() - before, 3u);
  EXPECT_EQ(d.carry(), 0);
  EXPECT_EQ(d.anchor_tick(), d.tick());
}

TEST(EmuDomain, GapOfMoreThanSixCountsReanchors) {
  EmuDomain d;
  d.SetRegimePin(2);
  d.ReAnchor(0);
  uint64_t source = 0;
  RunBoundary(d, source, 1);
  source += 7;  // seven counts pass outside the loop
  // The last boundary was at source 1. The gap takes the source to 8 and this tick makes it 9,
  // eight counts on and past the limit of six.
  d.OnRawTick(++source);
  EXPECT_FALSE(d.InLoop(source));
  d.OnBoundary(source);
  EXPECT_EQ(d.anchor_source(), source);
  EXPECT_TRUE(d.InLoop(source));
}

// In all rows the new carry is the old carry plus the result minus the elapsed ticks, as in 0 + 2
// - 1 = 1 for the second. The result stays between min and max.
TEST(EmuDomain, BoundaryAdvanceRule) {
  struct Case {
    uint64_t max, min, elapsed;
    int64_t carry;
    uint64_t a;
    int64_t new_carry;
  } cases[] = {
      {1, 1, 1, 0, 1, 0},   // one tick, one field
      {3, 0, 1, 0, 2, 1},   // elapsed 1 gives 2 under a regime of 3, carrying 1
      {3, 0, 1, 1, 1, 1},   // the carry eats one
      {1, 0, 0, 5, 0, 5},   // a carry ahead of the elapsed ticks: nothing moves
      {2, 2, 0, 0, 1 + 1, 2},
  };
  for (const Case& c : cases) {
    // No row expects 99, so a carry that is never written shows up as a failure.
    int64_t carry = 99;
    EXPECT_EQ(EmuDomain::BoundaryAdvance(c.max, c.min, c.elapsed, c.carry, &carry), c.a);
    EXPECT_EQ(carry, c.new_carry);
  }
}

TEST(EmuDomain, SetRegimePinOutsideRangeUnpins) {
  EmuDomain d;
  d.SetRegimePin(3);
  EXPECT_EQ(d.regime(), 3);
  // A pin out of range is not clamped and does not leave the old pin of 3 in force; it hands the
  // regime back to the detector.
  d.SetRegimePin(6);
  EXPECT_EQ(d.regime_pin(), -1);
  EXPECT_EQ(d.regime(), d.detector().regime());
}

// Five boundaries of one tick each leave the source at 5, so the snapshot is consistent with a
// source count of 5.
EmuDomain::Snapshot GoodSnapshot() {
  EmuDomain d;
  d.SetRegimePin(1);
  d.ReAnchor(0);
  uint64_t source = 0;
  for (int i = 0; i < 5; ++i) RunBoundary(d, source, 1);
  return d.Capture();
}

// A case spoils one rule of a good snapshot. Where a second field changes too, it keeps another
// rule satisfied: the tick of L also resets the anchor tick, and regime 0 also drops the pin.
TEST(EmuDomain, ValidateRefusesInconsistentSnapshots) {
  const uint64_t n = 5;
  ASSERT_TRUE(EmuDomain::Validate(GoodSnapshot(), n));
  struct Case {
    const char* what;
    void (*change)(EmuDomain::Snapshot&);
  } cases[] = {
      {"regime disagrees with pin", [](EmuDomain::Snapshot& s) { s.regime_pin = 2; s.regime = 1; }},
      {"carry of L", [](EmuDomain::Snapshot& s) { s.carry = int64_t(EmuDomain::kLimit); }},
      {"carry of -L", [](EmuDomain::Snapshot& s) { s.carry = -int64_t(EmuDomain::kLimit); }},
      {"anchor above tick", [](EmuDomain::Snapshot& s) { s.anchor_tick = s.tick + 1; }},
      {"tick of L", [](EmuDomain::Snapshot& s) { s.tick = EmuDomain::kLimit; s.anchor_tick = 0; }},
      {"boundaries of L", [](EmuDomain::Snapshot& s) { s.boundaries = EmuDomain::kLimit; }},
      {"anchor source above n", [](EmuDomain::Snapshot& s) { s.anchor_source = 6; }},
      {"arrival above n", [](EmuDomain::Snapshot& s) { s.arrival = 6; }},
      {"regime 0", [](EmuDomain::Snapshot& s) { s.regime = 0; s.regime_pin = -1; }},
      {"pin 0", [](EmuDomain::Snapshot& s) { s.regime_pin = 0; }},
      {"detector regime 6", [](EmuDomain::Snapshot& s) { s.regime_pin = 1; s.detector.regime = 6; }},
      {"detector window full", [](EmuDomain::Snapshot& s) { s.detector.counted = 15; }},
      {"detector over above counted", [](EmuDomain::Snapshot& s) { s.detector.counted = 2; s.detector.over = 3; }},
  };
  for (const Case& c : cases) {
    EmuDomain::Snapshot s = GoodSnapshot();
    c.change(s);
    EXPECT_FALSE(EmuDomain::Validate(s, n)) << c.what;
    EmuDomain d;
    // Restore must refuse before it writes anything, so the tick and the pin are compared with
    // their values from before the call.
    const EmuDomain::Snapshot before = d.Capture();
    EXPECT_FALSE(d.Restore(s, n)) << c.what;
    EXPECT_EQ(d.Capture().tick, before.tick) << c.what;
    EXPECT_EQ(d.Capture().regime_pin, before.regime_pin) << c.what;
  }
  // The source count has the same limit, and it is refused even beside a good snapshot.
  EXPECT_FALSE(EmuDomain::Validate(GoodSnapshot(), EmuDomain::kLimit));
  // The bound is the quotient 2^64 / 4,915,200, so no derived clock of an accepted tick overflows.
  EXPECT_EQ(EmuDomain::kLimit, ~0ull / 4915200ull);
  EXPECT_GT((EmuDomain::kLimit - 1) * 4915200ull, EmuDomain::kLimit);
}

TEST(EmuDomain, RestoreCopiesTheDetectorAndKeepsOverflow) {
  EmuDomain source;
  source.SetRegimePin(-1);
  source.ReAnchor(0);
  EmuDomain::Snapshot s = source.Capture();
  // These values keep the snapshot valid: 7 is below the full window of 15, and 3 is not above 7.
  s.detector.counted = 7;
  s.detector.over = 3;
  s.tick = 40;
  s.anchor_tick = 39;
  EmuDomain d;
  d.SetRegimePin(1);
  d.ReAnchor(0);
  uint64_t n = 0;
  RunBoundary(d, n, 1);
  RunBoundary(d, n, 3);  // two overflow
  ASSERT_TRUE(d.Restore(s, 50));
  EXPECT_EQ(d.tick(), 40u);
  EXPECT_EQ(d.regime_pin(), -1);
  EXPECT_EQ(d.detector().Capture().counted, 7u);
  // The 2 is the target's own count from before the restore, not something taken from the
  // snapshot.
  EXPECT_EQ(d.overflow(), 2u);
}

TEST(RegimeDetector, RaisesAfterAWarmUpWindowOfOverlongFrames) {
  RegimeDetector r;
  // The loop stops one call short of the window, so the call that decides is checked by itself
  // below.
  for (uint32_t i = 0; i + 1 < RegimeDetector::kWarmUpWindow; ++i) EXPECT_FALSE(r.OnBoundary(0, 2));
  EXPECT_TRUE(r.OnBoundary(0, 2));  // 15 of 15 over the regime of 1
  EXPECT_EQ(r.regime(), 2);
  EXPECT_FALSE(r.Capture().warming_up);
  EXPECT_EQ(r.Capture().counted, 0u);
  // After warm-up the window is 120 and 0.9 of arrivals well inside the regime lowers it.
  for (uint32_t i = 0; i + 1 < RegimeDetector::kWindow; ++i) EXPECT_FALSE(r.OnBoundary(0, 1));
  EXPECT_TRUE(r.OnBoundary(0, 1));
  EXPECT_EQ(r.regime(), 1);
}

TEST(RegimeDetector, AWindowWithoutAClearMajorityKeepsTheRegime) {
  RegimeDetector r;
  for (uint32_t i = 0; i < RegimeDetector::kWarmUpWindow; ++i) EXPECT_FALSE(r.OnBoundary(0, i % 2 ? 2 : 1));
  EXPECT_EQ(r.regime(), 1);  // 7 of 15 over: not above one half
  // Warm-up ends after its first window even when that window changes nothing.
  EXPECT_FALSE(r.Capture().warming_up);
}

TEST(DerivedClocks, PerFieldValuesAt60And50) {
  uint64_t tick = 0;
  DerivedClocks c(tick);
  EXPECT_EQ(c.bus_per_field(), 2457600u);
  EXPECT_EQ(c.bus16_per_field(), 153600u);
  EXPECT_EQ(c.t0_per_field(), 9600u);
  EXPECT_EQ(c.lines_per_field(), 262u);
  EXPECT_EQ(c.core_per_field(), 4915200u);
  c.SetFieldHz(50);
  EXPECT_EQ(c.t0_per_field(), 11520u);
  EXPECT_EQ(c.lines_per_field(), 312u);
  // A rate of 0 selects 60 and does not keep the 50 set before it.
  c.SetFieldHz(0);
  EXPECT_EQ(c.rate(), 60u);
}

TEST(DerivedClocks, RateChangeFoldsTheTotalsAndNeverGoesBack) {
  uint64_t tick = 0;
  DerivedClocks c(tick);
  tick = 600;
  // The 600 fields so far are banked at the old rate: 600 * 9600 = 5,760,000. Recomputing them at
  // 50 Hz would make the clock jump to 6,912,000.
  c.SetFieldHz(50);
  EXPECT_EQ(c.anchor().t0, 5760000u);
  EXPECT_EQ(c.anchor().tick, 600u);
  EXPECT_EQ(c.T0Counts(), 5760000u);
  tick = 601;
  EXPECT_EQ(c.T0Counts(), 5760000u + 11520u);
  const DerivedClocks::Anchor a = c.AnchorAt(601);
  EXPECT_EQ(a.lines, 600u * 262 + 312);
  EXPECT_EQ(a.core, 600u * 4915200 + 294912000u / 50);
}

// The two rows for 2100 are one second apart and step from 28 February straight to 1 March.
TEST(DerivedClocks, EpochToCivil) {
  struct Case {
    uint64_t s;
    CivilTime c;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {1118836800, {2005, 6, 15, 12, 0, 0}},
      {951782400, {2000, 2, 29, 0, 0, 0}},       // leap day of a 400-year leap year
      {4107542399, {2100, 2, 28, 23, 59, 59}},   // 2100 is not a leap year
      {4107542400, {2100, 3, 1, 0, 0, 0}},
      {253402300799, {9999, 12, 31, 23, 59, 59}},
  };
  for (const Case& c : cases) EXPECT_EQ(DerivedClocks::EpochToCivil(c.s), c.c) << c.s;
}

TEST(DerivedClocks, RealTimeClockFrozenOrAdvancing) {
  uint64_t tick = 125;
  DerivedClocks c(tick);
  // At 60 fields a second, 125 ticks are two whole seconds, and the remaining 5 add nothing.
  EXPECT_EQ(c.RtcEpochSeconds(), 1118836800u + 2);
  c.SetRtcFrozen(true);
  EXPECT_EQ(c.RtcEpochSeconds(), 1118836800u);
  EXPECT_EQ(c.Rtc(), (CivilTime{2005, 6, 15, 12, 0, 0}));
}

// A period is rounded to the nearest number of fields, but never below 1. The values fit a 60 Hz
// field of 16,667 us: 25,001 rounds up to 2 and 25,000 stays at 1.
TEST(DerivedClocks, HeartbeatsAndReadBudgets) {
  EXPECT_EQ(DerivedClocks::HeartbeatTicksFor(0), 1u);
  EXPECT_EQ(DerivedClocks::HeartbeatTicksFor(8333), 1u);
  EXPECT_EQ(DerivedClocks::HeartbeatTicksFor(25001), 2u);
  EXPECT_EQ(DerivedClocks::HeartbeatTicksFor(25000), 1u);
  EXPECT_EQ(DerivedClocks::HeartbeatTicksFor(25001, 60), 2u);
  EXPECT_EQ(DerivedClocks::HeartbeatTicksFor(30000, 50), 2u);  // 20,000 us a field
  EXPECT_EQ(DerivedClocks::HeartbeatTicksFor(29999, 50), 1u);
  uint64_t tick = 100;
  DerivedClocks c(tick);
  EXPECT_EQ(c.IopHeartbeatBeats(33334), 50u);  // 2 fields a beat
  EXPECT_EQ(c.CdvdBudgetKbSince(90), 2560u);
  EXPECT_EQ(c.CdvdBudgetKbSince(200), 0u);  // a start ahead of the tick gives nothing
  c.SetFieldHz(50);
  // Both rates give 15,360 KB a second: 10 fields at 60 Hz make 2560, and 5 at 50 Hz make 1536. A
  // field at 50 Hz is 307.2 KB, so rounding per field first would lose a unit here.
  EXPECT_EQ(c.CdvdBudgetKbSince(95), 1536u);
}

TEST(DerivedClocks, KernelClocksFollowTheTick) {
  uint64_t tick = 3;
  DerivedClocks c(tick);
  // The clocks are fetched once and called again after the tick moves, so they must read it at
  // call time: 3 * 9600 = 28,800, then 4 * 9600 = 38,400.
  auto timer = c.KernelTimerClock();
  auto ticks = c.SyscallTickClock();
  EXPECT_EQ(timer(), 28800u);
  tick = 4;
  EXPECT_EQ(timer(), 38400u);
  EXPECT_EQ(ticks(), 4u);
}

}  // namespace
