// The playable character's jumping: the JumpController's state machine (ground and ledge jumps,
// second jumps, hovers and air actions, gun jumps, requested launches), the take-off that times the
// flight and its apex, and the foot-height mode the take-off switches. States and times are in the
// JumpController (CharacterAgent +160); the phase is published on the CharacterPart. Game fiber
// only.
#pragma once

#include "game/platform/module.h"

struct InstanceCreationHelperPlayableCharacter;
struct InstancePropsHolderBase;
struct JumpController;
struct PlayableCharacterContext;
struct TimeClock;

// The jump part of a frame: the state machine on the jump (+256) and second (+264) inputs, then the
// phase bits of the CharacterPart's +28 and motion modes 7 and 11.
void FUN_0012e638(PlayableCharacterContext* agent, TimeClock* clock,
                  InstanceCreationHelperPlayableCharacter* body);
// One step of the state machine.
void FUN_00149818_n32(JumpController* c, TimeClock* clock, s32 allowed, f32 jump, f32 second);
// The per-state steps; each writes *next only when it changes the state.
void FUN_00148ff0(JumpController* c, TimeClock* clock, s32 allowed, s32 jump_down, s32* next);
void FUN_001491e0(JumpController* c, TimeClock* clock, s32 kind, s32* next);
void FUN_001493d8(JumpController* c, TimeClock* clock, s32 kind, s32 unused, s32* next);
void FUN_001495b0(JumpController* c, TimeClock* clock, s32 kind, s32* next);
// Starts a jump of `kind`: its speeds, gravity and take-off event; the kind's rising state, or -1
// when refused.
s32 FUN_00148940(JumpController* c, TimeClock* clock, s32 kind, s32 variant, s32 scale);
// The air action on the second input after a flight of `kind`: gun jump, hover or low-hull hover.
s32 FUN_00148e38(JumpController* c, s32 kind);
// The gravity of a kind's rising phase or of its fall from the apex.
f32 FUN_001485b8(JumpController* c, const InstancePropsHolderBase* holder, s32 kind,
                 s32 after_apex);
// The take-off event of a kind (111 none); the partner hears 100 or 101 with it.
s32 FUN_001486e8(JumpController* c, s32 kind, s32 variant);
// The apex switch: speed 0, the gravity of the fall, the agent's start-of-fall operation with
// `argument`, the fall length; answers the kind's falling state (-1 for none).
s32 FUN_00148818(JumpController* c, s32 kind, s32 argument);
// Where `tick` falls in the current phase: 0 before the state began, 1 before `margin` ticks ahead
// of the phase's end, else 2 (each bound an eighth of the frame early).
s32 FUN_00148560(JumpController* c, const TimeClock* clock, s32 tick, s32 margin);
// Sets the foot-height mode (1: the body height follows the lowest foot).
void FUN_0013f3a8(PlayableCharacterContext* agent, s32 mode);
// Changes the body height offset by `change`, moving the place by the difference; 1 when it moved.
s32 FUN_00135438_n32(PlayableCharacterContext* agent, f32 change);
