// Making and breaking attachments on an owner's AttachmentNode: attaching an object at a joint slot
// or as a rider, springs, path points, pull-together and hold links, attaching every linked
// instance, dropping, detaching springs, destroying spawned attachments and releasing everything.
// Script commands, agents and title code call them. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct AttachmentLink;
struct AttachmentNode;
struct InstanceContext;
struct LinkedPoint;

// Attach options.
inline constexpr u32 kAttachCapture =
    1;  // keep the object's transform relative to the owner (joint)
inline constexpr u32 kAttachReplace = 2;  // the link holding the slot (the first rider) goes first
inline constexpr u32 kAttachDrop =
    4;  // with kAttachReplace: its object is released as a plain drop
inline constexpr u32 kAttachMark = 8;     // the entry is marked (ReleaseLinkedInstances with 2)

s32 AttachObjectAtSlot(AttachmentNode* node, InstanceContext* owner, InstanceContext* object,
                       u32 slot, u32 options, Matrix4x4* offset, s32 skip_entry);
s32 AttachRider(AttachmentNode* node, InstanceContext* owner, InstanceContext* object, u32 options,
                Matrix4x4* offset);
AttachmentLink* AddObjectLink(AttachmentNode* node, InstanceContext* owner,
                              InstanceContext* object);
s32 AttachSpringLink(AttachmentNode* node, InstanceContext* owner, const Vector4* anchor,
                     u32 owner_slot, const Vector4* owner_offset, InstanceContext* stretched,
                     InstanceContext* far, f32 stiffness, f32 damping, f32 rest_length,
                     u32 far_slot);
s32 LinkPathPoint(AttachmentNode* node, InstanceContext* owner, LinkedPoint* point);
s32 AddPullTogetherLink(AttachmentNode* node, InstanceContext* owner, InstanceContext* other,
                        f32 height_offset, f32 second);
s32 AddHoldLink(AttachmentNode* node, InstanceContext* owner, f32 first, f32 second);
s32 AttachLinkedAgents(AttachmentNode* node, InstanceContext* owner, s32 capture);
s32 AttachLinkedAgentsToSlot(AttachmentNode* node, InstanceContext* owner, u32 slot, s32 capture);
InstanceContext* DropObjectInSlot(AttachmentNode* node, u32 slot, s32 keep_entry);
InstanceContext* DropUnslottedObject(AttachmentNode* node);
void DetachSpringLinks(AttachmentNode* node);
void DestroySpawnedLinkedInstances(AttachmentNode* node, s32 destroy);
// Sets the mode (1..15) of the link made last and forgets it.
void SetLastLinkMode(u32 mode);
void ReleaseAllLinks(AttachmentNode* node, s32 solve, s32 queue, s32 clear_partner);
// The node's release: everything released, unkept entries removed, the owner's marks cleared; the
// node is queued for destruction unless a kept entry remains.
void ReleaseAttachmentsNode(AttachmentNode* node);

// The path-point link by which `owner` hangs on what a stuck body touched: retargeted to `other`
// with the link transform refreshed (FUN_001968c0_n32), or given its offset parameters
// (FUN_00196958_n32). Stand-ins (game/objects/pending.cpp): the link is left as it is.
void FUN_001968c0_n32(AttachmentNode* node, InstanceContext* owner, InstanceContext* other, f32 x,
                      f32 y);
void FUN_00196958_n32(AttachmentNode* node, InstanceContext* owner, f32 x, f32 y);
