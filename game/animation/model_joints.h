// The joints of an instance's animated model that other subsystems hang things on: the joint for a
// slot byte of the instance's model node (node class 3) and a joint's world matrix. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct InstanceContext;

inline constexpr u32 kModelNodeClass = 3;

// The joint of the instance's model for `slot`: 0 when the instance has no model node, its model no
// joint table, or the slot lies past the table.
u32 ModelJointForSlot(InstanceContext* instance, u32 slot);
// Brings the joint's world matrix up to date (its own matrices by its parent's) and answers it; 0
// when the joint has none.
Matrix4x4* JointWorldMatrix(u32 joint);
// Copies the matrix of `joint` from the joint transform set (a render node's +36; its +24 is the
// table of joint matrix addresses) into `out`; false, `out` untouched, when the set has no table or
// the joint no matrix.
bool CopyJointTransform(u32 set, s32 joint, Matrix4x4* out);
// Joint `joint`'s matrix of an animator (a skeleton node's +36): the joint-th matrix address of the
// array named by the first word of the animator's +20 record; 0 when the joint is at or past the
// animator's joint count or has no matrix.
Matrix4x4* AnimatorJointMatrix(u32 animator, u32 joint);
