// The joints of an instance's animated model that other subsystems hang things on: the joint for a
// slot byte of the instance's model node (node class 3) and a joint's world matrix. Game fiber
// only.
#pragma once

#include "game/core/math/vector.h"

struct InstanceContext;

inline constexpr u32 kModelNodeClass = 3;

// The key point of the instance's model for `slot` (its KeyPointTransform, joint_nodes.h): 0 when
// the instance has no model node, the node no animator, or the slot lies past the animator's
// key-point table.
u32 ModelJointForSlot(InstanceContext* instance, u32 slot);
// Brings the key point's world matrix up to date (its local matrix by its joint's and the
// placement) and answers it; 0 for no key point.
Matrix4x4* JointWorldMatrix(u32 joint);
// Copies joint `joint`'s matrix of the animator (a model node's +36; its +24 the joint table) into
// `out`; false, `out` untouched, when the animator has no joint table or the joint no node.
bool CopyJointTransform(u32 animator, s32 joint, Matrix4x4* out);
// The matrix of the joint that names animator slot `joint` (the slot table at +20); 0 when the slot
// names no joint.
Matrix4x4* AnimatorJointMatrix(u32 animator, u32 joint);
