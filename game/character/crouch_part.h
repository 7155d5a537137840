// The crouch part of character types 0, 1 and 2 (the block at +152): going down, crouching,
// crawling, sliding at speed and getting up again when the standing hull fits. Each frame it claims
// its forward speed and turn rate on the body and tells the character's scripts of each transition
// by an event (46 going down, 47 and 48 crawl start and stop, 49 and 50 getting up from a crouch
// and from a crawl, 51 slide start, 53 and 54 slide end in a crouch and standing). Game fiber only.
#pragma once

#include "game/character/character_blocks.h"

struct InstanceCreationHelperPlayableCharacter;
struct TimeClock;

enum CrouchState : u32 {
  kCrouchStanding = 0,
  kCrouchGoingDown = 1,
  kCrouchCrouched = 2,
  kCrouchCrawling = 3,
  kCrouchGettingUp = 4,
  kCrouchSliding = 5,
  kCrouchSlideEnding = 6,
};

// The part machine's entry: the step with the crouch button (action 2), the stick length and the
// turn input, then the body's pose flags 0x1 (crouch active) and 0x200 (crawling) and its motion
// mode (3/8/12) from the new state. Without a crouch part, or with the crouch stopped (byte +30
// bits 0x60), only clears pose flags 0x201.
void FUN_0012e478(PlayableCharacterContext* character, TimeClock* clock,
                  InstanceCreationHelperPlayableCharacter* body);
// One frame of the crouch part; true when the new state is not standing.
bool FUN_00143fd0_n32(CrouchPart* part, TimeClock* clock, f32 action, f32 stick, f32 turn);
// The standing, sliding and slide-ending states' handlers; each writes the state it chooses into
// *next (left alone when it chooses none).
void FUN_00143828(CrouchPart* part, bool pressed, s32* next);
void FUN_00143a58_n32(CrouchPart* part, s32 now, s32* next, f32 turn);
void FUN_00143d38_n32(CrouchPart* part, s32 now, bool pressed, s32* next, f32 turn);
