// What the spring rigs use of a skeleton's joints: a joint's skeleton record (joint +8, whose word
// +96 is the parent matrix or 0), finding a joint by id, its parent-relative matrix, and moving
// and turning it by offsets. The animation code gives them their behaviour. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

inline constexpr u32 kJointSkeleton = 8;          // u32 the joint's skeleton record
inline constexpr u32 kSkeletonParentMatrix = 96;  // u32 Matrix4x4 address, 0 none
inline constexpr u32 kJointOffset = 84;           // Vector4 the joint's offset from its parent

// Translates the joint by `offset` in joint space scaled by `weight`; marks it dirty.
void TranslateJoint_n32(u32 joint, const Vector4* offset, f32 weight);
// Applies the rotation offset `q` to the joint transform; marks it dirty.
void FUN_00298520(u32 joint, const Vector4* q);
// The joint's parent-relative matrix into `out`.
void CreateJointTransform(u32 joint, u32 axis_word, u32 zero, Matrix4x4* out);
// The joint of `id` in the skeleton's tree (recursive search with `one` = 1); 0 when none.
u32 FUN_002987f8(u32 skeleton, u32 id, u32 one);
