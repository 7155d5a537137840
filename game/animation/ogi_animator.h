// The animator service of an animated model (`OgiAnimator`, joint_nodes.h): construction from an
// Ogi, slots and joint controllers, and the per-frame evaluation the model node runs. Game fiber
// only.
#pragma once

#include "game/animation/joint_nodes.h"
#include "game/platform/module.h"

struct AnimationRequest;
struct TimeClock;

// Flags 1 (posed), the Ogi given with `slots` slots and `key_points` key-point transforms, the pose
// and weights cleared.
OgiAnimator* InitOgiAnimatorService(OgiAnimator* an, u32 ogi, u32 slots, u32 key_points);
// The same, the pose and blend-shape records left as they are.
OgiAnimator* InitOgiAnimatorBase(OgiAnimator* an, u32 ogi, u32 slots, u32 key_points);
// Every slot (ClearSlotJoints) or every controller-table entry (ClearSlotControllers) names
// nothing; links are not freed.
void ClearSlotJoints(OgiAnimator* an);
void ClearSlotControllers(OgiAnimator* an);
// The transform bound to no key point and no joint.
void InitKeyPointTransform(KeyPointTransform* k);
// A new Ogi (0 none): the joint tree rebuilt, the tables kept at their first sizes and rebound.
void SetOgiAnimatorOgi(OgiAnimator* an, u32 ogi, u32 slots, u32 key_points);
void BindKeyPointTransforms(OgiAnimator* an);
void DestroyOgiAnimator(OgiAnimator* an, u32 flags);
void DestroyJointNodes(JointNode* node, u32 flags);
void DestroyControllerLinks(u32 link, u32 flags);
// Destroys and frees the animator.
void DeleteOgiAnimator(u32 animator);
// The joint tree dropped and the slots cleared until the next SetOgiAnimatorOgi. Also known as
// `ReleaseAnimatorOgi` (the model node's step).
void ReleaseOgiAnimatorJoints(OgiAnimator* an);
// Adds `controller` to (or removes it from) the controller chain of the slot's joint: the joint
// transforms call its class-table operation 4 with (JointAnimator, matrix) while they pose that
// joint. Add is false when the chain holds the controller already, Remove when it did not; both
// are false for a slot that is not one and for no animator (0). The character's parts and the
// agents' head tracking call them `FUN_00298bd0` and `FUN_00295a50` (animator, joint id,
// listener: an animation-event listener of a joint).
bool AddJointController(OgiAnimator* an, u32 slot, u32 controller);
bool RemoveJointController(OgiAnimator* an, u32 slot, u32 controller);
void ProgressJointAnimations(JointNode* node, s32 now, u32 level);
void ProgressOgiAnimator(OgiAnimator* an, s32 now, u32 level);
void ProcessAnimationData(OgiAnimator* an, AnimatorPose* pose, BlendShapeWeights* w);
void FacialAnimation(OgiAnimator* an, BlendShapeWeights* w);
void MarkKeyPointTransforms(OgiAnimator* an, bool posed);
// Advances the players by the clock and, when `posed`, poses every joint into this frame's memory
// and evaluates the blend shapes; answers `posed`. Also known as `AnimateOgi` (the model node's
// full step).
bool EvaluateOgiAnimator(OgiAnimator* an, const Ogi* ogi, const TimeClock* clock, bool posed,
                         u32 level);
// Keeps the joints' matrices of the last evaluation for this frame; answers `posed`. Also known as
// `ReuseJointMatrices` (the model node's throttled step).
bool HoldOgiAnimatorPose(OgiAnimator* an, const Ogi* ogi, bool posed, u32 level);
// Answers 0. Also known as `ForgetJointMatrices` (the model node's far step).
u32 ClearAnimatorPosed(OgiAnimator* an);

