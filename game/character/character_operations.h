// Small operations of the playable character and its parts that script commands, conditions, the
// camera, physics and the character's class tables call. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct PlayableCharacterContext;
struct SubStatePart;
struct WalkController;

// 1 while the character is in its hurt blink (bit 0x400 of the CharacterPart's word +16).
s32 FUN_0013fa38(PlayableCharacterContext* agent);
// The character's running (else walking) speed; 1.0 without a walking part.
f32 FUN_0013fd18(PlayableCharacterContext* agent);
// Places the character's feet at `point` (its place at the point lowered by the body height
// offset); 1 when it moved.
s32 FUN_00135328(PlayableCharacterContext* agent, const Vector4* point);
// A falling minimum at +40 with its drop per twentieth at +44: lowered to x when x is below it.
void FUN_0015f2c0_n32(void* record, f32 x);
// Smooths the vector +80 halfway toward +64 (w 1.0); a result shorter than 0.1 becomes the zero
// vector. Answers the record + 80.
Vector4* FUN_0013c9d0(void* record);
// The deleting destructor of a class with nothing to release.
void FUN_001602e8(void* object, u32 flags);
// The push step with event 23.
void FUN_0013fb60_n32(PlayableCharacterContext* agent, const Vector4* velocity, u32 local,
                      f32 gravity);
// The character's x axis and origin through its placement: (1, 0, 0, 1) rotated to out +16 and
// (0, 0, 0, 1) to out +32.
void FUN_0015f7d0(void* out, PlayableCharacterContext* agent);
// Footprint decals at the two feet joints (offset by character type 0 or 1).
void FUN_001378f8(PlayableCharacterContext* agent, u32 unused);
// The sub-state part's entry: hard (event 64, state 8, 0.1 s) or soft (gravity restored, event 63,
// state 7, 0.2 s); the duration goes to the part's +8.
void FUN_00145b58(SubStatePart* part, u32 unused, s32 hard, s32* state);
