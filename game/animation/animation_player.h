// Animation players: a request (`AnimationRequest`, usually on the caller's stack) describes what a
// joint plays; applying it to a joint's `JointAnimationList` replaces or queues `AnimationPlayer`s
// (game heap), which each clock step advances, samples and prunes. The animator service
// (ogi_animator.h) starts requests on slots. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct Animation;
struct GameNode;
struct GameObject;

inline constexpr u32 kAnimatorBaseSlot = 255;

// Request flags.
inline constexpr u32 kAnimationLoop = 1u << 0;
inline constexpr u32 kPlayerBlends = 1u << 1;      // queue behind the current player (with a blend)
inline constexpr u32 kAnimationBackwards = 1u << 2;
inline constexpr u32 kPlayerFlag3 = 1u << 3;       // take the start phase from the last player
inline constexpr u32 kPlayerStartValue = 1u << 4;  // start at `start_value`
inline constexpr u32 kPlayerOwnFlag = 1u << 5;     // never drop a repeat of the last player

struct AnimationRequest {
  u32 flags;
  f32 start_value;  // start phase, 0..1 of one pass (with kPlayerStartValue)
  u32 animation;    // Animation, 0 stop
  s32 blend_ticks;  // 0 no blend
  s32 length;       // ticks of one pass
};
static_assert(offsetof(AnimationRequest, start_value) == 4);
static_assert(offsetof(AnimationRequest, blend_ticks) == 12);
static_assert(sizeof(AnimationRequest) == 20);

// Player flags.
inline constexpr u32 kPlayerStarted = 1u << 0;
inline constexpr u32 kPlayerFinished = 1u << 1;
inline constexpr u32 kPlayerLoops = 1u << 2;
inline constexpr u32 kPlayerBackwards = 1u << 3;
inline constexpr u32 kPlayerBlending = 1u << 4;
inline constexpr u32 kPlayerPhasePending = 1u << 21;
inline u32 PlayerFrames(u32 flags) { return (flags >> 5) & 0xFFFFu; }

struct AnimationPlayer {
  u32 flags;
  u32 joint_data;  // AnimationData of the joint tracks, 0 none
  u32 shape_data;  // AnimationData of the blend-shape tracks, 0 none
  f32 phase;
  s32 start;    // tick the current pass started
  s32 length;   // ticks of one pass
  s32 elapsed;  // ticks into the pass
  f32 fraction;
  s32 blend_start;
  s32 blend_ticks;
  f32 weight;  // 0..1, 1 when made
  u32 next;
};
static_assert(offsetof(AnimationPlayer, fraction) == 28);
static_assert(offsetof(AnimationPlayer, weight) == 40);
static_assert(sizeof(AnimationPlayer) == 48);

struct JointAnimationList {
  u32 reserved;  // cleared by every progress step, not read
  u32 joints;  // first player of the joint list
  u32 shapes;  // first player of the blend-shape list
};
static_assert(sizeof(JointAnimationList) == 12);

// The request for `animation` (an Animation, 0 stop) at `speed`: length trunc(frames / fps / speed
// x ticks a second), 0 for a stop or an animation without frames or rate. Known to the script
// commands before as `InitAnimationPlayer`.
AnimationRequest* InitAnimationRequest(AnimationRequest* request, u32 animation, f32 speed);
// Frees the request on bit 0 of `flags` (2 for one on the stack). Also known as
// `FinishAnimationPlayer` and `ReleaseAnimationPlayer`.
void DestroyAnimationRequest(AnimationRequest* request, u32 flags);

// A player of `a` (0 a stop player), not started; 0 when the heap refuses it or a cursor.
AnimationPlayer* InitAnimationPlayer(AnimationPlayer* p, const Animation* a, s32 length,
                                     s32 blend_ticks);
void DestroyAnimationPlayer(AnimationPlayer* p, u32 flags);
void ClearAnimationList(JointAnimationList* l, bool joint_list);
void TakeStartPhase(AnimationPlayer* p, const AnimationPlayer* previous);
bool SameAnimationData(const AnimationPlayer* a, const AnimationPlayer* b);
void ApplyAnimationRequest(JointAnimationList* l, bool joint_list, const AnimationRequest* r,
                           bool queue_allowed);
void ProgressAnimation(AnimationPlayer* p, s32 now, bool joint_list);
void AdvanceAnimationList(JointAnimationList* l, bool joint_list, s32 now);
// The longest remaining time in seconds of the joint list's players, not below 0.
f32 CalculateProgress(const JointAnimationList* l);
f32 GetTicksFromTime(const s32* ticks);
// Picks the player's frame pair and fraction and points its cursor of the list's kind at them.
void SetAnimationData(AnimationPlayer* p, bool joint_list);

// The OGI id of the object's OGI slot `slot` (0xFFFF none, also for a slot past its array) into
// `*out`; answers `out`.
u16* GetOgiID_FromScriptSlots(u16* out, const GameObject* object, u32 slot);
// Gives the model node the OGI (0 none) with the animator's slot and key-point counts.
void SetInstanceOGI_(GameNode* model_node, u32 ogi, u32 slots, u32 key_points);
// Plays the request on the animator's slot (255 the base slot). Known before as
// `StartAnimatorSlot`.
void StartAnimation(u32 animator, const AnimationRequest* request, u32 slot);
// Replaces the slot's players by a stop player blending over `ticks`. Known before as
// `StopAnimatorSlot`.
void StopAnimation(u32 animator, s32 ticks, u32 slot);
// The longest remaining play time, in seconds and not below 0, of the animations on animator slot
// `slot` (255: the base slot; another slot looks up its ancestors); 0 when it runs none.
f32 GetAnimationProgress(u32 animator, u32 slot);
