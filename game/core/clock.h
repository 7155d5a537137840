// Game clocks: TimeClock (clock units, 9,000 a second, from host ticks shifted right by 6), clock
// sets of eight, the game clock controller with its per-frame update and frame-time test, the
// frame counter and the date-and-time record.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct TimeClock {
  u32 flags;  // bit 0 running, bit 1 restart pending
  s32 time;   // clock units since the last restart
  s32 delta;  // units added by the last advance
};
static_assert(sizeof(TimeClock) == 12);

inline constexpr u32 kClockRunning = 1u;
inline constexpr u32 kClockRestart = 2u;

struct GameClockController {
  s32 last;          // last reading in clock units
  s32 frame_delta;   // frame delta in clock units
  TimeClock clocks[8];
  s32 field_rate;    // 50 or 60
  s32 tick_shift;    // 6
  u64 ticks_per_second;  // 576,000
  u64 allowance;     // lateness allowance of the frame-time test: 78 ticks
  u64 last_update_ticks;
};
static_assert(offsetof(GameClockController, clocks) == 8);
static_assert(offsetof(GameClockController, field_rate) == 104);
static_assert(offsetof(GameClockController, tick_shift) == 108);
static_assert(offsetof(GameClockController, ticks_per_second) == 112);
static_assert(offsetof(GameClockController, allowance) == 120);
static_assert(offsetof(GameClockController, last_update_ticks) == 128);
static_assert(sizeof(GameClockController) == 136);

struct DeltaRecord {
  s32 last;
  s32 delta;
};
static_assert(sizeof(DeltaRecord) == 8);

struct DateRecord {
  u8 day;
  u8 month;
  u16 year;  // modulo 100
  u8 hour;
  u8 minute;
  u8 second;
  u8 flags;  // filling sets bits 0 and 1
};
static_assert(offsetof(DateRecord, year) == 2 && offsetof(DateRecord, flags) == 7);
static_assert(sizeof(DateRecord) == 8);

GameClockController* GameTimeConstruct(GameClockController* controller, s32 field_rate);
void GameTimeTick(GameClockController* controller);
s32 FUN_001922f8(const GameClockController* controller);
s32 GameTimeHasTimeLeft(const GameClockController* controller, f32 seconds);
void GameTimeFrameRendered();
void FUN_001920a0();
DeltaRecord* FUN_00192080(DeltaRecord* record, s32 reading);
u32* FUN_00192068(u32* address);
TimeClock* FUN_00191d68(TimeClock* clock);
u32 FUN_00191d80(TimeClock* clock, s32 units);
u32 FUN_00191dd8_n32(s32 raw_delta, TimeClock* clock, f32 factor);
void FUN_00191e48(TimeClock* set);
void TimeClocksStart(TimeClock* set);
void TimeClocksStop(TimeClock* set);
void FUN_00191f00();
void ResetClockSpeeds();
void TimeClocksDestroy(TimeClock* set, u32 flags);
u32 AdvanceGlobalClock(const GameClockController* controller);
void AdvanceClocks(TimeClock* set, const GameClockController* controller);
// The 8 bytes of a save date cleared.
DateRecord* ConstructSaveDate(DateRecord* record);
// Stamps the save date from the host's local time.
void GetSaveDate(DateRecord* record);

namespace game_clock {
// The global clock (guest 0x3238B0).
TimeClock& GlobalClock();
// Fixed-step mode (module data, 0 at instantiation): its flag, tick count and budget.
u32& FixedStepFlag();
u64& FixedStepTicks();
s32& FixedStepBudget();
}  // namespace game_clock
