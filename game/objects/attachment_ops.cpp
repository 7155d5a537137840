/*
 * Builds and takes apart the links by which objects, path points and spring ends follow an owner
 * instance. An attachment node keeps two lists that must stay in step: the linked instances inside
 * the node, and a heap list of link records made on first use. The attach calls make sure of an
 * entry first where one is needed, then test the link list for room, allocate and initialise a
 * record, and append it. The link made last is remembered in a global so that a following call can
 * still change its mode. The drop and release calls walk the link list while removing from it, so
 * they read the list pointer anew on each turn and stop when it is gone.
 */
#include "game/objects/attachment_ops.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/object_node.h"
#include "game/objects/attachment_node.h"
#include "game/objects/link_solve.h"
#include "game/platform/ports.h"
#include "game/world/node_registration.h"

namespace {

// The class bit is tested before the array entry is read, so an instance without an object node
// gives null.
GameNode* ObjectNodeOf(InstanceContext* c) {
  return (c->nodes.classes & (1u << kObjectNodeClass)) != 0 ? c->nodes.nodes[kObjectNodeClass]
                                                            : nullptr;
}

// The node's link list, made on first use; null when the heap has no room for it.
AttachmentLinkList* EnsureLinkList(AttachmentNode* node) {
  // Making the list also clears kStateListFreed, which says that the last list went away with its
  // last link.
  if (node->links == nullptr) {
    auto* memory = QR_NEW(AttachmentLinkList, "EnsureLinkList");
    if (memory == nullptr) return nullptr;
    node->links = InitLinkList(memory);
    node->state &= ~kStateListFreed;
  }
  return node->links;
}

// No room for another link: the list is full, or there is none.
bool ListFull(const AttachmentLinkList* list) {
  // Bit 4 of the count has the value 16, so it is set exactly when all 16 places are taken.
  // Treating a null list as full lets callers cover a failed EnsureLinkList and a lack of room
  // with one test.
  return list == nullptr || (list->count & 0x10u) != 0;
}

void SetLastCreatedLink(AttachmentLink* link) { qr::guest::LastCreatedLink() = GuestAddress(link); }

// Appends the object (keep bit clear) unless present; false when the list is full.
bool EnsureEntry(AttachmentNode* node, InstanceContext* object) {
  // Index 0 is a valid find, hence the comparison with >= 0.
  return FindLinkedInstance(node, object) >= 0 || AddLinkedInstance(node, object, 0) != 0;
}

// The parent pointer, the flag and the collision partner are set together; code that ends an
// attachment has to think of all three.
void MarkAttached(InstanceContext* object, InstanceContext* owner) {
  object->collision.skip_partner = GuestAddress(owner);
  object->attachment_parent = owner;
  object->flags |= kContextAttached;
}

// A plain drop of an object whose link was replaced.
void DropReplaced(InstanceContext* object) {
  object->attachment_parent = nullptr;
  object->flags &= ~kContextAttached;
  if (GameNode* on = ObjectNodeOf(object)) {
    Vector4 none{0.0f, 0.0f, 0.0f, 0.0f};
    ObjectNodeRelease(on, -1.0f, &none);
  }
}

// The steps the slot and rider attaches share; `rider` captures against the owner's placement.
s32 Attach(AttachmentNode* node, InstanceContext* owner, InstanceContext* object, u32 slot,
           u32 options, Matrix4x4* offset, bool add_entry, bool rider) {
  if (object == nullptr) return 0;
  if (add_entry && !EnsureEntry(node, object)) return 0;
  // Taken before EnsureLinkList, because a list made just now cannot hold a link to replace.
  const bool had_list = node->links != nullptr;
  AttachmentLinkList* list = EnsureLinkList(node);
  // Replacing comes before the room test, so a list with all 16 places taken can still accept the
  // new link once the old one has left.
  if (had_list && (options & kAttachReplace) != 0) {
    InstanceContext* replaced = RemoveLinkInSlot(list, rider ? kNoSlot : slot);
    if ((options & kAttachDrop) != 0 && replaced != nullptr) DropReplaced(replaced);
  }
  auto* memory = ListFull(list) ? nullptr : QR_NEW(AttachmentLink, "AttachObjectAtSlot");
  if (memory == nullptr) return 0;
  AttachmentLink* link = InitAttachmentLink(memory, owner, object);
  if (rider) {
    CaptureLinkAtOwner(link, options & kAttachCapture, offset, node->separation);
  } else {
    CaptureLinkAtJoint(link, slot, options & kAttachCapture, offset);
  }
  const bool taken = AddLinkToList(list, link) != 0;
  // AddLinkToList refuses a second link to the same object. Destroying the refused record also
  // strips the object's marks, although its earlier link still carries it, so MarkAttached has to
  // run after this line. The call still answers 1 in that case, and the remembered last link stays
  // as it was.
  if (!taken) DestroyAttachmentLink(link, 3);
  node->state &= ~kStateListFreed;
  if (taken) SetLastCreatedLink(link);
  MarkAttached(object, owner);
  if ((options & kAttachMark) != 0) {
    const s32 i = FindLinkedInstance(node, object);
    if (i >= 0) node->linked_flags[i] |= kLinkedMarked;
  }
  return 1;
}

// Gives the object node its removal notice, if there is one, and then deactivates the object.
void TellRemoved(InstanceContext* object) {
  if (GameNode* on = ObjectNodeOf(object)) ObjectNodeRemoved(on);
  CallDeactivate(object);
}

}  // namespace

s32 AttachObjectAtSlot(AttachmentNode* node, InstanceContext* owner, InstanceContext* object,
                       u32 slot, u32 options, Matrix4x4* offset, s32 skip_entry) {
  // Slots are stored in 8 bits, so only the low byte counts: 0x1FF becomes 255, which is kNoSlot.
  // A nonzero skip_entry leaves the list of linked instances untouched.
  return Attach(node, owner, object, slot & 0xFFu, options, offset, skip_entry == 0, false);
}

s32 AttachRider(AttachmentNode* node, InstanceContext* owner, InstanceContext* object, u32 options,
                Matrix4x4* offset) {
  return Attach(node, owner, object, kNoSlot, options, offset, true, true);
}

// Makes a bare link for the spring, pull-together and hold calls, which set its mode and values
// afterwards. Unlike Attach it answers null when the object already has a link here, so callers
// never change an existing one.
AttachmentLink* AddObjectLink(AttachmentNode* node, InstanceContext* owner,
                              InstanceContext* object) {
  if (object != nullptr) {
    if (!EnsureEntry(node, object)) return nullptr;
  } else {
    // A link without an object still takes a place in the linked list, as a null entry. The
    // release code drops such an entry with DropNullLinkedInstance.
    const u32 n = LinkedCount(node);
    if (n >= kMaxLinked) return nullptr;
    node->linked[n] = nullptr;
    // The flag byte may hold what an earlier entry left there, so the keep bit is cleared by hand.
    node->linked_flags[n] &= static_cast<u8>(~kLinkedKeep);
    // Only the five count bits change. With n = 15 the count becomes 16, which sets bit 4, the
    // full mark.
    node->state = (node->state & ~kStateCountMask) | (n + 1);
  }
  AttachmentLinkList* list = EnsureLinkList(node);
  auto* memory = ListFull(list) ? nullptr : QR_NEW(AttachmentLink, "AddObjectLink");
  if (memory == nullptr) return nullptr;
  AttachmentLink* link = InitAttachmentLink(memory, owner, object);
  if (AddLinkToList(list, link) == 0) {
    DestroyAttachmentLink(link, 3);
    return nullptr;
  }
  node->state &= ~kStateListFreed;
  SetLastCreatedLink(link);
  return link;
}

s32 AttachSpringLink(AttachmentNode* node, InstanceContext* owner, const Vector4* anchor,
                     u32 owner_slot, const Vector4* owner_offset, InstanceContext* stretched,
                     InstanceContext* far, f32 stiffness, f32 damping, f32 rest_length,
                     u32 far_slot) {
  AttachmentLink* link = AddObjectLink(node, owner, stretched);
  if (link == nullptr) return 0;
  SetLinkSlot(link, owner_slot);
  SetSpringEnds(link, anchor, owner_offset, far, far_slot, stiffness, rest_length);
  link->param_b = damping;
  // Marks the object as the stretched one. DetachSpringLinks and ReleaseAllLinks test that mark to
  // decide how the object is let go.
  if (stretched != nullptr) SetLinkStretchObject(link, stretched);
  return 1;
}

// A point link gets no entry in the linked list. The point's position is stored in the anchor and
// its linked bit is set; ReleaseAllLinks writes a position back and clears the bit.
s32 LinkPathPoint(AttachmentNode* node, InstanceContext* owner, LinkedPoint* point) {
  AttachmentLinkList* list = EnsureLinkList(node);
  auto* memory = ListFull(list) ? nullptr : QR_NEW(AttachmentLink, "LinkPathPoint");
  if (memory == nullptr) return 0;
  AttachmentLink* link = InitPointLink(memory, owner, point);
  if (AddLinkToList(list, link) == 0) {
    DestroyAttachmentLink(link, 3);
    return 0;
  }
  node->state &= ~kStateListFreed;
  link->anchor = Vector4{point->x, point->y, point->z, 1.0f};
  point->flags = static_cast<u16>(point->flags | qr::guest::PathPointLinkedBit());
  CaptureRelativeMatrix(link, 0);
  SetLastCreatedLink(link);
  return 1;
}

s32 AddPullTogetherLink(AttachmentNode* node, InstanceContext* owner, InstanceContext* other,
                        f32 height_offset, f32 second) {
  // The new link is made first, so if there is no room the object stays with its present carrier.
  AttachmentLink* link = AddObjectLink(node, owner, other);
  if (link == nullptr) return 0;
  // Taken from whoever carries it first; never from this owner, whose unlink would take the new
  // link.
  InstanceContext* carrier = other != nullptr ? other->attachment_parent : nullptr;
  if (carrier != nullptr && carrier != owner) {
    if (GameNode* n = GetGameNode_(&carrier->nodes, kAttachmentNodeClass)) {
      UnlinkInstance(reinterpret_cast<AttachmentNode*>(n), other, 1, 0);
    }
  }
  SetPullTogether(link, height_offset, second);
  return 1;
}

// A hold has no object, so it goes in with a null entry.
s32 AddHoldLink(AttachmentNode* node, InstanceContext* owner, f32 first, f32 second) {
  AttachmentLink* link = AddObjectLink(node, owner, nullptr);
  if (link == nullptr) return 0;
  SetHoldInPlace(link, first, second);
  return 1;
}

namespace {
// Each entry is already in the linked list, so attaching adds links but no entries. Null entries
// are passed over. The result is that of the last attach alone, and 0 when there was nothing to
// attach.
s32 AttachAll(AttachmentNode* node, InstanceContext* owner, u32 slot, s32 capture, bool rider) {
  s32 result = 0;
  const u32 options = capture != 0 ? kAttachCapture : 0;
  for (u32 i = 0; i < LinkedCount(node); ++i) {
    InstanceContext* entry = node->linked[i];
    if (entry == nullptr) continue;
    result = rider ? AttachRider(node, owner, entry, options, nullptr)
                   : AttachObjectAtSlot(node, owner, entry, slot, options, nullptr, 0);
  }
  return result;
}
}  // namespace

s32 AttachLinkedAgents(AttachmentNode* node, InstanceContext* owner, s32 capture) {
  return AttachAll(node, owner, kNoSlot, capture, true);
}

s32 AttachLinkedAgentsToSlot(AttachmentNode* node, InstanceContext* owner, u32 slot, s32 capture) {
  return AttachAll(node, owner, slot, capture, false);
}

// With keep_entry nonzero only the link goes: the object stays among the linked instances, ready
// for AttachLinkedAgents to link it again, and an emptied link list is not freed here.
InstanceContext* DropObjectInSlot(AttachmentNode* node, u32 slot, s32 keep_entry) {
  if (node->links == nullptr) return nullptr;
  InstanceContext* object = RemoveLinkInSlot(node->links, slot);
  if (object == nullptr) return nullptr;
  object->collision.skip_partner = 0;
  if (keep_entry == 0) {
    FreeEmptyLinkList(node);
    const s32 i = FindLinkedInstance(node, object);
    if (i >= 0) RemoveLinkedInstanceAt(node, static_cast<u32>(i), 0);
  }
  return object;
}

InstanceContext* DropUnslottedObject(AttachmentNode* node) {
  return DropObjectInSlot(node, kNoSlot, 0);
}

void DetachSpringLinks(AttachmentNode* node) {
  u32 f = 0;
  // The index moves on only past a link that stays, since removal brings the next link to the same
  // index. With spring, rigid, spring: the first goes at 0, the rigid one moves f to 1, the last
  // goes at 1, and then f equals the count of 1 and the loop ends.
  while (AttachmentLinkList* list = node->links) {
    if (f >= LinkCount(list)) {
      FreeEmptyLinkList(node);
      return;
    }
    AttachmentLink* link = list->entries[f];
    if (LinkMode(link) != kSpring) {
      ++f;
      continue;
    }
    InstanceContext* object = LinkObject(link);
    if (object != nullptr) {
      if ((link->flags & kLinkStretched) != 0) TellRemoved(object);
      // An answer of 0 means nothing was unlinked, so the index must advance or the loop would
      // never end.
      if (UnlinkInstance(node, object, 0, 0) == 0) ++f;
    } else {
      // Without an object there is nothing to search for, so the link is removed by position and
      // one null entry goes with it.
      RemoveLinkAt(list, f, 0);
      DropNullLinkedInstance(node);
    }
  }
}

void DestroySpawnedLinkedInstances(AttachmentNode* node, s32 destroy) {
  u32 i = 0;
  while (i < LinkedCount(node)) {
    InstanceContext* entry = node->linked[i];
    // Empty entries and those whose instance slot is -1 are left alone.
    if (entry == nullptr || entry->slot == -1) {
      ++i;
      continue;
    }
    // The count before and after shows whether the entry really left. If it did, the next entry
    // now stands at i and must not be skipped.
    const u32 before = LinkedCount(node);
    UnlinkInstanceAt(node, i);
    if (destroy == 0) {
      ++i;
      continue;
    }
    TellRemoved(entry);
    if (LinkedCount(node) == before) ++i;
  }
}

void SetLastLinkMode(u32 mode) {
  const u32 last = qr::guest::LastCreatedLink();
  if (last == 0) return;
  SetLinkMode(GuestPointer<AttachmentLink>(last), mode);
  // Forgetting the link makes a second call do nothing until another link is created.
  qr::guest::LastCreatedLink() = 0;
}

void ReleaseAllLinks(AttachmentNode* node, s32 solve, s32 queue, s32 clear_partner) {
  InstanceContext* owner = node->base.owner;
  if (clear_partner != 0 && owner != nullptr) owner->collision.skip_partner = 0;
  u32 f = 0;
  while (AttachmentLinkList* list = node->links) {
    if (f >= LinkCount(list)) {
      FreeEmptyLinkList(node);
      break;
    }
    AttachmentLink* link = list->entries[f];
    InstanceContext* object = LinkObject(link);
    switch (LinkKind(link)) {
      case kObjectKind:
        // When the counted reference yields nothing, the pointer given at creation still serves to
        // find the entry.
        if (object == nullptr) object = link->raw_object;
        if (object != nullptr) {
          if (UnlinkInstance(node, object, solve, 0) == 0) ++f;
        } else {
          DropNullLinkedInstance(node);
          ++f;
        }
        break;
      case kPointKind: {
        Vector4 back;
        GetSpringAnchor(link, &back);
        link->point->x = back.x;
        link->point->y = back.y;
        link->point->z = back.z;
        link->point->flags =
            static_cast<u16>(link->point->flags & ~qr::guest::PathPointLinkedBit());
        // The link is read up to this point, so the point's position and flag have to be restored
        // before the removal.
        RemoveLinkAt(list, f, 0);
        DropNullLinkedInstance(node);
        break;
      }
      case kSpringKind:
        if ((link->flags & kLinkStretched) != 0 && object != nullptr) {
          if (UnlinkInstance(node, object, solve, 0) == 0) ++f;
        } else {
          DropNullLinkedInstance(node);
          ++f;
        }
        break;
      default:
        RemoveLinkAt(list, f, 1);
        DropNullLinkedInstance(node);
        break;
    }
  }
  // The node is queued only if the caller asked for it, no linked instance remains, and the node
  // is listed on an owner.
  if (queue != 0 && LinkedCount(node) == 0 && (node->base.flags & kNodeListed) != 0 &&
      owner != nullptr) {
    QueueNodeForDestruction(owner, &node->base);
  }
}

void ReleaseAttachmentsNode(AttachmentNode* node) {
  // Queueing is switched off here because the decision is made at the end, once the unkept entries
  // are gone.
  ReleaseAllLinks(node, 0, 0, 1);
  RemoveUnkeptInstances(node);
  InstanceContext* owner = node->base.owner;
  if (owner != nullptr) {
    owner->flags &= ~(kContextHasAttachments | kContextAttached);
    owner->attachment_parent = nullptr;
  }
  node->separation = 0.0f;
  // Clears bits 7-11 only. The count in the low bits must survive, as HasNoKeptInstances still has
  // entries to look at.
  node->state &= ~kStateReleaseMask;
  if (HasNoKeptInstances(node) != 0 && owner != nullptr)
    QueueNodeForDestruction(owner, &node->base);
}

QR_RETAIL_PORT(0x001969B0, AttachRider);
QR_RETAIL_PORT(0x00196B78, AttachLinkedAgents);
QR_RETAIL_PORT(0x00196C08, AttachLinkedAgentsToSlot);
QR_RETAIL_PORT(0x00196EC8, ReleaseAttachmentsNode);
