// The title's slot tables of its two script-driven object kinds that are not agents: pickups (5
// slots, node InstanceNodeType1) and projectiles (9 slots, node InstanceNodeType8). A slot holds
// what one code model of a level's code section brings: a parameter record, one command list per
// mode and the set-up command that fills the parameters; each table points at the starter ids by
// mode that script events select modes with. Also the pickups' shared spin-and-bob phase and the
// default pyramid hull. Code models come from discs and mods: a model whose slot is outside its
// table is not installed, and a node whose slot is empty has no parameters. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/objects/game_object.h"
#include "game/platform/module.h"

struct CodeModel;
struct TimeClock;

inline constexpr u32 kPickupSlots = 5;
inline constexpr u32 kProjectileSlots = 9;
inline constexpr u32 kPickupModes = 10;
inline constexpr u32 kProjectileModes = 13;
inline constexpr u32 kSpinSteps = 48;

struct PickupParams {
  f32 reach;         // written by the set-pickup command; not read by the node
  f32 reach_squared;
  f32 attraction;    // the magnet's acceleration factor
  f32 flight_speed;  // units a second of the flight to the collector
  u32 flags;         // kPickupSpins; low 11 bits written by the set-pickup command
  u32 word;
};
static_assert(offsetof(PickupParams, flags) == 16);
static_assert(sizeof(PickupParams) == 24);
inline constexpr u32 kPickupSpins = 0x40;

struct ProjectileParams {
  f32 float_0;            // 10.0 at install, not read by the node
  f32 launch_speed;       // units a second of a launch without a given velocity
  f32 float_8;
  f32 homing_time;        // seconds; with kProjectileHomingLimit homing ends at this age
  f32 homing_factor;      // the steering step's second factor
  f32 homing_turn_scale;  // times the homing factor: its first factor
  f32 gravity;            // units a second squared with kProjectileGravity
  u32 flags;
  u32 word;
};
static_assert(offsetof(ProjectileParams, flags) == 28);
static_assert(sizeof(ProjectileParams) == 36);
inline constexpr u32 kProjectileGravity = 0x40;
inline constexpr u32 kProjectileHomingLimit = 0x80;
inline constexpr u32 kProjectileHoming = 0x100;
inline constexpr u32 kProjectileAimFromHolder = 0x200;  // also the narrower collision mask

// Installs a kind-17 model into its slot: the slot takes the model's mode command lists and set-up
// command (the model keeps none of them), gets a fresh parameter record, and the set-up command
// runs on a temporary node of the slot (which takes a phase offset). The first install of any slot
// after a release, or at start, takes the model's mode ids.
void InstallPickupSlot(CodeModel* model);
void InstallProjectileSlot(CodeModel* model);
// Frees everything the table holds and empties it; the mode-ids pointer stays.
void ReleasePickupSlots();
void ReleaseProjectileSlots();
// Replaces the id at `id` by its mode (its index in the table's mode ids) and answers 1; 0 and the
// id unchanged when absent. The full 16 bits are compared.
s32 PickupModeFromId(u16* id);
s32 ProjectileModeFromId(u16* id);

// The slot's parameters, its command list of `mode` (null when the slot is empty or the mode has
// none) and the table's mode of a starter id (bit 15 ignored), -1 when absent.
PickupParams* PickupSlotParams(u32 slot);
ProjectileParams* ProjectileSlotParams(u32 slot);
const ScriptPack* PickupModeList(u32 slot, u32 mode);
const ScriptPack* ProjectileModeList(u32 slot, u32 mode);
s32 PickupModeOfStarter(u16 starter);
s32 ProjectileModeOfStarter(u16 starter);

// The spin-and-bob phase: the game's initialisation zeroes it and fills the 48 matrices (entry n
// turned about Y by n x 1,365 angle units and raised by 0.125 x the sine of that angle);
// StepPickupSpin moves it by a running clock's frame time (a 0.8 s cycle of 48 steps).
// Also known as `FUN_00108d70` and `ResetPickupPhase`.
void InitPickupSpin();
void StepPickupSpin(TimeClock* clock);
// The next pickup's phase offset (0, 8, ..., 40, then 0 again), taken.
s32 TakePickupPhaseOffset();
// Entry (offset + the current step) modulo 48 of the spin-and-bob table.
const Matrix4x4* PickupSpinMatrix(s32 offset);

// Fills PyramidHull from the five fixed points (a thin wedge from the origin toward +z).
void MakePyramidHull();
