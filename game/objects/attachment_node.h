// Attachments between instances: the AttachmentNode (node class 6, 116 bytes) of an owner instance
// with its list of up to 16 linked instances and its heap list of up to 16 AttachmentLinks, each
// saying how one object, path point or spring end follows the owner. The records are read at fixed
// offsets by commands, conditions and agent code. The per-frame solve is link_solve.h, the attach
// and release operations attachment_ops.h. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/instances/game_node.h"

struct InstanceContext;
struct LinkView;
struct ReferenceRecord;

inline constexpr u32 kAttachmentNodeClass = 6;
inline constexpr u32 kAttachmentNodeTypeId = 4874;
inline constexpr u32 kMaxLinked = 16;
inline constexpr u32 kMaxLinks = 16;
inline constexpr u8 kNoSlot = 255;

// Marks on an instance's flags word.
inline constexpr u32 kContextAttached = 0x40u;         // carried by a link of another instance
inline constexpr u32 kContextHasAttachments = 0x80u;   // carries attachments

// Link modes (flags bits 0-3; 7-15 solve as Inert) and kinds (bits 4-6; 3-7 never made).
enum LinkMode : u32 {
  kRigid = 0,
  kFollow = 1,
  kAim = 2,
  kInert = 3,
  kSpring = 4,
  kHold = 5,
  kPullTogether = 6
};
enum LinkKind : u32 { kObjectKind = 0, kPointKind = 1, kSpringKind = 2 };
inline constexpr u64 kLinkModeMask = 0xF;
inline constexpr u32 kLinkKindShift = 4;
inline constexpr u64 kLinkKindMask = u64{7} << kLinkKindShift;
inline constexpr u64 kLinkRelative = u64{1}
                                     << 7;  // relative_matrix holds a captured or given transform
inline constexpr u32 kLinkSlotShift = 16;
inline constexpr u64 kLinkSlotMask = u64{0xFF} << kLinkSlotShift;
inline constexpr u64 kLinkMet = u64{1} << 24;        // pull-together done: held rigidly
inline constexpr u64 kLinkStretched = u64{1} << 25;  // the object is a spring's stretched object

// A path point record as links carry it: x, y, z first, a 16-bit flag word at +28.
struct LinkedPoint {
  f32 x, y, z;
  u32 words_0c[4];
  u16 flags;
  u16 spare;
};
static_assert(offsetof(LinkedPoint, flags) == 28);
static_assert(sizeof(LinkedPoint) == 32);

struct AttachmentLink {
  Matrix4x4 relative_matrix;   // object in the owner's (joint's) frame; spring offset; hold matrix
  Matrix4x4 captured_matrix;   // copy of each capture
  Vector4 anchor;              // spring far end; a point's position when linked; a hold's position
  InstanceContext* raw_object; // as given at creation, no reference held
  ReferenceRecord* object_ref; // counted reference to the object, 0 none
  LinkedPoint* point;          // point links
  ReferenceRecord* far_ref;    // a spring's far instance
  InstanceContext* owner;
  u32 owner_joint;             // 0: the owner's placement
  u32 far_joint;
  f32 param_a;                 // stiffness; second agent value
  f32 param_b;                 // damping; height offset; first agent value
  f32 param_c;                 // rest length
  u64 flags;
};
static_assert(offsetof(AttachmentLink, captured_matrix) == 64);
static_assert(offsetof(AttachmentLink, anchor) == 128);
static_assert(offsetof(AttachmentLink, raw_object) == 144);
static_assert(offsetof(AttachmentLink, object_ref) == 148);
static_assert(offsetof(AttachmentLink, point) == 152);
static_assert(offsetof(AttachmentLink, far_ref) == 156);
static_assert(offsetof(AttachmentLink, owner) == 160);
static_assert(offsetof(AttachmentLink, owner_joint) == 164);
static_assert(offsetof(AttachmentLink, far_joint) == 168);
static_assert(offsetof(AttachmentLink, param_a) == 172);
static_assert(offsetof(AttachmentLink, param_c) == 180);
static_assert(offsetof(AttachmentLink, flags) == 184);
static_assert(sizeof(AttachmentLink) == 192);

struct AttachmentLinkList {
  AttachmentLink* entries[kMaxLinks];  // in the order appended
  u32 count;                           // bits 0-4; bit 4 set: full
};
static_assert(offsetof(AttachmentLinkList, count) == 64);
static_assert(sizeof(AttachmentLinkList) == 68);

inline constexpr u32 kStateCountMask = 0x1Fu;        // linked instances; bit 4 set: full
inline constexpr u32 kStateListFreed = 0x20u;        // the link list went with its last link
inline constexpr u32 kStateResetMask = 0xFBFu;       // bits 0-5 and 7-11
inline constexpr u32 kStateReleaseMask = 0xF80u;     // bits 7-11
inline constexpr u8 kLinkedKeep = 1;                 // survives the unlinks that honour it
inline constexpr u8 kLinkedMarked = 2;               // added by an attach with option 8

struct AttachmentNode {
  GameNode base;
  u32 state;
  f32 separation;                        // a new rider is pushed this far from the owner
  InstanceContext* linked[kMaxLinked];
  u8 linked_flags[kMaxLinked];
  AttachmentLinkList* links;             // 0: none
};
static_assert(offsetof(AttachmentNode, state) == 24);
static_assert(offsetof(AttachmentNode, separation) == 28);
static_assert(offsetof(AttachmentNode, linked) == 32);
static_assert(offsetof(AttachmentNode, linked_flags) == 96);
static_assert(offsetof(AttachmentNode, links) == 112);
static_assert(sizeof(AttachmentNode) == 116);

inline u32 LinkMode(const AttachmentLink* l) { return static_cast<u32>(l->flags & kLinkModeMask); }
inline u32 LinkKind(const AttachmentLink* l) {
  return static_cast<u32>((l->flags & kLinkKindMask) >> kLinkKindShift);
}
inline u8 LinkSlot(const AttachmentLink* l) { return static_cast<u8>(l->flags >> kLinkSlotShift); }
inline void SetLinkMode(AttachmentLink* l, u32 mode) {
  l->flags = (l->flags & ~kLinkModeMask) | (mode & 0xFu);
}
// The linked instances in use: the count field (5 bits, reachable by scripts and saves), never
// past the 16 the list holds. Every reader of the list goes through this bound.
inline u32 LinkedCount(const AttachmentNode* n) {
  const u32 count = n->state & kStateCountMask;
  return count < kMaxLinked ? count : kMaxLinked;
}
inline u32 LinkCount(const AttachmentLinkList* list) { return list->count & kStateCountMask; }
// The link's object: 0 when its reference is empty or the object is gone.
InstanceContext* LinkObject(const AttachmentLink* link);

// Link records.
AttachmentLink* InitAttachmentLink(AttachmentLink* link, InstanceContext* owner,
                                   InstanceContext* object);
AttachmentLink* InitPointLink(AttachmentLink* link, InstanceContext* owner, LinkedPoint* point);
// An object link's object loses its marks; both references go; bit 0 of `flags` frees the link.
void DestroyAttachmentLink(AttachmentLink* link, u32 flags);

// Link lists.
AttachmentLinkList* InitLinkList(AttachmentLinkList* list);
void ClearLinkList(AttachmentLinkList* list);
void DestroyLinkList(AttachmentLinkList* list, u32 flags);
// 1 when appended (or ignored: kinds 3-7), 0 when refused (a second link to one object, a second
// point link). No room check: creators test the count first.
s32 AddLinkToList(AttachmentLinkList* list, AttachmentLink* link);
s32 FindLinkIndexByObject(AttachmentLinkList* list, InstanceContext* object);
AttachmentLink* FindLinkByObject(AttachmentLinkList* list, InstanceContext* object);
u32 CollectLinkedObjects(AttachmentLinkList* list, u32* out);
// The instances the list's links hold (0 for an empty reference), in list order, into out: at most
// `room` of them and never more than the list's 16 entries, whatever its count field (up to 31)
// says; answers how many were written. A null list gives none.
u32 AttachedInstances(const AttachmentLinkList* list, InstanceContext** out, u32 room);
// AttachedInstances of the link list of the instance's attachment node; none for a null instance or
// one without the node or a list (nothing is made).
u32 InstancesAttachedTo(InstanceContext* instance, InstanceContext** out, u32 room);
InstanceContext* GetUnslottedObject(AttachmentLinkList* list);
InstanceContext* GetObjectInSlot(AttachmentLinkList* list, u32 slot);
// The first link of the slot is solved, destroyed and removed; answers its object (0 none).
InstanceContext* RemoveLinkInSlot(AttachmentLinkList* list, u32 slot);
InstanceContext* RemoveUnslottedLink(AttachmentLinkList* list);
// The first link to the object is removed (solved twice first with `solve`); 1 when found.
s32 RemoveLinkToObject(AttachmentLinkList* list, InstanceContext* object, s32 solve);
void RemoveLinkAt(AttachmentLinkList* list, u32 position, s32 solve);
// Solves every link in order; answers the object of the last link that reported finished.
InstanceContext* SolveAllLinks(AttachmentLinkList* list);

// Linked instances.
s32 FindLinkedInstance(AttachmentNode* node, InstanceContext* instance);
s32 AddLinkedInstance(AttachmentNode* node, InstanceContext* instance, s32 keep);
void CopyLinkedInstances(AttachmentNode* node, AttachmentNode* source);
s32 RemoveLinkedInstanceAt(AttachmentNode* node, u32 position, s32 force);
InstanceContext* PopFirstLinkedInstance(AttachmentNode* node, s32 force);
void DropNullLinkedInstance(AttachmentNode* node);
void RemoveUnkeptInstances(AttachmentNode* node);
s32 HasNoKeptInstances(AttachmentNode* node);
s32 ForgetLinkedInstance(AttachmentNode* node, InstanceContext* instance);
s32 UnlinkInstance(AttachmentNode* node, InstanceContext* instance, s32 solve, s32 force);
InstanceContext* UnlinkInstanceAt(AttachmentNode* node, u32 position);
void ReleaseLinkedInstances(AttachmentNode* node, u8 mask);
void FreeEmptyLinkList(AttachmentNode* node);
void DestroyAllLinks(AttachmentNode* node);

// The node (made and registered on first use; null when the heap has no room for it).
AttachmentNode* AttachmentsOf(InstanceContext* instance);
AttachmentNode* ConstructAttachmentNode(AttachmentNode* node);
void ResetAttachmentNode(AttachmentNode* node);
void DestroyAttachmentNode(AttachmentNode* node, u32 flags);
s32 UpdateAttachmentNode(AttachmentNode* node);
// The node's Update (slot 8): with the clock running, the frame's solve; then UpdateNode.
s32 HandleAttachmentNodeEvent(AttachmentNode* node, TimeClock* clock);
s32 AttachmentNodeCanChangeChunk(AttachmentNode* node, ChunkData* current, LinkView* link);
u32 AttachmentNodeClass(AttachmentNode* node);
u32 GetAttachmentNodeTypeId();
