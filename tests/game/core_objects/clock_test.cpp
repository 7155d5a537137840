// Game clocks: construction, measured and fixed-step frame deltas under rounding toward zero,
// stopped clocks, the frame-time test and the date record, on the host's own clock (deterministic
// mode) and its local time.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/vector.h"
#include "game/guest_map.h"
#include "game/platform/platform.h"
#include "game/testkit/qtest.h"

namespace {
GameClockController* Make(s32 rate) {
  auto* c = static_cast<GameClockController*>(MemoryAllocate(sizeof(GameClockController)));
  return GameTimeConstruct(c, rate);
}
// Moves the host's tick reading on to `units` clock units (ticks >> 6), then updates the clocks.
void Update(GameClockController* c, s32 units) {
  const u64 want = static_cast<u64>(static_cast<u32>(units)) << 6;
  const u64 now = static_cast<u64>(Platform::Time::Ticks());
  QT_ASSERT_GE(want, now);
  qt::AdvanceHostTicks(want - now);
  GameTimeTick(c);
}
}  // namespace

QT_TEST(Clock, ConstructionSetsTheTimeBase) {
  qt::ClearCalls();
  GameClockController* c = Make(50);
  QT_EXPECT_EQ(qt::Calls("orve_time_initialise"), 1u);
  QT_EXPECT_EQ(c->field_rate, 50);
  QT_EXPECT_EQ(c->tick_shift, 6);
  QT_EXPECT_EQ(c->ticks_per_second, 576000ull);
  QT_EXPECT_EQ(c->allowance, 78ull);
  QT_EXPECT_BITS(qr::guest::TicksToTime(), 0x460CA000u);
  QT_EXPECT_BITS(qr::guest::TimeToTicks(), 0x38E90453u);
  QT_EXPECT_EQ(game_clock::GlobalClock().flags, 3u);
  for (int j = 0; j < 8; ++j) {
    QT_EXPECT_EQ(c->clocks[j].flags, 3u);
    QT_EXPECT_BITS(qr::guest::ClockSpeedScales()[j], 0x3F800000u);
  }
}

QT_TEST(Clock, MeasuredDeltasLoseAUnitUnderRoundingTowardZero) {
  GameClockController* c = Make(50);
  Update(c, 1000);  // restart pending: time = 1000, delta 0
  QT_EXPECT_EQ(game_clock::GlobalClock().time, 1000);
  QT_EXPECT_EQ(game_clock::GlobalClock().delta, 0);
  QT_EXPECT_EQ(c->clocks[3].time, 1000);
  struct Case { s32 frame; s32 advance; };
  const Case cases[] = {{180, 179}, {150, 149}, {9000, 9000}};
  s32 now = 1000, time = 1000;
  for (const Case& k : cases) {
    now += k.frame;
    Update(c, now);
    time += k.advance;
    QT_EXPECT_EQ(c->frame_delta, k.frame);
    QT_EXPECT_EQ(game_clock::GlobalClock().delta, k.advance);
    QT_EXPECT_EQ(game_clock::GlobalClock().time, time);
    QT_EXPECT_EQ(c->clocks[7].delta, k.advance);
  }
  // A reading below the last keeps the previous frame delta. The host's clock never goes back: the
  // controller's last reading is put ahead of it instead.
  c->last = now + 5000;
  GameTimeTick(c);
  QT_EXPECT_EQ(c->frame_delta, 9000);
  QT_EXPECT_EQ(c->last, now);
}

QT_TEST(Clock, SpeedScalesAndTheFixedFrameLength) {
  GameClockController* c = Make(60);
  Update(c, 0);
  qr::guest::ClockSpeedScales()[2] = 0.5f;
  Update(c, 300);
  QT_EXPECT_EQ(c->clocks[2].delta, 149);
  QT_EXPECT_EQ(c->clocks[1].delta, 299);
  qr::guest::GlobalClockSpeedScale() = 0.5f;  // every frame lasts half a second
  Update(c, 301);
  QT_EXPECT_EQ(game_clock::GlobalClock().delta, 4500);
  TimeClock clock = {1, 10, 0};
  QT_EXPECT_EQ(FUN_00191dd8_n32(7, &clock, 2.0f), 1u);  // 9000 · (0.5 · 2)
  QT_EXPECT_EQ(clock.delta, 9000);
}

QT_TEST(Clock, StoppedSetsKeepTheirTime) {
  GameClockController* c = Make(50);
  Update(c, 100);
  Update(c, 280);
  const s32 kept = c->clocks[0].time;
  TimeClocksStop(c->clocks);
  Update(c, 460);
  QT_EXPECT_EQ(c->clocks[0].time, kept);
  QT_EXPECT_EQ(c->clocks[0].delta, 0);
  QT_EXPECT_EQ(game_clock::GlobalClock().delta, 179);  // the global clock runs on
  TimeClocksStart(c->clocks);
  Update(c, 640);
  QT_EXPECT_EQ(c->clocks[0].time, kept + 179);
  TimeClock fresh;
  FUN_00191d68(&fresh);
  QT_EXPECT_EQ(FUN_00191d80(&fresh, 5), 0u);  // restart pending but not running
  QT_EXPECT_EQ(fresh.time, 0);
  FUN_00191f00();
  QT_EXPECT_EQ(game_clock::GlobalClock().flags, 3u);
}

QT_TEST(Clock, FixedStepMode) {
  game_clock::FixedStepFlag() = 1;
  GameClockController* c = Make(50);
  qt::AdvanceHostTicks(123456789);  // ignored in fixed-step mode
  GameTimeTick(c);
  GameTimeTick(c);
  QT_EXPECT_EQ(c->frame_delta, 180);
  QT_EXPECT_EQ(FUN_001922f8(c), 360);
  for (int i = 0; i < 16; ++i) QT_EXPECT_EQ(GameTimeHasTimeLeft(c, 0.5f), 1);
  QT_EXPECT_EQ(GameTimeHasTimeLeft(c, 0.5f), 0);
  c->field_rate = 60;
  GameTimeTick(c);
  QT_EXPECT_EQ(c->frame_delta, 150);
  qt::ClearCalls();
  GameTimeFrameRendered();
  QT_EXPECT_EQ(qt::Calls("orve_time_ticks"), 0u);
  QT_EXPECT_EQ(qr::guest::FrameCounter(), 1u);
}

QT_TEST(Clock, FrameTimeTest) {
  GameClockController* c = Make(50);  // period 11,520 ticks
  qt::AdvanceHostTicks(1000000);
  const u64 now = static_cast<u64>(Platform::Time::Ticks());
  struct Case { u64 elapsed; f32 seconds; s32 answer; };
  const Case cases[] = {
      {0, 0.0f, 1},         {11520, 0.0f, 0},      {11520 + 50, 0.0f, 1},  // late within the allowance
      {5000, 0.01f, 1},     {6000, 0.01f, 0},      {3 * 11520 + 10, 0.0f, 1},  // reduced to p + 10
      {2 * 11520, 0.0f, 0},  // reduced to exactly one period
  };
  for (const Case& k : cases) {
    c->last_update_ticks = now - k.elapsed;
    QT_EXPECT_EQ(GameTimeHasTimeLeft(c, k.seconds), k.answer);
  }
  c->last_update_ticks = now + 1000;  // a reading before the last update: no time elapsed
  QT_EXPECT_EQ(GameTimeHasTimeLeft(c, 0.01f), 1);
}

QT_TEST(Clock, CountersRecordsAndTheDate) {
  qr::guest::FrameCounter() = 41;
  FUN_001920a0();
  QT_EXPECT_EQ(qr::guest::FrameCounter(), 42u);
  DeltaRecord r = {10, 3};
  FUN_00192080(&r, 15);
  QT_EXPECT_EQ(r.delta, 5);
  FUN_00192080(&r, 2);
  QT_EXPECT_EQ(r.delta, 5);
  QT_EXPECT_EQ(r.last, 2);
  u32 word = 7;
  QT_EXPECT_EQ(FUN_00192068(&word), &word);
  QT_EXPECT_EQ(word, 0u);
  DateRecord date;
  u8* bytes = reinterpret_cast<u8*>(&date);
  for (int i = 0; i < 8; ++i) bytes[i] = 0xFF;
  ConstructSaveDate(&date);
  for (int i = 0; i < 8; ++i) QT_EXPECT_EQ(bytes[i], 0);
  // The host's clock in deterministic mode starts at 15 June 2005, 12:00:00; 150 fields of 60 Hz
  // later it is 12:00:02.
  qt::HostBoundaries(150);
  GetSaveDate(&date);
  QT_EXPECT_EQ(date.day, 15);
  QT_EXPECT_EQ(date.month, 6);
  QT_EXPECT_EQ(date.year, 5);
  QT_EXPECT_EQ(date.hour, 12);
  QT_EXPECT_EQ(date.minute, 0);
  QT_EXPECT_EQ(date.second, 2);
  QT_EXPECT_EQ(date.flags, 3);
}
