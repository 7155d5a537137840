// The runtime joint tree of an animated model: `JointNode`s (160 bytes each, game heap) built from
// an Ogi's joints, the per-joint working pose `JointAnimator` that keyframe evaluation fills, and
// the per-key-point `KeyPointTransform`s. Joint indexes and parents come from disc or mods and are
// bounded by the joint count before use. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct AnimationData;
struct JointAnimationList;
struct ObjectPlace;
struct Ogi;
struct OgiJoint;

inline constexpr u32 kJointChildren = 12;

struct JointNode {
  Matrix4x4 matrix;  // parent included; identity when made
  Vector4 scale;     // the scale the matrix was built with
  u32 flags;         // bit 0 built; bits 1-5 the child count
  u32 joint;         // OgiJoint
  u32 controllers;   // first controller link {next, controller}, 0 none
  u32 animations;    // own JointAnimationList, 0 follows the parent's
  u32 parent;
  u32 children[kJointChildren];
  u8 unused[12];
};
static_assert(offsetof(JointNode, flags) == 80);
static_assert(offsetof(JointNode, controllers) == 88);
static_assert(offsetof(JointNode, children) == 100);
static_assert(sizeof(JointNode) == 160);

inline u32 ChildCount(const JointNode* n) { return (n->flags >> 1) & 0x1Fu; }

// JointAnimator flags.
inline constexpr u32 kJointRotation = 1u << 0;
inline constexpr u32 kJointTranslation = 1u << 1;
inline constexpr u32 kJointScale = 1u << 2;
inline constexpr u32 kJointParentScale = 1u << 3;
inline constexpr u32 kJointNoParent = 1u << 4;
inline constexpr u32 kJointBuilt = 1u << 5;

struct JointAnimator {
  u32 flags;
  u32 joint;  // OgiJoint (bind pose)
  u32 node;   // JointNode being built
  u32 unused;
  Vector4 rotation;
  Vector4 translation;
  Vector4 scale;
};
static_assert(offsetof(JointAnimator, rotation) == 16);
static_assert(sizeof(JointAnimator) == 64);

// The joint operation of a node controller (class-table entry 4), which the posing calls for each
// joint the controller listens to: (the joint's animator, its local matrix slot) -> 1, not read.
namespace joint_controller_slot {
inline constexpr ClassSlot<4 * 8, s32(JointAnimator*, Matrix4x4*)> kJoint{};
}  // namespace joint_controller_slot

struct KeyPointTransform {
  Matrix4x4 world;
  u32 flags;         // bits 0-1 dirty, bit 2 re-normalise
  u32 place;         // ObjectPlace
  u32 local;         // OgiKeyPoint (its local matrix), 0 unbound
  u32 joint_matrix;  // JointNode (its matrix), 0 none
};
static_assert(sizeof(KeyPointTransform) == 80);

// {array of u32 entries, entry count}.
struct AnimatorTable {
  u32 entries;
  u32 count;
};

struct AnimatorPose {
  u8 level;  // joints below it are written but not descended into
  u8 unused[3];
  s32 frame;      // G_FrameCounter at the evaluation
  u32 matrices;   // frame memory, 64 bytes a joint
  u32 write;      // next matrix slot
};
static_assert(sizeof(AnimatorPose) == 16);

struct BlendShapeWeights {
  u8 count;  // floats of this frame's array
  u8 write;  // write index of the current evaluation
  u8 unused[2];
  u32 array;     // this frame's array, 0 none
  u32 previous;  // previous output, 0 none
  u32 current;   // current output
};
static_assert(sizeof(BlendShapeWeights) == 16);

struct OgiAnimator {
  u32 flags;  // bit 0 posed; bits 1-8 slots bound
  u32 ogi;
  u32 root;         // JointNode
  u32 place;        // ObjectPlace the key points follow, 0 none
  u32 key_points;   // AnimatorTable of KeyPointTransform
  u32 slots;        // AnimatorTable slot -> JointNode
  u32 joints;       // AnimatorTable joint index -> JointNode
  u32 controllers;  // AnimatorTable slot -> first controller link
  AnimatorPose pose;
  BlendShapeWeights shapes;
};
static_assert(offsetof(OgiAnimator, pose) == 32);
static_assert(offsetof(OgiAnimator, shapes) == 48);
static_assert(sizeof(OgiAnimator) == 64);

inline constexpr u32 kAnimatorPosed = 1u << 0;

// The entry `i` of a table record (0 past its count or without one).
u32 TableEntry(u32 table, u32 i);

// One angle channel's read position in a joint track: the constant mask (bit 0 this channel), a
// second mask shifted with it, and the constants' and the two frames' rows' next values.
struct AngleChannelCursor {
  u16 constant_mask;
  u16 second_mask;
  u32 constants;   // s16 values
  u32 first_row;
  u32 second_row;
};
static_assert(sizeof(AngleChannelCursor) == 16);

// Keyframe evaluation.
// The channel's two angles (radians; the first within half a turn of the second), the cursor
// moved to the next channel; answers the second.
f32 AnimateJointRotation(AngleChannelCursor* c, f32* first, f32* second);
void AnimateJoint(JointAnimator* ja, const AnimationData* cursor, f32 weight, f32 fraction);
void PoseAtBind(f32 weight, JointAnimator* ja);
void DoAnimation(JointAnimator* ja, const JointAnimationList* list, f32 weight);
void EvaluateBlendShapes(BlendShapeWeights* w, const AnimationData* cursor, f32 weight,
                         f32 fraction);

// Joint transforms.
void SetJointAnimations(OgiAnimator* an, u32 count);
JointNode* GetJointAnimationFromParentJoint(JointNode* parent, const OgiJoint* joint);
// Also known as `FUN_002987f8` (the spring rigs' joint of an id).
JointNode* FindJointNodeById(const JointNode* node, u32 id, bool recursive);
// The joint matrix from the animator's channels (and the parent's matrix and scale); nothing when
// bit 5 is set.
void CreateJointTransform(JointAnimator* ja, const JointNode* parent, bool mark_built,
                          Matrix4x4* out);
void TransformJoints(JointNode* node, const JointAnimationList* inherited, const JointNode* parent,
                     AnimatorPose* pose);
void RotateJoint(JointAnimator* ja, const Vector4* target, Vector4* out, f32 t);
void ScaleJoint(JointAnimator* ja, const Vector4* target, f32 t);
// Also known as `TranslateJoint_n32` (the spring rigs' move of a joint).
void TranslateJoint(JointAnimator* ja, const Vector4* target, f32 t);
// Also known as `FUN_00298520` (a joint's rotation offset).
void OffsetJointRotation(JointAnimator* ja, const Vector4* q);
KeyPointTransform* UpdateKeyPointTransform(KeyPointTransform* k);
// Also known as `SetAnimatorPlace` (the model node's owner).
void SetKeyPointPlace(OgiAnimator* an, ObjectPlace* place);
// Whether the move record's matrix was current (the key points then moved by it).
// The skeleton's share of a chunk change (the character's, given the chunk link as the move
// record). Also known as `FUN_00295fd0`.
u32 MoveKeyPointTransforms(OgiAnimator* an, u32 ignored, const u8* move);
