/*
 * Turns host ticks into frame steps for the global clock and a controller's set of eight.
 * GameTimeConstruct must run first, because it writes the conversion factors, the tick shift and
 * the restart flags. GameTimeTick then measures the frame delta, StepSeconds turns it into
 * seconds, and FUN_00191d80 moves each clock by the scaled result. In fixed-step mode a module
 * tick count replaces the host's, and a budget of calls replaces measured time in
 * GameTimeHasTimeLeft. The factors, speed scales, global clock and frame counter are shared state
 * reached through qr::guest.
 */
#include "game/core/clock.h"

#include "game/core/heap.h"
#include "game/core/math/vector.h"
#include "game/guest_map.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"

namespace {

constexpr gm::FloatConstant kTicksToTime{0x460CA000u};  // 9,000.0: clock units a second
constexpr gm::FloatConstant kTimeToTicks{0x38E90453u};  // 1/9,000: seconds a clock unit
constexpr u32 kFixedStepBudget = 16;

u32 g_fixed_step_flag = 0;
u64 g_fixed_step_ticks = 0;
s32 g_fixed_step_budget = 0;

// The seconds a raw delta lasts: the global speed scale when above 0, else the measured delta.
f32 StepSeconds(s32 raw) {
  const f32 scale = qr::guest::GlobalClockSpeedScale();
  return scale > 0.0f ? scale : qr::guest::TimeToTicks() * static_cast<f32>(raw);
}

u64 ReadTicks() {
  return g_fixed_step_flag != 0 ? g_fixed_step_ticks : static_cast<u64>(Platform::Time::Ticks());
}

// Ticks in one field: 576,000 / 60 = 9,600, or 576,000 / 50 = 11,520. The field rate must not be
// 0.
u32 Period(const GameClockController* c) {
  return static_cast<u32>(c->ticks_per_second) / static_cast<u32>(c->field_rate);
}

}  // namespace

namespace game_clock {
TimeClock& GlobalClock() { return *reinterpret_cast<TimeClock*>(qr::guest::GlobalClock()); }
u32& FixedStepFlag() { return g_fixed_step_flag; }
u64& FixedStepTicks() { return g_fixed_step_ticks; }
s32& FixedStepBudget() { return g_fixed_step_budget; }
}  // namespace game_clock

// Returns 1 for a running clock, else 0. The first advance after a restart only sets the time: 150
// units give time 150, delta 0; 150 more give time 300, delta 150. A stopped clock keeps its time
// and any pending restart, but its delta drops to 0 so that readers see no movement.
u32 FUN_00191d80(TimeClock* clock, s32 units) {
  const u32 running = clock->flags & kClockRunning;
  if (running && (clock->flags & kClockRestart)) {
    clock->delta = 0;
    clock->time = units;
    clock->flags &= ~kClockRestart;
  } else if (running) {
    clock->delta = units;
    clock->time = clock->time + units;
  } else {
    clock->delta = 0;
  }
  return running;
}

// The factor applies to the seconds, before the conversion to whole units: a raw delta of 150
// (1/60 s) with factor 2 advances the clock by about 300.
u32 FUN_00191dd8_n32(s32 raw_delta, TimeClock* clock, f32 factor) {
  const f32 s = StepSeconds(raw_delta);
  return FUN_00191d80(clock, FloatToInt(qr::guest::TicksToTime() * (s * factor)));
}

u32 AdvanceGlobalClock(const GameClockController* controller) {
  const f32 s = StepSeconds(controller->frame_delta);
  return FUN_00191d80(&game_clock::GlobalClock(), FloatToInt(qr::guest::TicksToTime() * s));
}

void AdvanceClocks(TimeClock* set, const GameClockController* controller) {
  const f32 s = StepSeconds(controller->frame_delta);
  // Each clock has its own scale on top of the common step. A scale of 0 gives delta 0 while the
  // clock still counts as running.
  const f32* scales = qr::guest::ClockSpeedScales();
  for (int j = 0; j < 8; ++j)
    FUN_00191d80(&set[j], FloatToInt(qr::guest::TicksToTime() * (scales[j] * s)));
}

// This assignment also clears the running bit, so the clock stands still until TimeClocksStart.
TimeClock* FUN_00191d68(TimeClock* clock) {
  clock->flags = kClockRestart;
  clock->time = 0;
  clock->delta = 0;
  return clock;
}

void FUN_00191e48(TimeClock* set) {
  for (int j = 0; j < 8; ++j) FUN_00191d68(&set[j]);
}

void TimeClocksStart(TimeClock* set) {
  // Only the running bit is added; a pending restart must survive for the next advance to see it.
  for (int j = 0; j < 8; ++j) set[j].flags |= kClockRunning;
}

void TimeClocksStop(TimeClock* set) {
  for (int j = 0; j < 8; ++j) set[j].flags &= ~kClockRunning;
}

void FUN_00191f00() {
  TimeClock& global = game_clock::GlobalClock();
  global.flags = kClockRunning | kClockRestart;
  global.time = 0;
  global.delta = 0;
}

void ResetClockSpeeds() {
  f32* scales = qr::guest::ClockSpeedScales();
  for (int j = 0; j < 8; ++j) scales[j] = 1.0f;
}

void TimeClocksDestroy(TimeClock* set, u32 flags) {
  if (flags & 1u) MemoryDeallocate2_(set);
}

GameClockController* GameTimeConstruct(GameClockController* c, s32 field_rate) {
  // With last at 0, the first tick's frame_delta is the whole reading so far. The restart flags
  // set below turn that into a starting time, with delta 0, instead of one huge step.
  c->last = 0;
  FUN_00191e48(c->clocks);
  c->last_update_ticks = 0;
  c->field_rate = field_rate;
  Platform::Time::Initialise();
  TimeClock& global = game_clock::GlobalClock();
  global.delta = 0;
  ResetClockSpeeds();
  c->allowance = 78;
  c->ticks_per_second = 576000;
  c->tick_shift = 6;
  // StepSeconds and the advance functions multiply by these two, so they must be in place before
  // the first tick.
  qr::guest::TicksToTime() = kTicksToTime;
  qr::guest::TimeToTicks() = kTimeToTicks;
  global.flags = kClockRunning | kClockRestart;
  global.time = 0;
  TimeClocksStart(c->clocks);
  return c;
}

void GameTimeTick(GameClockController* c) {
  if (g_fixed_step_flag != 0) {
    g_fixed_step_budget = kFixedStepBudget;
    // One field a call: 9,600 ticks at 60, which the shift by 6 makes 150 clock units (180 at 50).
    g_fixed_step_ticks = g_fixed_step_ticks + Period(c);
  }
  const s32 now = static_cast<s32>(static_cast<u32>(ReadTicks() >> c->tick_shift));
  c->last_update_ticks = ReadTicks();
  // A reading below the last keeps the previous frame_delta, so time never steps back. This also
  // covers the 32-bit reading turning negative after 2^31 units, about 66 hours.
  if (c->last <= now) c->frame_delta = now - c->last;
  c->last = now;
  // Both advances read frame_delta, so they come after it is updated.
  AdvanceGlobalClock(c);
  AdvanceClocks(c->clocks, c);
}

s32 FUN_001922f8(const GameClockController* c) {
  return static_cast<s32>(static_cast<u32>(ReadTicks() >> c->tick_shift));
}

s32 GameTimeHasTimeLeft(const GameClockController* c, f32 seconds) {
  if (g_fixed_step_flag != 0) {
    // Fixed-step mode ignores `seconds`: after each tick the first 16 calls answer 1 and later
    // ones 0, which keeps the result independent of host speed.
    if (g_fixed_step_budget > 0) {
      g_fixed_step_budget = g_fixed_step_budget - 1;
      return 1;
    }
    return 0;
  }
  const u64 p = Period(c);
  const u64 now = static_cast<u64>(Platform::Time::Ticks());
  // A reading before the last update (the host's count never goes back) counts as no time
  // elapsed; the reduction by whole periods is one division instead of a loop of subtractions.
  u64 e = now >= c->last_update_ticks ? now - c->last_update_ticks : 0;
  const u64 limit = p + c->allowance;
  // Example at 60: p 9,600, limit 9,678, e 20,000. The quotient is (10,322 + 9,599) / 9,600 = 2,
  // so e becomes 800. The test of p avoids a division by 0.
  if (e > limit && p != 0) e = e - ((e - limit + p - 1) / p) * p;
  const s32 m = FloatToInt(static_cast<f32>(c->ticks_per_second) * seconds);
  return p - e > static_cast<u64>(static_cast<s64>(m)) ? 1 : 0;
}

void GameTimeFrameRendered() {
  if (g_fixed_step_flag == 0) Platform::Time::Ticks();
  qr::guest::FrameCounter() = qr::guest::FrameCounter() + 1;
}

void FUN_001920a0() { qr::guest::FrameCounter() = qr::guest::FrameCounter() + 1; }

// The same rule as GameTimeTick for a bare reading: last 100 and reading 130 give delta 30; a
// following 90 leaves delta at 30 and sets last to 90.
DeltaRecord* FUN_00192080(DeltaRecord* record, s32 reading) {
  if (record->last <= reading) record->delta = reading - record->last;
  record->last = reading;
  return record;
}

u32* FUN_00192068(u32* address) {
  *address = 0;
  return address;
}

DateRecord* ConstructSaveDate(DateRecord* record) {
  u8* bytes = reinterpret_cast<u8*>(record);
  for (int i = 0; i < 8; ++i) bytes[i] = 0;
  return record;
}

void GetSaveDate(DateRecord* record) {
  const Platform::System::LocalTimeRecord now = Platform::System::LocalTime();
  record->day = now.day;
  record->month = now.month;
  record->hour = now.hour;
  record->minute = now.minute;
  record->second = now.second;
  // The other flag bits are kept, so the record must already be initialised, as ConstructSaveDate
  // does.
  record->flags = static_cast<u8>(record->flags | 3u);
  record->year = static_cast<u16>(now.year % 100u);
}

QR_RETAIL_PORT(0x00181C00, ConstructSaveDate);
QR_RETAIL_PORT(0x00191D68, FUN_00191d68);
QR_RETAIL_PORT(0x00191D80, FUN_00191d80);
QR_RETAIL_PORT(0x00191DD8, FUN_00191dd8_n32);
QR_RETAIL_PORT(0x00191E48, FUN_00191e48);
QR_RETAIL_PORT(0x00191EA8, TimeClocksDestroy);
QR_RETAIL_PORT(0x00191F00, FUN_00191f00);
QR_RETAIL_PORT(0x00191F38, ResetClockSpeeds);
QR_RETAIL_PORT(0x00191F70, TimeClocksStart);
QR_RETAIL_PORT(0x00191FC8, AdvanceClocks);
QR_RETAIL_PORT(0x00192038, TimeClocksStop);
QR_RETAIL_PORT(0x00192068, FUN_00192068);
QR_RETAIL_PORT(0x00192080, FUN_00192080);
QR_RETAIL_PORT(0x001920A0, FUN_001920a0);
QR_RETAIL_PORT(0x001921C0, GameTimeConstruct);
QR_RETAIL_PORT(0x001922A0, GameTimeTick);
QR_RETAIL_PORT(0x001922F8, FUN_001922f8);
QR_RETAIL_PORT(0x00192330, GameTimeFrameRendered);
QR_RETAIL_PORT(0x00192360, GameTimeHasTimeLeft);
QR_RETAIL_PORT(0x00192410, GetSaveDate);
