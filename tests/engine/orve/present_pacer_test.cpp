/*
 * Checks how the pacer turns a rate into a grid of display slots. SetRate fixes the period and
 * drops any grid, the first NextSlotNs or OnTickEdge call anchors a new one, and SlotServed
 * records what was shown and how late. Only 120, 144 and 240 keep a grid here; the other rates
 * answer with now. Times are nanoseconds passed in by the tests, so only the sleep test reads the
 * clock.
 */
#include "engine/orve/present_pacer.h"

#include <gtest/gtest.h>

#include <string>

namespace orvo::orve {
namespace {

using P = PresentPacer;

TEST(PresentPacer, ParseAcceptsWholeNamesCaseInsensitively) {
  struct Case {
    const char* text;
    bool ok;
    P::Rate rate;
  } cases[] = {
      {"240", true, P::k240},      {"UNCAPPED", true, P::kUncapped}, {"UnCapped", true, P::kUncapped},
      {"30", true, P::k30},        {"", false, P::k30},              {"60 ", false, P::k30},
      {"1440", false, P::k30},     {"uncappedxxxxxxxx", false, P::k30}, {"120\n", false, P::k30},
  };
  for (const Case& c : cases) {
    // The refused rows expect k30, the starting value, so they also check that a failed parse
    // leaves the output alone.
    P::Rate out = P::k30;
    EXPECT_EQ(P::Parse(c.text, &out), c.ok) << c.text;
    EXPECT_EQ(out, c.rate) << c.text;
  }
  P::Rate out = P::k144;
  EXPECT_FALSE(P::Parse(nullptr, &out));
  EXPECT_FALSE(P::Parse("60", nullptr));
  EXPECT_EQ(out, P::k144);
}

TEST(PresentPacer, NamesHzAndSlotsPerTick) {
  EXPECT_STREQ(P::Name(P::kUncapped), "uncapped");
  // A value outside the named rates is treated as 60, by Name and Hz alike.
  EXPECT_STREQ(P::Name(static_cast<P::Rate>(7)), "60");
  EXPECT_EQ(P::Hz(static_cast<P::Rate>(7)), 60u);
  EXPECT_EQ(P::Hz(P::kUncapped), 0u);
  EXPECT_EQ(P::SlotsPerTick(P::k120, 60), 2u);
  // Only a whole number of slots counts: 144 / 60 = 2.4 gives 0, as does 240 / 50 = 4.8 below,
  // while 240 / 60 gives 4.
  EXPECT_EQ(P::SlotsPerTick(P::k144, 60), 0u);
  EXPECT_EQ(P::SlotsPerTick(P::k240, 60), 4u);
  EXPECT_EQ(P::SlotsPerTick(P::k30, 60), 0u);
  EXPECT_EQ(P::SlotsPerTick(P::k240, 50), 0u);
  EXPECT_EQ(P::SlotsPerTick(P::k60, 0), 0u);
  EXPECT_EQ(P::SlotsPerTick(P::kUncapped, 60), 0u);
}

TEST(PresentPacer, PeriodsAreTruncated) {
  P p;
  struct Case {
    P::Rate rate;
    int64_t period;
  } cases[] = {{P::k30, 33333333}, {P::k60, 16666666}, {P::k120, 8333333},
               {P::k144, 6944444}, {P::k240, 4166666}, {P::kUncapped, 0}};
  for (const Case& c : cases) {
    p.SetRate(c.rate);
    EXPECT_EQ(p.period(), c.period);
  }
}

TEST(PresentPacer, GridAt240AnchorsServesAndReanchorsWhenBehind) {
  P p;
  p.SetRate(P::k240);
  const int64_t t = 1000000000;
  EXPECT_EQ(p.NextSlotNs(t), t);
  EXPECT_TRUE(p.anchored());
  p.SlotServed(t, t);
  EXPECT_EQ(p.NextSlotNs(t + 1), t + 4166666);
  // The slot due at t + 4,166,666 is 5,833,334 ns behind by now, so the grid restarts at now
  // instead of working through missed slots.
  EXPECT_EQ(p.NextSlotNs(t + 10000000), t + 10000000);
  EXPECT_EQ(p.anchors(), 2u);
}

// An edge later than now (one that has not come yet) would hold every slot back behind pictures
// that keep coming: a slot more than two periods ahead starts the grid again at now, at each of
// the paced rates; one within two periods is kept.
TEST(PresentPacer, ASlotFarAheadOfNowStartsTheGridAgainAtNow) {
  const int64_t now = 1000000000;
  for (P::Rate r : {P::k120, P::k144, P::k240}) {
    SCOPED_TRACE(P::Name(r));
    P p;
    p.SetRate(r);
    p.OnTickEdge(now + 2 * p.period());
    EXPECT_EQ(p.NextSlotNs(now), now + 2 * p.period());
    P q;
    q.SetRate(r);
    q.OnTickEdge(now + 200000000);  // 0.2 s ahead
    EXPECT_EQ(q.NextSlotNs(now), now);
    EXPECT_EQ(q.anchor(), now);
    // The edge made the first anchor and the restart the second.
    EXPECT_EQ(q.anchors(), 2u);
  }
}

TEST(PresentPacer, FieldEdgeAt120SkipsSlotsWithinHalfAPeriodOfTheLastServed) {
  P p;
  p.SetRate(P::k120);
  p.OnTickEdge(90000000);  // first anchor: nothing served yet
  EXPECT_EQ(p.next_index(), 0);
  p.SlotServed(100000000, 100000000);
  // The limit is the last served slot plus half a period, 100,000,000 + 4,166,666. Slot 0 lies on
  // this edge, inside the limit, so slot 1 is next.
  p.OnTickEdge(100000000);  // limit 104,166,666
  EXPECT_EQ(p.next_index(), 1);
  // This edge is past the limit, so its own slot 0 can be used. Each edge at 120 moves the anchor,
  // which makes three.
  p.OnTickEdge(110000000);
  EXPECT_EQ(p.next_index(), 0);
  EXPECT_EQ(p.anchor(), 110000000);
  EXPECT_EQ(p.anchors(), 3u);
}

TEST(PresentPacer, At144TheGridRunsFreeAfterTheFirstEdge) {
  P p;
  p.SetRate(P::k144);
  p.OnTickEdge(5000);
  // 144 is no multiple of the 60 Hz tick, so following this edge would break the even spacing of
  // the slots.
  p.OnTickEdge(900000);
  EXPECT_EQ(p.anchor(), 5000);
  EXPECT_EQ(p.anchors(), 1u);
  p.SetRate(P::k144);  // a new rate forgets the grid
  EXPECT_FALSE(p.anchored());
}

TEST(PresentPacer, UnpacedRatesNeverAnchor) {
  for (P::Rate r : {P::k30, P::k60, P::kUncapped}) {
    P p;
    p.SetRate(r);
    EXPECT_EQ(p.NextSlotNs(12345), 12345);
    p.OnTickEdge(777);
    EXPECT_FALSE(p.anchored());
    EXPECT_EQ(p.anchors(), 0u);
  }
}

TEST(PresentPacer, LatenessIsCountedOnlyPastOnePeriod) {
  P p;
  p.SetRate(P::k240);
  const int64_t period = p.period();
  // Exactly one period late is still on time; one nanosecond more, below, counts.
  p.SlotServed(1000, 1000 + period);
  EXPECT_EQ(p.late(), 0u);
  p.SlotServed(1000, 1000 + period + 1);
  EXPECT_EQ(p.late(), 1u);
  // The whole lateness is kept, not just the part past the period: 4,166,667 ns is 4.166667 ms.
  EXPECT_DOUBLE_EQ(p.worst_late_ms(), (period + 1) / 1000000.0);
  EXPECT_EQ(p.served(), 2u);
}

TEST(PresentPacer, ThirtySkipsOddPictures) {
  P p;
  p.SetRate(P::k30);
  EXPECT_FALSE(p.ShowsPicture(3));
  EXPECT_TRUE(p.ShowsPicture(0));
  p.SetRate(P::k60);
  EXPECT_TRUE(p.ShowsPicture(3));
}

TEST(PresentPacer, SleepUntilReachesTheDeadline) {
  const int64_t start = P::NowNs();
  P::SleepUntilNs(start - 1000000);  // past: returns at once
  const int64_t deadline = P::NowNs() + 2000000;
  P::SleepUntilNs(deadline);
  // There is no upper bound, because the system may wake the thread later than asked.
  EXPECT_GE(P::NowNs(), deadline);
}

}  // namespace
}  // namespace orvo::orve
