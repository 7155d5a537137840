/*
 * Keeps the instances attached to an owner in two places: a heap list of link records, which are
 * solved on each update, and a fixed array of linked instances with a flag byte each. The two are
 * separate, so an instance may stay in the array after its link is gone, above all when its keep
 * flag is set. The update solves the links, unlinks at most one finished object and frees the list
 * once it is empty; a null list then tells the owner that nothing is attached. Links own
 * references to their objects, while the array holds plain pointers.
 */
#include "game/objects/attachment_node.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/objects/link_solve.h"
#include "game/platform/ports.h"
#include "game/world/chunk_link.h"
#include "game/world/node_registration.h"

namespace {

u32 ListCount(const AttachmentLinkList* list) { return list->count & kStateCountMask; }
// The count shares its word with other bits, which are kept; `n` is not masked, so it must fit the
// count field.
void SetListCount(AttachmentLinkList* list, u32 n) {
  list->count = (list->count & ~kStateCountMask) | n;
}
void SetLinkedCount(AttachmentNode* node, u32 n) {
  node->state = (node->state & ~kStateCountMask) | n;
}

// Takes the entry out, the later ones moving down one place.
void CloseGap(AttachmentLinkList* list, u32 position) {
  // Needs a position below the count. With four entries and position 1, entries 2 and 3 move to 1
  // and 2, place 3 becomes null and the count is 3. The link itself is not destroyed here: callers
  // do that first, so the stale pointer has to be overwritten at once.
  const u32 n = ListCount(list);
  for (u32 i = position; i + 1 < n; ++i) list->entries[i] = list->entries[i + 1];
  list->entries[n - 1] = nullptr;
  SetListCount(list, n - 1);
}

// Takes the entry out, the last one (and its flag byte) moving into its place; the vacated last
// flag byte keeps its value.
void RemoveEntry(AttachmentNode* node, u32 position) {
  // The count must not be 0, or `last` wraps round. Order is not kept, so a loop that removes
  // while walking has to look at the same position again.
  const u32 last = LinkedCount(node) - 1;
  node->linked[position] = node->linked[last];
  node->linked_flags[position] = node->linked_flags[last];
  node->linked[last] = nullptr;
  SetLinkedCount(node, last);
}

// Bit 0 of the 3 makes DestroyAttachmentLink free the record too.
void DestroyLink(AttachmentLink* link) { DestroyAttachmentLink(link, 3); }

bool IsObjectKind(const AttachmentLink* link) { return LinkKind(link) == kObjectKind; }

}  // namespace

InstanceContext* LinkObject(const AttachmentLink* link) {
  return static_cast<InstanceContext*>(HolderTarget(&link->object_ref));
}

// Link records.

namespace {
// The words both link constructors set: no far end, no joints, no slot, mode and kind `low`.
AttachmentLink* InitLinkCommon(AttachmentLink* link, InstanceContext* owner, u64 low) {
  link->owner = owner;
  link->far_ref = nullptr;
  link->owner_joint = 0;
  link->far_joint = 0;
  link->param_b = 0.0f;
  // Only the named fields are cleared and other bits stay as the record had them. `low` is or-ed
  // in, so a bit outside the cleared fields would mix with old contents.
  link->flags = (link->flags & ~(u64{0xFF} | kLinkSlotMask | kLinkMet | kLinkStretched)) |
                (u64{kNoSlot} << kLinkSlotShift) | low;
  return link;
}
}  // namespace

AttachmentLink* InitAttachmentLink(AttachmentLink* link, InstanceContext* owner,
                                   InstanceContext* object) {
  // The link takes a reference of its own, given back in DestroyAttachmentLink; raw_object is a
  // bare copy of the pointer that holds nothing.
  link->object_ref = object != nullptr ? AddReference(object) : nullptr;
  link->raw_object = object;
  return InitLinkCommon(link, owner, 0);
}

AttachmentLink* InitPointLink(AttachmentLink* link, InstanceContext* owner, LinkedPoint* point) {
  link->point = point;
  link->object_ref = nullptr;
  link->raw_object = nullptr;
  return InitLinkCommon(link, owner, kFollow | (u64{kPointKind} << kLinkKindShift));
}

void DestroyAttachmentLink(AttachmentLink* link, u32 flags) {
  // The object is unmarked before the references go, because LinkObject finds it through
  // object_ref.
  if (IsObjectKind(link)) {
    if (InstanceContext* o = LinkObject(link)) {
      o->flags &= ~kContextAttached;
      o->attachment_parent = nullptr;
      o->collision.skip_partner = 0;
    }
  }
  RemoveReference(&link->far_ref);
  link->far_ref = nullptr;
  RemoveReference(&link->object_ref);
  link->object_ref = nullptr;
  if ((flags & 1u) != 0) MemoryDeallocate2_(link);
}

// Link lists.

AttachmentLinkList* InitLinkList(AttachmentLinkList* list) {
  // The entries are left unset, so nothing at or beyond the count may be read.
  list->count = 0;
  return list;
}

void ClearLinkList(AttachmentLinkList* list) {
  const u32 n = ListCount(list);
  for (u32 i = 0; i < n; ++i) {
    if (list->entries[i] != nullptr) DestroyLink(list->entries[i]);
    list->entries[i] = nullptr;
  }
  list->count = 0;
}

void DestroyLinkList(AttachmentLinkList* list, u32 flags) {
  ClearLinkList(list);
  if ((flags & 1u) != 0) MemoryDeallocate2_(list);
}

// Answers 0 when the link is refused: the list is full, the object is already linked, or a second
// point link is added. The list has not taken a refused link, so it is still the caller's to
// destroy.
s32 AddLinkToList(AttachmentLinkList* list, AttachmentLink* link) {
  const u32 n = ListCount(list);
  switch (LinkKind(link)) {
    case kObjectKind: {
      InstanceContext* o = LinkObject(link);
      if (o != nullptr) {
        for (u32 i = 0; i < n; ++i) {
          if (LinkObject(list->entries[i]) == o) return 0;
        }
      }
      if (n >= kMaxLinks) return 0;  // never past the list: creators test first
      list->entries[n] = link;
      SetListCount(list, n + 1);
      // The object's own motion is stopped only after the link is stored; a refused link leaves it
      // running.
      if (o != nullptr && (o->nodes.classes & (1u << kObjectNodeClass)) != 0) {
        GameNode* on = o->nodes.nodes[kObjectNodeClass];
        if (on != nullptr && ObjectNodeMotionActive(on) != 0) {
          if (Mover* m = ObjectNodeMover(on)) StopMover(m);
        }
      }
      return 1;
    }
    case kSpringKind:
      if (n >= kMaxLinks) return 0;
      list->entries[n] = link;
      SetListCount(list, n + 1);
      return 1;
    case kPointKind:
      for (u32 i = 0; i < n; ++i) {
        if (LinkKind(list->entries[i]) == kPointKind) return 0;
      }
      if (n >= kMaxLinks) return 0;
      list->entries[n] = link;
      SetListCount(list, n + 1);
      return 1;
    default:
      return 1;
  }
}

// Compares what the references yield, so a null `object` would match the first link whose object
// reads as null.
s32 FindLinkIndexByObject(AttachmentLinkList* list, InstanceContext* object) {
  const u32 n = ListCount(list);
  for (u32 i = 0; i < n; ++i) {
    if (LinkObject(list->entries[i]) == object) return static_cast<s32>(i);
  }
  return -1;
}

AttachmentLink* FindLinkByObject(AttachmentLinkList* list, InstanceContext* object) {
  const s32 i = FindLinkIndexByObject(list, object);
  return i < 0 ? nullptr : list->entries[i];
}

// Writes one word for each link without a limit, so `out` must have room for the whole count;
// AttachedInstances is the bounded form.
u32 CollectLinkedObjects(AttachmentLinkList* list, u32* out) {
  const u32 n = ListCount(list);
  for (u32 i = 0; i < n; ++i) out[i] = GuestAddress(LinkObject(list->entries[i]));
  return n;
}

u32 AttachedInstances(const AttachmentLinkList* list, InstanceContext** out, u32 room) {
  if (list == nullptr) return 0;
  u32 n = ListCount(list);  // the count field holds up to 31, the list only 16 entries
  // The smallest of count, list size and room wins: 5 links with room for 3 write 3 and answer 3.
  // An entry without an object still takes its place as null, so callers must test each one.
  if (n > kMaxLinks) n = kMaxLinks;
  if (n > room) n = room;
  for (u32 i = 0; i < n; ++i) {
    out[i] = list->entries[i] == nullptr ? nullptr : LinkObject(list->entries[i]);
  }
  return n;
}

u32 InstancesAttachedTo(InstanceContext* instance, InstanceContext** out, u32 room) {
  if (instance == nullptr) return 0;
  // Only looks the node up, whereas AttachmentsOf would create one.
  GameNode* node = GetGameNode_(&instance->nodes, kAttachmentNodeClass);
  if (node == nullptr) return 0;
  return AttachedInstances(reinterpret_cast<AttachmentNode*>(node)->links, out, room);
}

InstanceContext* GetObjectInSlot(AttachmentLinkList* list, u32 slot) {
  const u32 n = ListCount(list);
  for (u32 i = 0; i < n; ++i) {
    // Only the low byte of `slot` counts, so 0x105 finds slot 5. The first match wins, and null
    // can mean either no such slot or a link without an object.
    if (LinkSlot(list->entries[i]) == (slot & 0xFFu)) return LinkObject(list->entries[i]);
  }
  return nullptr;
}

InstanceContext* GetUnslottedObject(AttachmentLinkList* list) {
  return GetObjectInSlot(list, kNoSlot);
}

InstanceContext* RemoveLinkInSlot(AttachmentLinkList* list, u32 slot) {
  const u32 n = ListCount(list);
  for (u32 i = 0; i < n; ++i) {
    AttachmentLink* link = list->entries[i];
    if (LinkSlot(link) != (slot & 0xFFu)) continue;
    // The link is solved a last time while it still exists, and the object is read before
    // DestroyLink drops the reference. The pointer returned therefore carries no reference of the
    // link's.
    SolveLink(link);
    InstanceContext* o = LinkObject(link);
    DestroyLink(link);
    CloseGap(list, i);
    return o;
  }
  return nullptr;
}

InstanceContext* RemoveUnslottedLink(AttachmentLinkList* list) {
  return RemoveLinkInSlot(list, kNoSlot);
}

s32 RemoveLinkToObject(AttachmentLinkList* list, InstanceContext* object, s32 solve) {
  const s32 i = FindLinkIndexByObject(list, object);
  if (i < 0) return 0;
  AttachmentLink* link = list->entries[i];
  // Solves twice, where RemoveLinkInSlot and RemoveLinkAt solve once.
  if (solve != 0) {
    SolveLink(link);
    SolveLink(link);
  }
  DestroyLink(link);
  CloseGap(list, static_cast<u32>(i));
  return 1;
}

void RemoveLinkAt(AttachmentLinkList* list, u32 position, s32 solve) {
  if (position >= ListCount(list)) return;
  AttachmentLink* link = list->entries[position];
  if (solve != 0) SolveLink(link);
  DestroyLink(link);
  CloseGap(list, position);
}

// SolveLink answers 0 for a finished link. Every link is solved even after one has finished, and
// the last finished one is returned: if links 0 and 2 both finish, the object of link 2 is
// answered and link 0 stays listed for the next update.
InstanceContext* SolveAllLinks(AttachmentLinkList* list) {
  InstanceContext* finished = nullptr;
  const u32 n = ListCount(list);
  for (u32 i = 0; i < n; ++i) {
    if (SolveLink(list->entries[i]) == 0) finished = LinkObject(list->entries[i]);
  }
  return finished;
}

// Linked instances.

s32 FindLinkedInstance(AttachmentNode* node, InstanceContext* instance) {
  const u32 n = LinkedCount(node);
  for (u32 i = 0; i < n; ++i) {
    if (node->linked[i] == instance) return static_cast<s32>(i);
  }
  return -1;
}

s32 AddLinkedInstance(AttachmentNode* node, InstanceContext* instance, s32 keep) {
  // An instance already listed answers 1 with its flags untouched, so adding it again with another
  // `keep` does not change it.
  if (FindLinkedInstance(node, instance) >= 0) return 1;
  const u32 n = LinkedCount(node);
  if (n >= kMaxLinked) return 0;
  node->linked[n] = instance;
  // Only the keep bit is written; other bits stay as the place's previous holder left them.
  node->linked_flags[n] =
      static_cast<u8>((node->linked_flags[n] & ~kLinkedKeep) | (keep != 0 ? kLinkedKeep : 0));
  SetLinkedCount(node, n + 1);
  return 1;
}

// Merges the source's array into the node's, carrying over the keep bit alone. Nulls and instances
// already present are skipped, what does not fit is left out, and link records are not copied.
void CopyLinkedInstances(AttachmentNode* node, AttachmentNode* source) {
  const u32 n = LinkedCount(source);
  for (u32 i = 0; i < n; ++i) {
    InstanceContext* c = source->linked[i];
    if (c == nullptr || FindLinkedInstance(node, c) >= 0 || LinkedCount(node) >= kMaxLinked)
      continue;
    AddLinkedInstance(node, c, source->linked_flags[i] & kLinkedKeep);
  }
}

s32 RemoveLinkedInstanceAt(AttachmentNode* node, u32 position, s32 force) {
  if (position >= LinkedCount(node)) return 0;
  if ((node->linked_flags[position] & kLinkedKeep) != 0 && force == 0) return 0;
  RemoveEntry(node, position);
  return 1;
}

InstanceContext* PopFirstLinkedInstance(AttachmentNode* node, s32 force) {
  if (LinkedCount(node) == 0) return nullptr;
  // Read before the removal, which moves the last entry into place 0. Popping A, B, C therefore
  // gives A, C, B. A kept first entry answers null without `force`, even when later ones could go.
  InstanceContext* first = node->linked[0];
  return RemoveLinkedInstanceAt(node, 0, force) != 0 ? first : nullptr;
}

// Handles only the first null entry: if that one is kept nothing is removed, and later nulls are
// not looked at.
void DropNullLinkedInstance(AttachmentNode* node) {
  const u32 n = LinkedCount(node);
  for (u32 i = 0; i < n; ++i) {
    if (node->linked[i] != nullptr) continue;
    if ((node->linked_flags[i] & kLinkedKeep) == 0) RemoveEntry(node, i);
    return;
  }
}

void RemoveUnkeptInstances(AttachmentNode* node) {
  u32 i = 0;
  while (i < LinkedCount(node)) {
    if ((node->linked_flags[i] & kLinkedKeep) == 0) {
      // `i` stays put because the last entry has moved here and is still to be tested, and the
      // loop reads the shrunken count again.
      RemoveEntry(node, i);
    } else {
      ++i;
    }
  }
}

s32 HasNoKeptInstances(AttachmentNode* node) {
  const u32 n = LinkedCount(node);
  for (u32 i = 0; i < n; ++i) {
    if ((node->linked_flags[i] & kLinkedKeep) != 0) return 0;
  }
  return 1;
}

// Callers must read node->links again afterwards, as it may have become null. The freed bit is set
// here and not by DestroyAllLinks.
void FreeEmptyLinkList(AttachmentNode* node) {
  if (node->links == nullptr || ListCount(node->links) != 0) return;
  DestroyLinkList(node->links, 3);
  node->links = nullptr;
  node->state |= kStateListFreed;
}

// Removes no link: it frees the list only if it is already empty, then drops the array entry. A
// kept entry stays and the answer is 0, though skip_partner has been cleared.
s32 ForgetLinkedInstance(AttachmentNode* node, InstanceContext* instance) {
  if (instance == nullptr) return 0;
  instance->collision.skip_partner = 0;
  FreeEmptyLinkList(node);
  const s32 i = FindLinkedInstance(node, instance);
  return i < 0 ? 0 : RemoveLinkedInstanceAt(node, static_cast<u32>(i), 0);
}

// The answer tells whether a link was removed, not whether the array entry went: an instance
// listed without a link gives 0 and is still taken out unless kept. An instance absent from the
// array is left alone even if a link to it exists.
s32 UnlinkInstance(AttachmentNode* node, InstanceContext* instance, s32 solve, s32 force) {
  const s32 i = FindLinkedInstance(node, instance);
  if (i < 0) return 0;
  s32 result = 0;
  if (node->links != nullptr && RemoveLinkToObject(node->links, instance, solve) != 0) {
    instance->collision.skip_partner = 0;
    FreeEmptyLinkList(node);
    result = 1;
  }
  // The position is looked up afresh after the link work. A -1 would turn into 4294967295, which
  // RemoveLinkedInstanceAt rejects as out of range.
  RemoveLinkedInstanceAt(node, static_cast<u32>(FindLinkedInstance(node, instance)), force);
  return result;
}

// With a link list the instance is returned even when its kept entry stays in the array; without
// one a kept entry gives null. The result alone thus does not tell whether the entry is gone.
InstanceContext* UnlinkInstanceAt(AttachmentNode* node, u32 position) {
  if (position >= LinkedCount(node)) return nullptr;
  InstanceContext* instance = node->linked[position];
  if (node->links != nullptr) {
    RemoveLinkToObject(node->links, instance, 1);
    if (instance == nullptr) return nullptr;
    instance->collision.skip_partner = 0;
    FreeEmptyLinkList(node);
    const s32 i = FindLinkedInstance(node, instance);
    if (i >= 0) RemoveLinkedInstanceAt(node, static_cast<u32>(i), 0);
    return instance;
  }
  if ((node->linked_flags[position] & kLinkedKeep) != 0) return nullptr;
  RemoveEntry(node, position);
  return instance;
}

// Takes entries having any bit of `mask`. A removal brings the last entry to `i`, so `i` advances
// only past entries that do not match or that stayed.
void ReleaseLinkedInstances(AttachmentNode* node, u8 mask) {
  u32 i = 0;
  while (i < LinkedCount(node)) {
    if ((node->linked_flags[i] & mask) == 0) {
      ++i;
      continue;
    }
    // Kept for the comparison after the call: UnlinkInstanceAt leaves a kept entry in place, and
    // without stepping over it the loop would never end.
    const u32 before = LinkedCount(node);
    InstanceContext* at = node->linked[i];
    UnlinkInstanceAt(node, i);
    if (LinkedCount(node) == before && node->linked[i] == at) ++i;  // the entry stayed
  }
}

void DestroyAllLinks(AttachmentNode* node) {
  // The list has to be destroyed before the reset, which only nulls the pointer and would lose it.
  if (node->links != nullptr) {
    DestroyLinkList(node->links, 3);
    node->links = nullptr;
  }
  ResetAttachmentNode(node);
}

// The node.

AttachmentNode* ConstructAttachmentNode(AttachmentNode* node) {
  InitGameNode_(&node->base);
  node->base.table = qr::guest::kAttachmentNodeMethods;
  for (u8& f : node->linked_flags) f = 0;
  for (InstanceContext*& c : node->linked) c = nullptr;
  node->separation = 0.0f;
  node->links = nullptr;
  // Bits outside the mask keep the value found in the memory.
  node->state &= ~kStateResetMask;
  return node;
}

// Frees nothing and leaves the `linked` pointers as they are, so a list still held must be
// destroyed by the caller first.
void ResetAttachmentNode(AttachmentNode* node) {
  node->separation = 0.0f;
  for (u8& f : node->linked_flags) f = 0;
  node->links = nullptr;
  node->state &= ~kStateResetMask;
}

void DestroyAttachmentNode(AttachmentNode* node, u32 flags) {
  node->base.table = qr::guest::kAttachmentNodeMethods;
  DestroyAllLinks(node);
  DestroyNode_(&node->base, flags);
}

// Creates the node on first use and registers it once it is fully constructed; later calls find
// that one. Null means the heap had no room. The casts rely on `base` being the node's first
// member.
AttachmentNode* AttachmentsOf(InstanceContext* instance) {
  if (GameNode* n = GetGameNode_(&instance->nodes, kAttachmentNodeClass))
    return reinterpret_cast<AttachmentNode*>(n);
  AttachmentNode* node = QR_NEW(AttachmentNode, "AttachmentsOf");
  if (node == nullptr) return nullptr;
  ConstructAttachmentNode(node);
  RegisterNode(instance, 1, &node->base);
  return node;
}

namespace {
// Steps 2-3 of the frame's update: solve, then unlink at most one finished object. Answers whether
// an object was unlinked.
bool SolveAndUnlink(AttachmentNode* node) {
  // node->links must not be null here; both callers test it first.
  InstanceContext* finished = SolveAllLinks(node->links);
  if (finished == nullptr) return false;
  // Neither solved again nor forced: a kept instance loses its link but stays in the array.
  UnlinkInstance(node, finished, 0, 0);
  return true;
}
}  // namespace

// Answers 1 when no link list is left and 0 while there is one, even an empty one.
s32 UpdateAttachmentNode(AttachmentNode* node) {
  if (node->links == nullptr) return 1;
  if (ListCount(node->links) == 0) return 0;
  if (SolveAndUnlink(node)) return node->links == nullptr ? 1 : 0;
  return 0;
}

s32 HandleAttachmentNodeEvent(AttachmentNode* node, TimeClock* clock) {
  if ((clock->flags & kClockRunning) != 0) {
    InstanceContext* owner = node->base.owner;
    if (node->links == nullptr) {
      // The owner's flag goes only when the list is gone. The links pointer is tested again after
      // SolveAndUnlink, since removing the last link frees the list.
      if (owner != nullptr) owner->flags &= ~kContextHasAttachments;
    } else if (SolveAndUnlink(node) && node->links == nullptr && owner != nullptr) {
      owner->flags &= ~kContextHasAttachments;
    }
  }
  // Runs with the clock stopped too, and its result is the one returned.
  return UpdateNode(&node->base, clock);
}

// Does the move as well as answering: each linked instance is sent across the chunk link. One
// failure makes the answer 0 but does not stop the rest, and those already across are not brought
// back. With nothing linked the answer is 1, provided the link view lets attached instances pass.
s32 AttachmentNodeCanChangeChunk(AttachmentNode* node, ChunkData*, LinkView* link) {
  if ((link->flags & kLinkViewPassesAttached) == 0) return 0;
  s32 all = 1;
  for (u32 i = 0; i < LinkedCount(node); ++i) {
    if (node->linked[i] != nullptr && MoveInstanceAcrossChunkLink(node->linked[i], link) == nullptr)
      all = 0;
  }
  return all;
}

u32 AttachmentNodeClass(AttachmentNode*) { return kAttachmentNodeClass; }
u32 GetAttachmentNodeTypeId() { return kAttachmentNodeTypeId; }

namespace {
// Four slots lead to this node's own functions and the other four to shared node handlers, three
// of which are the NodeIgnores ones.
const ClassTableSlot kAttachmentNodeSlots[] = {
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyAttachmentNode),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &SetContextIfNone),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &AttachmentNodeCanChangeChunk),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &AttachmentNodeClass),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),
    QR_SLOT_METHOD(node_slot::kRestart, 0, &NodeIgnoresRestart),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &HandleAttachmentNodeEvent),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted),
};
}  // namespace
// Uses the same table address that ConstructAttachmentNode and DestroyAttachmentNode store in the
// node, so the three must change together.
QR_CLASS_TABLE(AttachmentNode, qr::guest::kAttachmentNodeMethods, kAttachmentNodeSlots);

QR_RETAIL_PORT(0x00195400, FindLinkByObject);
QR_RETAIL_PORT(0x001975B0, AttachmentsOf);
QR_RETAIL_PORT(0x00197618, ReleaseLinkedInstances);
