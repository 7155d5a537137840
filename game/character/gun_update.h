// The gun's reset and its per-frame states with the firing (the teardown is DestroyGun in
// character_parts.h). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct Gun;
struct InstanceContext;
struct ReferenceRecord;
struct TimeClock;

// Reset: no state and no request, ammunition 15 and second count 5, no shot, each barrel cleared.
void FUN_0015ee90(Gun* gun);

// References in `holder` the last instance of the character's node-slot-6 list whose entry is not
// hidden (byte +184 without a bit of 0x70), when `holder` names nothing.
void TakeHandTool(ReferenceRecord** holder, InstanceContext* character);

// One frame: the hand tool, the barrel in use's target (searched when `targeting` and drawn), and
// the holstered, drawing, ready, holstering, charging, charged and recovering states driven by the
// trigger value.
void FUN_0014a100_n32(Gun* gun, TimeClock* clock, f32 trigger, s32 targeting);
// Fires a normal (0.0) or charged (above 0) shot: the last shooter, the shot's time and strength,
// the rounds spent, the recovery time and event 73 (107 when the rounds were short). Answers 6.
s32 FUN_00149d78_n32(Gun* gun, TimeClock* clock, f32 strength);
