/*
 * Checks the arithmetic of a drive model that charges each read a seek by distance and a transfer
 * time by length, and turns the end of the read into the boundary at which it comes due. Config()
 * picks the drive model, the service model or both. The state carried from read to read is the
 * time the drive is busy until and the position of the head, which Restore() can set. The last
 * test covers a separate budget that admits reads window by window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "hle/disc/read_timing.h"

namespace qr {
namespace {

orvo::CdvdConfig Config(bool drive, double drive_scale, bool service, double service_scale) {
  orvo::CdvdConfig config;
  config.latency_model = drive ? orvo::LatencyModel::kModelled : orvo::LatencyModel::kInstant;
  config.latency_scale = drive_scale;
  config.delivery_visibility = service ? orvo::Visibility::kPoll : orvo::Visibility::kBoundary;
  config.poll_latency_scale = service_scale;
  return config;
}

TEST(ReadTiming, SeekClassesByHeadDistance) {
  struct Case {
    uint32_t sector;
    double seek_ms;
    int kind;  // 0 near, 1 short, 2 long
  };
  // A new drive has its head at 0, so the sector is also the distance: up to 16 costs no seek, 17
  // to 14763 costs 42 ms and anything further 112 ms.
  const Case cases[] = {{16, 0, 0}, {17, 42, 1}, {14763, 42, 1}, {14764, 112, 2}, {0, 0, 0}};
  for (const Case& c : cases) {
    ReadTiming drive(Config(false, 0, true, 1));
    drive.DueAtMs(0, 0, c.sector, 10);
    // Sectors pass at 1.08 per millisecond, so the ten read here take about 9.26 ms on top of the
    // seek.
    EXPECT_DOUBLE_EQ(drive.busy_ms(), 10 / 1.08 + c.seek_ms) << c.sector;
    EXPECT_EQ(drive.last_end_ms(), drive.busy_ms());
    EXPECT_EQ(drive.head(), c.sector + 10);
    EXPECT_EQ(drive.near_reads(), c.kind == 0 ? 1u : 0u) << c.sector;
    EXPECT_EQ(drive.short_seeks(), c.kind == 1 ? 1u : 0u) << c.sector;
    EXPECT_EQ(drive.long_seeks(), c.kind == 2 ? 1u : 0u) << c.sector;
  }
  // The distance is taken both ways: back from the head counts the same.
  ReadTiming drive(Config(false, 0, true, 1));
  ASSERT_TRUE(drive.Restore({0, 0, 20000}));
  // The head stands at 20000 and the read starts at 19983, which is 17 back: one sector too far to
  // be near.
  drive.DueAtMs(0, 0, 20000 - 17, 1);
  EXPECT_EQ(drive.short_seeks(), 1u);
}

TEST(ReadTiming, BusyDriveAndDueBoundaries) {
  ReadTiming drive(Config(false, 0, true, 1));
  EXPECT_EQ(drive.DueAtMs(0, 0, 0, 108), 6u);  // 100 ms: ceil(100 / 16.667) = 6
  EXPECT_DOUBLE_EQ(drive.last_end_ms(), 100);
  drive.DueAtMs(0, 0, 108, 108);  // starts when the drive is free, not at now
  EXPECT_DOUBLE_EQ(drive.last_end_ms(), 200);
  drive.DueAtMs(0, 500, 216, 0);  // an idle drive starts at now
  EXPECT_DOUBLE_EQ(drive.busy_ms(), 500);

  ReadTiming fresh(Config(false, 0, true, 1));
  // The read ends at 50 ms, which is boundary 3, but it was asked for at boundary 5 and so comes
  // due at 6.
  EXPECT_EQ(fresh.DueAtMs(5, 0, 0, 54), 6u);  // done at 50 ms, never before boundary + 1
  ReadTiming late(Config(false, 0, true, 1));
  ASSERT_TRUE(late.Restore({100.1, 0, 0}));
  // Just past 100 ms is enough for the next boundary: 100.1 / 16.667 is 6.006, rounded up to 7.
  EXPECT_EQ(late.DueAtMs(0, 0, 0, 0), 7u);  // ceil(100.1 / 16.667)
  EXPECT_EQ(late.DueTick(10, 0, 0), 11u);
}

TEST(ReadTiming, ModelChoiceAndScales) {
  // Drive model only, with scale 0: off; nothing charged.
  ReadTiming off(Config(true, 0, false, 1));
  // A distance of 5000 would cost a seek if the model were on. Here the head doesn't move either,
  // and the read is due at the next boundary.
  EXPECT_EQ(off.DueAtMs(9, 0, 5000, 100), 10u);
  EXPECT_EQ(off.busy_ms(), 0);
  EXPECT_EQ(off.head(), 0u);
  EXPECT_EQ(off.ChargeServiceRead(0, 5000, 100), 0);
  off.ChargeOtherRead(0, 5000, 100);
  EXPECT_EQ(off.busy_ms(), 0);

  // Drive model with a scale: charged, but last_end_ms stays 0.
  ReadTiming drive(Config(true, 2, false, 1));
  drive.DueAtMs(0, 0, 0, 108);
  EXPECT_DOUBLE_EQ(drive.busy_ms(), 200);
  EXPECT_EQ(drive.last_end_ms(), 0);
  drive.ChargeOtherRead(0, 108, 108);  // only the service model charges other reads
  EXPECT_DOUBLE_EQ(drive.busy_ms(), 200);

  // Service model first; its scale 0 counts as 1.
  ReadTiming service(Config(true, 5, true, 0));
  service.DueAtMs(0, 0, 0, 108);
  EXPECT_DOUBLE_EQ(service.last_end_ms(), 100);
  // A service read moves the busy time on to 200 and returns it, but last_end_ms stays with the
  // last read that went through DueAtMs().
  EXPECT_DOUBLE_EQ(service.ChargeServiceRead(0, 108, 108), 200);
  EXPECT_DOUBLE_EQ(service.last_end_ms(), 100);
  service.ChargeOtherRead(0, 216, 108);
  EXPECT_DOUBLE_EQ(service.busy_ms(), 300);
  // The last argument multiplies the cost: 300 + 3 * 100 = 600.
  EXPECT_DOUBLE_EQ(service.Charge(0, 324, 108, 3), 600);
}

TEST(ReadTiming, RestoreChecksThePosition) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    ReadTiming::Position position;
    bool taken;
  };
  const Case cases[] = {
      {{1e15, 1e15, 7}, true},   {{10, 5, 1}, true},     {{0, 0, 0}, true},
      {{5, 10, 1}, false},       {{-1, 0, 1}, false},    {{10, -1, 1}, false},
      {{1.0000001e15, 0, 1}, false}, {{inf, 0, 1}, false}, {{nan, 0, 1}, false},
      {{10, nan, 1}, false},
  };
  for (const Case& c : cases) {
    ReadTiming drive(Config(false, 0, true, 1));
    // Gives the drive a position other than zero, so that a refused Restore() that changed
    // anything would show.
    drive.DueAtMs(0, 0, 100, 10);
    const ReadTiming::Position before = drive.position();
    EXPECT_EQ(ReadTiming::Validate(c.position), c.taken) << c.position.busy_ms;
    EXPECT_EQ(drive.Restore(c.position), c.taken) << c.position.busy_ms;
    const ReadTiming::Position now = drive.position();
    const ReadTiming::Position& want = c.taken ? c.position : before;
    EXPECT_EQ(now.busy_ms, want.busy_ms);
    EXPECT_EQ(now.head, want.head);
  }
}

TEST(ReadTiming, AdmissionWindows) {
  ReadTiming::Budget unlimited;
  // A default budget has no limit: the read is admitted without opening a window, and the budget
  // stays as it was.
  ReadTiming::Admission a = ReadTiming::Admit(unlimited, 3, 1000);
  EXPECT_TRUE(a.admitted);
  EXPECT_FALSE(a.new_window);
  EXPECT_FALSE(unlimited.started);

  ReadTiming::Budget budget{100, 7, 0, true};
  EXPECT_TRUE(ReadTiming::Validate(budget));
  a = ReadTiming::Admit(budget, 7, 10);
  EXPECT_FALSE(a.admitted);
  EXPECT_FALSE(a.new_window);
  // Window 8 is new, so the allowance is filled up to 100 again before the 30 are taken off.
  a = ReadTiming::Admit(budget, 8, 30);
  EXPECT_TRUE(a.admitted);
  EXPECT_TRUE(a.new_window);
  EXPECT_EQ(budget.remaining, 70u);
  EXPECT_EQ(budget.window, 8u);
  // Asks for 500 with 70 left; what remains stops at 0 and doesn't wrap around.
  a = ReadTiming::Admit(budget, 8, 500);  // admitted whole while any allowance remains
  EXPECT_TRUE(a.admitted);
  EXPECT_EQ(budget.remaining, 0u);
  a = ReadTiming::Admit(budget, 9, 100);
  EXPECT_TRUE(a.new_window);
  EXPECT_EQ(budget.remaining, 0u);

  // A budget can't have more left than its limit, and one that hasn't started can't name a window.
  EXPECT_FALSE(ReadTiming::Validate(ReadTiming::Budget{10, 0, 11, true}));
  EXPECT_FALSE(ReadTiming::Validate(ReadTiming::Budget{10, 3, 0, false}));
  EXPECT_TRUE(ReadTiming::Validate(ReadTiming::Budget{10, 0, 0, false}));
}

}  // namespace
}  // namespace qr
