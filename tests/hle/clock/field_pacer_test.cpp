#include "hle/clock/field_pacer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/ee/tick_profile.h"

namespace {

using orvo::BoundaryProtocol;
using orvo::FieldPacer;
using orvo::Park;
using orvo::TickSource;
using orvo::TickSync;

// A tick source, synchroniser and protocol whose tick function counts fired ticks.
struct Rig {
  TickSource source;
  TickSync sync;
  BoundaryProtocol protocol{source, sync};
  std::vector<TickSync::Cause> causes;
  Rig() {
    sync.SetTickFunction([this](TickSync::Cause cause) {
      causes.push_back(cause);
      return source.Tick();
    });
  }
  // What the pacer does for one edge.
  void Edge() {
    sync.NotePending(TickSync::kDeferred);
    protocol.NotifyTick();
  }
};

TEST(TickSource, ModesAndPeriods) {
  struct Case {
    uint32_t mode, k, divisor, period;
  } cases[] = {
      {TickSource::kField, 5, 1, 16667},  {TickSource::kHeld, 5, 0, 0},
      {TickSource::kDivided, 1, 2, 8333}, {TickSource::kDivided, 4, 4, 4166},
      {TickSource::kDivided, 99, 64, 260}, {TickSource::kOnDemand, 3, 1, 0},
  };
  for (const Case& c : cases) {
    TickSource s;
    s.SetMode(c.mode, c.k);
    EXPECT_EQ(s.divisor(), c.divisor) << c.mode << "/" << c.k;
    EXPECT_EQ(s.PeriodUs(), c.period) << c.mode << "/" << c.k;
  }
  EXPECT_EQ(TickSource::PeriodUsForK(1), 16667u);
  EXPECT_EQ(TickSource::PeriodUsForK(3), 5555u);
  EXPECT_EQ(TickSource::PeriodUsForK(1000), 260u);
  TickSource s;
  EXPECT_EQ(s.Tick(), 1u);
  EXPECT_EQ(s.Tick(), 2u);
}

TEST(TickSync, FiresCountAndConsume) {
  TickSync bare;
  EXPECT_EQ(bare.FireInline(TickSync::kBoundary), 0u);  // no tick function: nothing fires
  bare.NotePending(TickSync::kDeferred);
  bare.NotePending(TickSync::kDeferred);
  EXPECT_EQ(bare.FirePending(), 2u);  // still consumed
  EXPECT_EQ(bare.pending(), 0u);
  EXPECT_EQ(bare.fired(), 0u);

  Rig r;
  EXPECT_EQ(r.sync.FireInline(TickSync::kCdvd), 1u);
  for (int i = 0; i < 3; ++i) r.sync.NotePending(TickSync::kBoundary);
  EXPECT_EQ(r.sync.FirePendingOne(), 1u);
  EXPECT_EQ(r.sync.FirePending(), 2u);
  EXPECT_EQ(r.sync.FirePendingOne(), 0u);
  EXPECT_EQ(r.sync.fired(), 4u);
  EXPECT_EQ(r.sync.FiredByCause(TickSync::kDeferred), 3u);  // pending ticks fire as deferred
  EXPECT_EQ(r.sync.FiredByCause(TickSync::kCdvd), 1u);
  EXPECT_EQ(r.sync.FiredByCause(7), 0u);
  EXPECT_EQ(r.sync.noted(), 3u);
  EXPECT_EQ(r.source.count(), 4u);
  EXPECT_STREQ(TickSync::CauseName(3), "deferred");
  EXPECT_STREQ(TickSync::CauseName(4), "?");

  for (int i = 0; i < 5; ++i) r.sync.NotePending(TickSync::kDeferred);
  EXPECT_EQ(r.sync.DropPending(3), 3u);
  EXPECT_EQ(r.sync.DropPending(9), 2u);
  EXPECT_EQ(r.sync.dropped(), 5u);
  EXPECT_FALSE(r.sync.RestorePending(1ull << 31));
  EXPECT_EQ(r.sync.pending(), 0u);
  EXPECT_TRUE(r.sync.RestorePending((1ull << 31) - 1));
  EXPECT_EQ(r.sync.pending(), (1ull << 31) - 1);
  r.sync.ResetCounters();
  EXPECT_EQ(r.sync.pending(), 0u);
  EXPECT_EQ(r.sync.fired(), 0u);
  EXPECT_TRUE(r.sync.HasTickFunction());
}

TEST(TickSync, ReentryIsCounted) {
  TickSync sync;
  TickSync* self = &sync;
  int depth = 0;
  sync.SetTickFunction([&](TickSync::Cause) {
    if (depth++ == 0) self->FireInline(TickSync::kDemand);
    return uint64_t(depth);
  });
  sync.FireInline(TickSync::kBoundary);
  EXPECT_EQ(sync.reentries(), 1u);
}

TEST(BoundaryProtocol, LateArrivalDoesNotWait) {
  Rig r;
  r.Edge();
  r.Edge();
  EXPECT_FALSE(r.protocol.ParkForPacerTick());
  EXPECT_EQ(r.protocol.counters().late, 1u);
  EXPECT_EQ(r.protocol.counters().parks, 0u);
  EXPECT_EQ(r.protocol.counters().multi_pending, 1u);
  EXPECT_EQ(r.protocol.late_log(), "1:0:2");
  EXPECT_TRUE(r.protocol.released());
}

TEST(BoundaryProtocol, EarlyArrivalWaitsForTheEdge) {
  // A loaded machine may hold this thread until after the edge; then the park is a late arrival
  // and the attempt is repeated.
  for (int attempt = 0; attempt < 10; ++attempt) {
    Rig r;
    std::thread pacer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      r.Edge();
    });
    const int64_t before = Park::NowNs();
    const bool parked = r.protocol.ParkForPacerTick();
    const int64_t waited = Park::NowNs() - before;
    pacer.join();
    EXPECT_EQ(r.sync.pending(), 1u);
    if (!parked) {
      EXPECT_EQ(r.protocol.counters().late, 1u);
      continue;
    }
    EXPECT_GE(waited, 1000000);
    EXPECT_EQ(r.protocol.counters().parks, 1u);
    EXPECT_EQ(r.protocol.counters().late, 0u);
    EXPECT_LE(r.protocol.counters().timeouts, 1u);  // the edge may still come after the deadline
    return;
  }
  ADD_FAILURE() << "never parked before the edge";
}

TEST(BoundaryProtocol, ParkTimesOutAfterTwoPeriods) {
  Rig r;
  const int64_t before = Park::NowNs();
  EXPECT_TRUE(r.protocol.ParkForPacerTick());
  const int64_t waited = Park::NowNs() - before;
  EXPECT_EQ(r.protocol.counters().timeouts, 1u);
  EXPECT_GE(waited, 2 * 16667 * 1000 - 1000000);
  EXPECT_LT(waited, 900000000);
  EXPECT_GE(r.protocol.counters().park_us, 30000u);
}

TEST(BoundaryProtocol, ParkForSeveralTicks) {
  {
    Rig r;
    for (int i = 0; i < 4; ++i) r.Edge();
    EXPECT_FALSE(r.protocol.ParkForPacerTicks(3));
    EXPECT_EQ(r.protocol.counters().late, 1u);
    const std::string& log = r.protocol.late_log();
    EXPECT_EQ(log.substr(log.rfind(':') + 1), "4");
  }
  {
    Rig r;
    r.Edge();
    std::thread pacer([&] {
      for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        r.Edge();
      }
    });
    EXPECT_TRUE(r.protocol.ParkForPacerTicks(3));
    pacer.join();
    EXPECT_EQ(r.sync.pending(), 3u);
    EXPECT_EQ(r.protocol.counters().parks, 1u);
  }
  {
    Rig r;  // below 2 is the single-tick park
    r.Edge();
    EXPECT_FALSE(r.protocol.ParkForPacerTicks(1));
  }
}

// Twelve edges pending: the delivery fires one of them first and then keeps 8, so 3 are dropped.
TEST(BoundaryProtocol, DeliverFieldKeepsAtMostEightPending) {
  Rig r;
  for (int i = 0; i < 12; ++i) r.Edge();
  const BoundaryProtocol::Delivery d = r.protocol.DeliverField();
  EXPECT_TRUE(d.late);
  EXPECT_FALSE(d.parked);
  EXPECT_FALSE(d.catch_up);
  EXPECT_EQ(d.count, 1u);
  EXPECT_EQ(d.dropped, 3u);
  EXPECT_EQ(d.backlog, 8u);
  EXPECT_EQ(r.sync.pending(), 8u);
  EXPECT_EQ(r.protocol.counters().fields_dropped, 3u);
  EXPECT_EQ(r.protocol.counters().excess, 11u);
  // With a backlog the next delivery is a catch-up that fires one pending tick without parking.
  const BoundaryProtocol::Delivery next = r.protocol.DeliverField();
  EXPECT_TRUE(next.catch_up);
  EXPECT_EQ(next.backlog, 7u);
  EXPECT_EQ(r.protocol.counters().catch_up_boundaries, 1u);
}

TEST(BoundaryProtocol, DeliverFieldWithoutPendingFiresInline) {
  Rig r;
  const BoundaryProtocol::Delivery d = r.protocol.DeliverField();  // times out after two periods
  EXPECT_TRUE(d.parked);
  EXPECT_EQ(d.count, 1u);
  ASSERT_EQ(r.causes.size(), 1u);
  EXPECT_EQ(r.causes[0], TickSync::kBoundary);
}

TEST(BoundaryProtocol, UnpacedWaitFiresOnDemand) {
  Rig r;
  auto hook = r.protocol.WaitHook();
  hook(1);
  EXPECT_EQ(r.protocol.counters().wait_calls, 1u);
  ASSERT_EQ(r.causes.size(), 1u);
  EXPECT_EQ(r.causes[0], TickSync::kDemand);
}

TEST(BoundaryProtocol, SettingsAndTexts) {
  Rig r;
  struct Case {
    uint32_t in, out;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}, {4, 4}, {9, 4}};
  for (const Case& c : cases) {
    r.protocol.SetRunahead(c.in);
    EXPECT_EQ(r.protocol.runahead(), c.out) << c.in;
  }
  EXPECT_EQ(r.protocol.LoadWindows(), "none");
  EXPECT_EQ(r.protocol.SiteTotals(),
            "loader=0/0,tex=0/0,mesh=0/0,shadow=0/0,sky=0/0,save=0/0,alloc=0/0,gs=0/0,"
            "boundary=0/0,vu1wait=0/0,gifdrain=0/0");
}

TEST(BoundaryProtocol, WorkNotesKeepTheWorstAndOverBudgetEntries) {
  Rig r;
  r.protocol.NoteWork(3, 500, 0, 16667);
  r.protocol.NoteWork(4, 20000, 2, 16667);
  r.protocol.NoteWork(5, 100, 0, 16667);
  EXPECT_EQ(r.protocol.counters().over_budget, 1u);
  EXPECT_EQ(r.protocol.worst_work().rfind("4:20000:2:loader=0/0,", 0), 0u) << r.protocol.worst_work();
  EXPECT_NE(r.protocol.worst_work().find(",other=20000"), std::string::npos);
  EXPECT_EQ(r.protocol.over_budget_log(), r.protocol.worst_work());
}

TEST(BoundaryProtocol, LoadWindowsFromTheTickProfile) {
  std::thread game([] {
    orvo::ee::TickProfile::ResetForTesting();
    orvo::ee::TickProfile::BindGameThread();
    Rig r;
    const uint64_t indices[] = {10, 40, 200, 201};
    for (uint64_t i : indices) {
      orvo::ee::TickProfile::NoteLoad(2048);
      r.protocol.NoteWork(i, 0, 0, 16667);
    }
    orvo::ee::TickProfile::NoteChunkEvent(8);
    r.protocol.NoteWork(7, 0, 0, 16667);
    r.protocol.NoteWork(8, 0, 0, 16667);  // nothing noted: no window change
    EXPECT_EQ(r.protocol.LoadWindows(), "10-40,200-201,7-7");
    EXPECT_EQ(r.protocol.chunk_event_log(), "7");
    EXPECT_EQ(r.protocol.counters().load_samples, 5u);
    orvo::ee::TickProfile::ResetForTesting();
  });
  game.join();
}

TEST(FieldPacer, EdgesComeFromTheAnchorWithoutDrift) {
  FieldPacer::Schedule s;
  s.anchor = 1000;
  s.n = 1;
  s.next = FieldPacer::EdgeNs(s.anchor, 1, 60);
  for (int i = 0; i < 599; ++i) {
    ASSERT_FALSE(FieldPacer::Advance(s, s.next - 1, 60));
  }
  EXPECT_EQ(s.n, 600u);
  EXPECT_EQ(s.next, 1000 + 10000000000ll);  // 600 fields at 60 Hz: 10 s exactly
  EXPECT_EQ(FieldPacer::EdgeNs(0, 3, 0), 50000000);
  EXPECT_EQ(FieldPacer::EdgeNs(0, 1, 50), 20000000);
}

TEST(FieldPacer, ABlockedPacerReanchorsOnceAndSkipsTheMissedEdges) {
  const int64_t T = 1000000000 / 60;
  FieldPacer::Schedule s;
  s.anchor = 0;
  s.n = 1;
  s.next = T;
  // The edge at T is produced; then the thread is held for 100 ms.
  int produced = 1;
  int reanchors = 0;
  int64_t now = T + 100000000;
  if (FieldPacer::Advance(s, now, 60)) reanchors += 1;
  EXPECT_EQ(s.anchor, now);
  EXPECT_EQ(s.next, now + T);
  // From here on it runs on time: one edge a period, no burst of the five missed ones.
  for (int i = 0; i < 5; ++i) {
    now = s.next;
    produced += 1;
    if (FieldPacer::Advance(s, now, 60)) reanchors += 1;
  }
  EXPECT_EQ(reanchors, 1);
  EXPECT_EQ(produced, 6);
  EXPECT_EQ(s.next, FieldPacer::EdgeNs(s.anchor, 6, 60));
}

TEST(FieldPacer, ThreadProducesTicksAtTheFieldRate) {
  Rig r;
  std::atomic<int> startups{0};
  FieldPacer pacer(r.sync, r.protocol, 0, [&] { startups += 1; });
  EXPECT_EQ(pacer.rate(), 60u);
  int64_t edge = 0;
  EXPECT_FALSE(pacer.EdgeOfTickNs(1, &edge));  // before the first tick
  const int64_t begin = Park::NowNs();
  pacer.Start();
  pacer.Start();  // a running pacer is not started twice
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  // On a loaded machine the pacer's thread may not have run yet: give it up to two seconds more
  // to make its first edges (what is checked below holds for any run length).
  for (int i = 0; i < 200 && pacer.ticks() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  pacer.Stop();
  const int64_t elapsed = Park::NowNs() - begin;
  const uint64_t ticks = pacer.ticks();
  EXPECT_EQ(startups.load(), 1);
  EXPECT_GE(ticks, 1u);  // a starved pacer re-anchors and skips edges; it never bursts
  EXPECT_LE(ticks, uint64_t(elapsed / 16666666) + 1);
  EXPECT_EQ(r.sync.pending(), ticks);
  ASSERT_TRUE(pacer.EdgeOfTickNs(ticks, &edge));
  EXPECT_GT(edge, begin);
  EXPECT_LE(edge, Park::NowNs());
  int64_t earlier = 0;
  ASSERT_TRUE(pacer.EdgeOfTickNs(ticks - 1, &earlier));  // before the last edge: earlier
  EXPECT_EQ(edge - earlier, 16666666);
  EXPECT_FALSE(pacer.started());
}

TEST(FieldPacer, ParkedGameWakesAtThePacersEdge) {
  Rig r;
  FieldPacer pacer(r.sync, r.protocol, 60, nullptr);
  pacer.Start();
  // Four parks, and more (up to 200) while the pacer has made fewer than three edges: on a
  // loaded machine its thread may be starved, and a park then ends at its time-out.
  int waited = 0, parks = 0;
  for (; parks < 4 || (parks < 200 && r.source.count() < 3); ++parks) {
    if (r.protocol.ParkForPacerTick()) waited += 1;
    r.sync.FirePending();
  }
  pacer.Stop();
  EXPECT_GE(waited, 1);
  EXPECT_GE(r.source.count(), 3u);
  EXPECT_LE(r.protocol.counters().timeouts, uint64_t(parks));
}

TEST(Park, GenerationWaits) {
  Park park;
  const uint64_t g = park.Generation();
  EXPECT_FALSE(park.WaitFor(1000000, g));  // 1 ms, nobody notifies
  park.Notify();
  EXPECT_TRUE(park.WaitUntil(Park::NowNs() + 1000000000, g));  // moved on before the call
  std::thread notifier([&] { park.Notify(); });
  park.Wait(g + 1);  // returns once the generation differs from g + 1
  notifier.join();
  EXPECT_EQ(park.Generation(), g + 2);
}

}  // namespace
