// What the title controllers use of the animation subsystem: a model's OGI slot, a new model for a
// model node, and a local animation player started on an animator slot. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct GameNode;
struct GameObject;

inline constexpr u32 kAnimatorBaseSlot = 255;
inline constexpr u32 kPlayerBlends = 1u << 1;   // flags: `blend_ticks` is used
inline constexpr u32 kPlayerOwnFlag = 1u << 5;  // flags: set for a player started by a controller
inline constexpr u32 kPlayerFlag3 = 1u << 3;       // flags: play flag 3
inline constexpr u32 kPlayerStartValue = 1u << 4;  // flags: `start_value` is used

// A local animation player (on the caller's stack): flags at +0, start value at +4, blend time in
// ticks at +12; the rest is the animation subsystem's. (The animation commands' description counts
// these fields from the 12 bytes before the record: flags +12, start value +16, blend +24.)
struct AnimationPlayer {
  u32 flags;
  f32 start_value;  // used with kPlayerStartValue
  u32 word_8;
  s32 blend_ticks;
  u32 words_10[12];
};
static_assert(offsetof(AnimationPlayer, start_value) == 4);
static_assert(offsetof(AnimationPlayer, blend_ticks) == 12);

// The OGI id of the object's OGI slot `slot` (0xFFFF none) into `*out`.
void GetOgiID_FromScriptSlots(u16* out, const GameObject* object, u32 slot);
// Gives the model node the model (nothing when it shows it already), with the two 6-bit animator
// parameters.
void SetInstanceOGI_(GameNode* model_node, u32 model, u32 first, u32 second);
void InitAnimationPlayer(AnimationPlayer* player, u32 animation, f32 rate);
// Also known as `ReleaseAnimationPlayer`.
void FinishAnimationPlayer(AnimationPlayer* player, u32 flags);
// Starts the player's animation on an animator slot (255 the base slot); stops a slot's over ticks.
void StartAnimatorSlot(u32 animator, AnimationPlayer* player, u32 slot);
void StopAnimatorSlot(u32 animator, s32 ticks, u32 slot);
// The longest remaining play time, in seconds and not below 0, of the running animations of the
// animation player at `player` on animator slot `slot` (255: all); 0 when it runs none.
f32 GetAnimationProgress(u32 player, u32 slot);
