// Solving attachment links each frame (the object follows the owner's or a joint's frame, aims at
// it, is pulled to it, spans a spring, or the owner is held in place), and setting links up:
// capturing the object's transform relative to the owner or a joint, and making springs,
// pull-together and hold links. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct AttachmentLink;
struct InstanceContext;

// 0 when the link is finished (its object was taken or dropped, or an object link lost its
// object), else 1.
s32 SolveLink(AttachmentLink* link);
s32 SolveAimLink(AttachmentLink* link, const Matrix4x4* frame);
s32 SolveSpringLink(AttachmentLink* link, const Matrix4x4* frame);
// `offset` (or 0) is overwritten with offset × the owner's (joint's) matrix and the object placed
// there; a non-zero separation pushes the object away from the owner's box centre; with `capture`
// the object's transform is kept relative to the owner (joint).
void CaptureLinkAtOwner(AttachmentLink* link, s32 capture, Matrix4x4* offset, f32 separation);
void CaptureLinkAtJoint(AttachmentLink* link, u32 slot, s32 capture, Matrix4x4* offset);
void CaptureRelativeMatrix(AttachmentLink* link, s32 position_only);
void SetLinkSlot(AttachmentLink* link, u32 slot);
void SetSpringEnds(AttachmentLink* link, const Vector4* anchor, const Vector4* owner_offset,
                   InstanceContext* far, u32 far_slot, f32 stiffness, f32 rest_length);
void SetLinkStretchObject(AttachmentLink* link, InstanceContext* instance);
void SetPullTogether(AttachmentLink* link, f32 height_offset, f32 second);
void SetHoldInPlace(AttachmentLink* link, f32 first, f32 second);
void GetSpringAnchor(AttachmentLink* link, Vector4* out);
void InheritOwnerVelocity(AttachmentLink* link);
