// The sub-state part of character type 3 (the block at +156): action 2 starts a grab. With a
// target chosen by the part's barrel block the hand reaches out to it and the character then hangs
// from it (mode 1, a type-1 character's node) or leaps to it (mode 2); without one the hand swipes
// forward and back (mode 3). Action 0 drops the character from a hang. A hand tool taken from the
// character's node list follows the hand and hears each stage as an event, as does the character.
// Every change goes through the requested nibble, so a state's handler first runs in the frame
// after its request, stamped with that frame's time. Game fiber only.
#pragma once

#include "game/character/character_blocks.h"

struct TimeClock;

enum SubState : u32 {
  kSubIdle = 0,
  kSubWindUp = 1,
  kSubReach = 2,
  kSubLetGo = 3,
  kSubPullIn = 4,
  kSubHang = 5,
  kSubRelease = 6,
  kSubReleaseWait = 7,
  kSubJumpOffWait = 8,
  kSubLeap = 9,
  kSubSwipeTurn = 10,
  kSubSwipeOut = 11,
  kSubSwipeBack = 12,
  kSubSwipeEnd = 13,
};
inline constexpr u32 kSubNoRequest = 14;
enum SubStateMode : u32 { kSubNoMode = 0, kSubHangMode = 1, kSubLeapMode = 2, kSubSwipeMode = 3 };

// One frame: the hand tool, a requested state made current, the block's target searched, kept or
// dropped by state, the state's handler, then the action bits and the next request.
void FUN_001467d0_n32(SubStatePart* part, TimeClock* clock, f32 action2, f32 action0);

// The state handlers; each writes the state it asks for into `next` (left alone: none).
void FUN_00144e28(SubStatePart* part, f32 action2, s32* next);            // 0 idle
void FUN_00145050(SubStatePart* part, TimeClock* clock, s32* next);       // 1 wind-up
void FUN_001451e0(SubStatePart* part, TimeClock* clock, s32* next);       // 2 reach
void FUN_00145518(SubStatePart* part, TimeClock* clock, s32* next);       // 3 let go
void FUN_001456e0(SubStatePart* part, TimeClock* clock, s32* next);       // 4 pull in
void FUN_00145c30(SubStatePart* part, TimeClock* clock, s32* next);       // 9 leap
void FUN_00145e18(SubStatePart* part, TimeClock* clock, s32* next);       // 10 swipe turn
void FUN_00146298(SubStatePart* part, TimeClock* clock, s32* next);       // 11 swipe out
void FUN_001464a8(SubStatePart* part, TimeClock* clock, s32* next);       // 12 swipe back

// The hand's geometry, each output only when given: the hand joint's position, the facing yaw,
// the reach point (the target's aim point, else 5 units along the hand), the target yaw and the
// leap point (written only when not the zero vector). A character without a hand joint (no model,
// animator or key point) reads its own placement matrix in its place.
void FUN_001445f0(SubStatePart* part, Vector4* hand, s32* facing_yaw, Vector4* reach,
                  s32* target_yaw, Vector4* leap);
// Gives the hand tool the aim and hand points; in states 4-6 (no co-op mode) moves the character
// so that its hand joint lies on `hand`, otherwise turns the tool with the hand joint. Nothing
// without a hand tool.
void FUN_00144a90(SubStatePart* part, const Vector4* aim, const Vector4* hand);
