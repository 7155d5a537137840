// Putting a playable character back into a known state (the full reset of a respawn, the set-up
// reset after creation, the parts rebuild, the quiet mode and its end), the fall bookkeeping that
// decides fall damage and which landing event the character's script hears, and the hit-box set
// every character's boxes share. Game fiber only.
#pragma once

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct BoxHullCache;
struct JointMotionPart;
struct PlayableCharacterContext;
struct TimeClock;
struct WalkController;

// The fall reference point's y while no fall is measured.
inline constexpr f32 kNoFallHeight = -100000.0f;

// The characters' shared hit-box set (its pointer at G_CharacterHitboxSet_0030a05c), made empty on
// first use; null when the heap refuses it (no boxes are shared then). In character_setup.cpp with
// the set-up reset and the rebuild, which need the parts builder.
BoxHullCache* CharacterHitboxSet();

// The steps the full and set-up resets share: the position (a newer matrix translation taken in
// first) becomes the reset point +208 with bits 0x3000 of the state cleared; the contact report
// emptied, its references released; the motion fields cleared (wanted move, inputs, cooldowns,
// velocity, forced move, ground normal, stood-on hull and instance, height offsets, countdown),
// the surface the first of G_CollisionSurfaces and +640 the reset point; the held instance +656
// released while its reference still names one.
void TakeResetPoint(PlayableCharacterContext* agent);
void EmptyContactReport(PlayableCharacterContext* agent);
void ResetCharacterMotion(PlayableCharacterContext* agent);
void ReleaseHeldInstance(PlayableCharacterContext* agent);

// Full reset (a respawn): state code 0, the reset point taken from the position, the jump, crouch
// and spin parts and the motion fields reset, the held instance released, the character snapped
// to the ground (not type 4) and, on foot, animation 8 started.
void CharacterAgent_Reset(PlayableCharacterContext* agent);
// Set-up reset after creation: the title object finished with `argument`, state code 2, the parts
// rebuilt, the two hit boxes added to the shared set (handles at +196, +200; 0 without a set), the
// motion fields reset, the context's collision hull released and its bit 0x20000 set.
void FUN_00131ac8(PlayableCharacterContext* agent, u32 argument);
// The parts torn down and built again, both with the full flag.
void FUN_0013f800(PlayableCharacterContext* agent);
// Quiet mode: the fall reset, the ground let go, the last damage cleared, no full frames (context
// bit 0x10 cleared, reduced-frame bit 0x100000 of the body set) and the model node told (its
// operations 35, 20 and 21 with 1).
void FUN_0013c088(PlayableCharacterContext* agent);
// Leaves the quiet mode standing upright, facing along the placement's forward row (its up row
// when the forward one is vertical).
void FUN_0013c1a8(PlayableCharacterContext* agent);

// Starts measuring a fall from the current position (event 33 when `announce`).
void FUN_0013f650(PlayableCharacterContext* agent, u32 announce);
// Fall reset: no fall measured and no fall damage until the next landing. Also known as
// `ResetFall` (what `Cmd604_ResetCharacterFall` runs).
void CharacterAgent_ResetFall(PlayableCharacterContext* agent);
// The fall reset, then the joint-motion part's steps reset (FUN_0015f308).
void FUN_0013fa50(PlayableCharacterContext* agent);
// The two smoothed steps (+16, +32) of each joint entry become the zero vector.
void FUN_0015f308(JointMotionPart* part);
// The frame's fall check: a drop of 10 while falling is a hard fall (event 34), a drop of 20
// otherwise sends event 11 unless fall damage is off; then the creation helper's update. The
// clock is the landing check's argument of the slot (operation 23); the check does not read it.
void FUN_001329c0(PlayableCharacterContext* agent, TimeClock* clock);
// Landing: with `announce`, event 42 in motion modes 7 and 11, none in 6 and 10, else 41 after a
// hard fall, 40 or 39 by the body's landing kind; the fall state ends.
void FUN_00132b50(PlayableCharacterContext* agent, u32 announce);
// The WalkController reset (state 1, its vectors the zero vector): FUN_00160570's, below.
void FUN_00160310(WalkController* walk);

// The character's class-table operations of this file (the table at
// G_PlayableCharacterContextMethods; which slot holds which is this port's choice):
//   1 (Start, with the restart flag; StartObjectInstance at creation, RestartObjectInstance at a
//     level restart): the set-up reset. Its first step is type 3's start (the common start, the
//     snap bit, the health from int property 2, the box shadow), as the class derives from type
//     3's: the character's start is that start and then its own set-up, whose instance flag
//     0x20000 (the world's "may change chunk") lets it walk through a load wall into the next
//     chunk. A restart runs it again: its boxes are the shared set's (added once), its parts torn
//     down and built anew;
//   6 (an operation no caller names): the context's default, nothing; the set-up is reached through
//     the start alone, so no second entry runs it out of turn;
//   13 (told after a warp moved the instance): the fall and joint-step reset, FUN_0013fa50, so a
//     warp is neither a fall nor a swing of the joints;
//   15 and 16 (the cutscene notices): the quiet mode and its end;
//   23 (the landing check's call with the clock while a fall is tracked): the fall check;
//   24 (the start of a fall, with the announce flag): FUN_0013f650;
//   25 (with the announce flag): the landing, which the step dispatcher calls with 1 on the first
//     step on the ground of a character that came down with a fall tracked (movement_update.cpp).
//     A character whose float property 3 is below the ground's speed (0.01) opens a fall again
//     at once, every frame it stands.
// FUN_00160310 has no slot. Its list names a class table as its caller, but its one argument is
// the WalkController, and a class-table entry is called with its table's owner moved by a constant
// adjustment: the character holds its WalkController by pointer (+172), and the WalkController
// itself has no table (its word +0 is its state word, 1 after the reset). Its effect, word for
// word, is the co-op link's walk reset FUN_00160570, which it calls, so the reset lives once; it
// stays registered at its retail address for a data image that names it.
namespace character_op {
inline constexpr ClassSlot<200, void(u32)> kLanding{};  // agent_op::kOperation25
}  // namespace character_op
