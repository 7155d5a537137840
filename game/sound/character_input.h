// The hand-off from the pads to a playable character: the character's input of the frame, where
// the character's context holds it. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

// The character's input of the frame (PlayableCharacterContext::input): the pad's bindings and
// the camera's controls write it each frame, the character's parts read it. A set bit of `mask`
// masks its field: the bindings write it as 0, the controls leave it as it is. The move pair is
// the stick's direction in the ground plane, forward (z) first, no longer than 1.
struct CharacterInput {
  u32 mask;       // +0 kInput* bits
  f32 turn;       // +4 signed share of a half turn toward the stick, -1 to 1
  f32 move_z;     // +8
  f32 move_x;     // +12
  f32 action[3];  // +16 the pressures (0 to 1) of the bound actions 0 (the jump), 1 and 2
  f32 side;       // +28 action 4's pressure minus action 3's
};
static_assert(offsetof(CharacterInput, move_z) == 8 && offsetof(CharacterInput, action) == 16);
static_assert(sizeof(CharacterInput) == 32);
// The mask's bits, one a field.
inline constexpr u32 kInputTurn = 1u << 0;
inline constexpr u32 kInputMoveZ = 1u << 1;
inline constexpr u32 kInputMoveX = 1u << 2;
inline constexpr u32 kInputAction0 = 1u << 3;
inline constexpr u32 kInputAction1 = 1u << 4;
inline constexpr u32 kInputAction2 = 1u << 5;
inline constexpr u32 kInputSide = 1u << 6;

// Where the input sits in the character's context.
inline constexpr u32 kCharacterInputOffset = 240;
inline CharacterInput* CharacterInputOf(u32 character) {
  return GuestPointer<CharacterInput>(character + kCharacterInputOffset);
}
