// Attachment nodes: the link records, the link list's append rules and removals, the instances a
// list holds, the linked-instance list, the node's per-frame step and the node framework's glue
// (registration, chunk crossing, queueing for destruction).
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/instances/reference.h"
#include "game/objects/attachment_node.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/chunk_link.h"
#include "game/world/node_registration.h"

namespace {

// A null object is allowed and gives a link with no object. The append rules, the odd-kind case
// and SpringLink all start from such a link, so a caller that needs a real object must pass one.
AttachmentLink* ObjectLink(InstanceContext* owner, InstanceContext* object) {
  return InitAttachmentLink(static_cast<AttachmentLink*>(MemoryAllocate(sizeof(AttachmentLink))), owner, object);
}

AttachmentLink* SpringLink(InstanceContext* owner) {
  AttachmentLink* l = ObjectLink(owner, nullptr);
  // The low seven flag bits are cleared before the spring bits go in, so nothing the creator put
  // there survives. Both the mask and the shifted kind are u64, which keeps the whole operation in
  // 64 bits and leaves the flags above bit 6 as they were, apart from the kind or-ed in.
  l->flags = (l->flags & ~u64{0x7F}) | kSpring | (u64{kSpringKind} << kLinkKindShift);
  return l;
}

AttachmentLink* PointLink(InstanceContext* owner, LinkedPoint* p) {
  return InitPointLink(static_cast<AttachmentLink*>(MemoryAllocate(sizeof(AttachmentLink))), owner, p);
}

AttachmentLinkList* NewList() { return InitLinkList(qt::NewRecord<AttachmentLinkList>()); }

// An owner with an attachment node whose link list holds rigid links to the objects (all attached).
AttachmentNode* NodeWithObjects(InstanceContext* owner, InstanceContext* const* objects, u32 n) {
  // Fills both of the node's collections in the same order: the linked-instance entries and the
  // link list. A null object gets an entry but no link, so the two counts can differ. Objects must
  // be distinct, because the list refuses a second link to the same object and the expectation
  // inside the loop would fail.
  AttachmentNode* node = AttachmentsOf(owner);
  node->links = NewList();
  for (u32 i = 0; i < n; ++i) {
    AddLinkedInstance(node, objects[i], 0);
    if (objects[i] == nullptr) continue;
    QT_EXPECT_EQ(AddLinkToList(node->links, ObjectLink(owner, objects[i])), 1);
    // The mark is set by hand after the append. The per-frame solve treats a link whose object
    // lacks it as finished, so without this line the first update would already start unlinking
    // objects.
    objects[i]->flags |= kContextAttached;
  }
  return node;
}

}  // namespace

QT_TEST(AttachmentLinks, AppendRules) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  InstanceContext* a = qt::NewPlacedContext(nullptr, 1, 0, 0);
  LinkedPoint p1{}, p2{};
  struct Case {
    const char* what;
    AttachmentLink* first;
    AttachmentLink* second;
    s32 second_taken;
  };
  // Both links of a case are made up front and go into one fresh list. A second point link is
  // refused even though it names a different point, while the one-link-per-object rule needs an
  // actual object: two links with a null object are not duplicates of each other.
  const Case cases[] = {
      {"second point link", PointLink(owner, &p1), PointLink(owner, &p2), 0},
      {"second link to one object", ObjectLink(owner, a), ObjectLink(owner, a), 0},
      {"two springs", SpringLink(owner), SpringLink(owner), 1},
      {"two object links without object", ObjectLink(owner, nullptr), ObjectLink(owner, nullptr), 1},
  };
  for (const Case& c : cases) {
    AttachmentLinkList* list = NewList();
    QT_EXPECT_EQ(AddLinkToList(list, c.first), 1);
    QT_EXPECT_EQ(AddLinkToList(list, c.second), c.second_taken);
    // The second result doubles as the number of links it adds: 1 + 0 = 1 for the two refused
    // cases and 1 + 1 = 2 for the two taken ones. The check on entry 0 shows that a refusal does
    // not replace the first link either.
    QT_EXPECT_EQ(LinkCount(list), 1u + static_cast<u32>(c.second_taken));
    QT_EXPECT_EQ(list->entries[0], c.first);
  }
  // A link of kind 3-7 is never made by the creators; the list ignores it and says so with 1.
  AttachmentLink* odd = ObjectLink(owner, nullptr);
  odd->flags |= u64{5} << kLinkKindShift;
  AttachmentLinkList* list = NewList();
  // The answer is 1 although the count stays at 0, so a caller can't read 1 as proof that the link
  // was stored.
  QT_EXPECT_EQ(AddLinkToList(list, odd), 1);
  QT_EXPECT_EQ(LinkCount(list), 0u);
}

QT_TEST(AttachmentLinks, AnAppendedObjectInMotionIsStopped) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  for (s32 active = 0; active <= 1; ++active) {
    // The second argument decides whether the object counts as in motion. With 0 the append leaves
    // the mover's x velocity at 3 and its speed at 2; with 1 both are set to zero.
    qt::KitObjectNode* on = qt::NewObjectNode(1, active);
    InstanceContext* a = qt::NewContext(nullptr, on);
    on->mover->velocity = Vector4{3, 4, 5, 1};
    on->mover->speed = 2.0f;
    QT_EXPECT_EQ(AddLinkToList(NewList(), ObjectLink(owner, a)), 1);
    QT_EXPECT_EQ(on->mover->velocity.x, active != 0 ? 0.0f : 3.0f);
    QT_EXPECT_EQ(on->mover->speed, active != 0 ? 0.0f : 2.0f);
  }
}

QT_TEST(AttachmentLinks, DestroyingAnObjectLinkClearsTheObjectsMarks) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  InstanceContext* a = qt::NewPlacedContext(nullptr, 1, 0, 0);
  a->flags |= kContextAttached;
  a->attachment_parent = owner;
  a->collision.skip_partner = GuestAddress(owner);
  AttachmentLink* link = ObjectLink(owner, a);
  // Making the link took a counted reference to the object, the only one at this point. The object
  // is reached through that reference record, and destroying the link has to let go of it, which
  // the null object_ref below confirms.
  QT_EXPECT_EQ(a->reference->count_flags & kReferenceCountMask, 1u);
  // The link is read again after this call to check its object_ref, which is why 2 is passed here.
  // The spring below is destroyed with 3 and not touched afterwards.
  DestroyAttachmentLink(link, 2);
  QT_EXPECT_EQ(a->flags & kContextAttached, 0u);
  QT_EXPECT_EQ(a->attachment_parent, nullptr);
  QT_EXPECT_EQ(a->collision.skip_partner, 0u);
  QT_EXPECT_EQ(link->object_ref, nullptr);
  // A spring's stretched object keeps its marks.
  AttachmentLink* spring = SpringLink(owner);
  // SpringLink makes its link without an object, so the stretched object is attached here by hand,
  // with a counted reference of its own. The attached mark was cleared by the first half of the
  // test and has to be set again for the last check to mean anything.
  spring->object_ref = AddReference(a);
  a->flags |= kContextAttached;
  DestroyAttachmentLink(spring, 3);
  QT_EXPECT_EQ(a->flags & kContextAttached, kContextAttached);
}

// The previous velocity tells one solve from two. The object starts at x = 9: the first solve
// stores 9 as previous and takes the owner's 2, the second stores that 2 and takes 2 again. After
// a single solve previous_velocity.x would still be 9.
QT_TEST(AttachmentLinks, RemovingWithTheSolveFlagSolvesTwice) {
  qt::KitObjectNode* owner_node = qt::NewObjectNode(1);
  InstanceContext* owner = qt::NewContext(nullptr, owner_node);
  owner_node->mover->velocity = Vector4{2, 0, -1, 1};
  qt::KitObjectNode* object_node = qt::NewObjectNode(2);
  InstanceContext* a = qt::NewContext(nullptr, object_node);
  object_node->mover->velocity = Vector4{9, 9, 9, 1};
  AttachmentLinkList* list = NewList();
  AddLinkToList(list, ObjectLink(owner, a));
  a->flags |= kContextAttached;
  QT_EXPECT_EQ(RemoveLinkToObject(list, a, 1), 1);
  // Each rigid solve moves the velocity to the cruise velocity and takes the owner's.
  QT_EXPECT_EQ(object_node->mover->velocity.x, 2.0f);
  QT_EXPECT_EQ(object_node->mover->previous_velocity.x, 2.0f);
  QT_EXPECT_EQ(object_node->mover->previous_velocity.z, -1.0f);
  QT_EXPECT_EQ(LinkCount(list), 0u);
  // With the link gone there is nothing to remove and the answer is 0, even with the solve flag
  // set.
  QT_EXPECT_EQ(RemoveLinkToObject(list, a, 1), 0);
}

// The two collections close a hole differently. Removing o[1] from the links 0, 1, 2, 3 shifts the
// rest down to 0, 2, 3, while removing entry 1 of the linked instances moves the last one in,
// giving 0, 3, 2. After a removal the same index may therefore name different objects in the two,
// so look an instance up again instead of reusing its index.
QT_TEST(AttachmentLinks, RemovalKeepsLinkOrderAndMovesTheLastEntry) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  InstanceContext* o[4];
  for (u32 i = 0; i < 4; ++i) o[i] = qt::NewPlacedContext(nullptr, static_cast<f32>(i), 0, 0);
  AttachmentNode* node = NodeWithObjects(owner, o, 4);
  node->linked_flags[3] = kLinkedMarked;
  QT_EXPECT_EQ(RemoveLinkToObject(node->links, o[1], 0), 1);
  QT_EXPECT_EQ(LinkObject(node->links->entries[0]), o[0]);
  QT_EXPECT_EQ(LinkObject(node->links->entries[1]), o[2]);
  QT_EXPECT_EQ(LinkObject(node->links->entries[2]), o[3]);
  QT_EXPECT_EQ(RemoveLinkedInstanceAt(node, 1, 0), 1);
  QT_EXPECT_EQ(LinkedCount(node), 3u);
  QT_EXPECT_EQ(node->linked[1], o[3]);
  // The flag byte has to travel with the instance it describes. Entry 3 was the marked one, so the
  // mark must now be found at index 1 beside o[3].
  QT_EXPECT_EQ(node->linked_flags[1], kLinkedMarked);
  QT_EXPECT_EQ(node->linked_flags[3], kLinkedMarked);  // the vacated byte keeps its value
  // This collector writes 32-bit guest addresses rather than pointers, and it takes no room
  // argument, so the array must have space for a full list.
  u32 objects[kMaxLinks];
  QT_EXPECT_EQ(CollectLinkedObjects(node->links, objects), 3u);
  QT_EXPECT_EQ(objects[2], GuestAddress(o[3]));
}

QT_TEST(AttachmentLinks, AttachedInstancesKeepToTheRoomAndTheList) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  InstanceContext* o[3];
  for (u32 i = 0; i < 3; ++i) o[i] = qt::NewPlacedContext(nullptr, static_cast<f32>(i), 0, 0);
  AttachmentNode* node = NodeWithObjects(owner, o, 3);
  // One place more than a list can hold, so that the last element can act as a guard when a full
  // list is read.
  InstanceContext* out[kMaxLinks + 1];
  QT_EXPECT_EQ(AttachedInstances(node->links, out, 19), 3u);
  QT_EXPECT_EQ(out[0], o[0]);
  QT_EXPECT_EQ(out[2], o[2]);
  // The owner is not attached to itself, so it serves as a guard value: with room for 2 of the 3
  // instances, out[2] must still hold it after the call.
  out[2] = owner;
  QT_EXPECT_EQ(AttachedInstances(node->links, out, 2), 2u);
  QT_EXPECT_EQ(out[2], owner);  // nothing written past the room
  QT_EXPECT_EQ(InstancesAttachedTo(owner, out, 19), 3u);
  QT_EXPECT_EQ(out[1], o[1]);
  // A count field beyond the list's 16 entries reads no further than the list; its unused entries
  // give no instance.
  node->links->count |= 0x1Fu;
  // With its low five bits all set the count reads as at least 31, and the room of 40 would allow
  // that many. The result must still stop at 16, with the guard at index 16 untouched.
  out[kMaxLinks] = owner;
  QT_EXPECT_EQ(AttachedInstances(node->links, out, 40), kMaxLinks);
  QT_EXPECT_EQ(out[3], nullptr);
  QT_EXPECT_EQ(out[kMaxLinks], owner);
  // No list, no instance or no attachment node: none, and no node is made for the asking.
  QT_EXPECT_EQ(AttachedInstances(nullptr, out, 19), 0u);
  QT_EXPECT_EQ(InstancesAttachedTo(nullptr, out, 19), 0u);
  QT_EXPECT_EQ(InstancesAttachedTo(o[0], out, 19), 0u);
  // InstancesAttachedTo only looks the node up, whereas AttachmentsOf makes one when it is
  // missing. Asking about a plain object must not leave a new node behind on it.
  QT_EXPECT_EQ(GetGameNode_(&o[0]->nodes, kAttachmentNodeClass), nullptr);
}

QT_TEST(AttachmentLinks, SlotsAndTheUnslottedLink) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  InstanceContext* a = qt::NewPlacedContext(nullptr, 1, 0, 0);
  InstanceContext* b = qt::NewPlacedContext(nullptr, 2, 0, 0);
  AttachmentLinkList* list = NewList();
  AttachmentLink* la = ObjectLink(owner, a);
  // The slot field is cleared before 3 is put in. A freshly made link already carries the value
  // that means no slot, as b's untouched link shows below, and or-ing 3 over it could mix the two.
  la->flags = (la->flags & ~kLinkSlotMask) | (u64{3} << kLinkSlotShift);
  AddLinkToList(list, la);
  AddLinkToList(list, ObjectLink(owner, b));
  a->flags |= kContextAttached;
  b->flags |= kContextAttached;
  QT_EXPECT_EQ(GetObjectInSlot(list, 3), a);
  QT_EXPECT_EQ(GetUnslottedObject(list), b);
  QT_EXPECT_EQ(GetObjectInSlot(list, 4), nullptr);
  // Both removals hand back the object they let go of, and its attached mark is cleared on the
  // way. When no link matches, the answer is null, as the repeated removal from slot 3 shows.
  QT_EXPECT_EQ(RemoveUnslottedLink(list), b);
  QT_EXPECT_EQ(b->flags & kContextAttached, 0u);
  QT_EXPECT_EQ(RemoveLinkInSlot(list, 3), a);
  QT_EXPECT_EQ(RemoveLinkInSlot(list, 3), nullptr);
}

QT_TEST(AttachmentLinks, DropNullLinkedInstance) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  InstanceContext* a = qt::NewPlacedContext(nullptr, 1, 0, 0);
  InstanceContext* b = qt::NewPlacedContext(nullptr, 2, 0, 0);
  struct Case {
    InstanceContext* entries[3];
    u8 keep_second;
    u32 count_after;
    InstanceContext* second_after;
  };
  // Only the first zero entry is looked at. In the first case it is kept, so the second zero entry
  // stays as well and the count remains 3. In the second it is not kept: b moves from index 2 to
  // index 1 and the count drops to 2.
  const Case cases[] = {
      {{a, nullptr, nullptr}, 1, 3, nullptr},  // the first zero entry is kept: nothing goes
      {{a, nullptr, b}, 0, 2, b},              // the last entry fills the hole
  };
  for (const Case& c : cases) {
    AttachmentNode* node = ConstructAttachmentNode(qt::NewRecord<AttachmentNode>());
    node->base.owner = owner;
    for (InstanceContext* e : c.entries) {
      const u32 n = LinkedCount(node);
      // Entries are written straight into the array, which allows two zero entries in one list
      // whatever AddLinkedInstance would do with the second. The count lives in the low part of
      // state, so adding 1 there is what makes the next round write one place further on.
      node->linked[n] = e;
      node->state += 1;
    }
    node->linked_flags[1] = c.keep_second;
    DropNullLinkedInstance(node);
    QT_EXPECT_EQ(LinkedCount(node), c.count_after);
    QT_EXPECT_EQ(node->linked[1], c.second_after);
  }
}

QT_TEST(AttachmentLinks, LinkedInstanceList) {
  AttachmentNode* node = ConstructAttachmentNode(qt::NewRecord<AttachmentNode>());
  InstanceContext* c[kMaxLinked + 1];
  for (InstanceContext*& x : c) x = qt::NewContext(nullptr);
  // The list is filled to its limit with only the first entry kept. That single kept entry at the
  // front is what the pop and the removal of unkept entries below turn on.
  for (u32 i = 0; i < kMaxLinked; ++i) QT_EXPECT_EQ(AddLinkedInstance(node, c[i], i == 0 ? 1 : 0), 1);
  // The list is full by now, so the 1 shows that the search for an existing entry comes before the
  // check for room. The next line offers a new instance to the same full list and gets 0.
  QT_EXPECT_EQ(AddLinkedInstance(node, c[3], 0), 1);  // already there
  QT_EXPECT_EQ(AddLinkedInstance(node, c[kMaxLinked], 0), 0);
  QT_EXPECT_EQ(node->state & 0x10u, 0x10u);
  // Without force a kept first entry blocks the pop altogether: the unkept entries behind it are
  // not tried. With 1 the same entry is handed out, and an empty list then gives null.
  QT_EXPECT_EQ(PopFirstLinkedInstance(node, 0), nullptr);  // kept
  QT_EXPECT_EQ(HasNoKeptInstances(node), 0);
  RemoveUnkeptInstances(node);
  QT_EXPECT_EQ(LinkedCount(node), 1u);
  QT_EXPECT_EQ(PopFirstLinkedInstance(node, 1), c[0]);
  QT_EXPECT_EQ(PopFirstLinkedInstance(node, 1), nullptr);
  QT_EXPECT_EQ(HasNoKeptInstances(node), 1);
  // Copying takes the source's new non-zero entries with their keep bits.
  AttachmentNode* source = ConstructAttachmentNode(qt::NewRecord<AttachmentNode>());
  AddLinkedInstance(source, c[1], 1);
  AddLinkedInstance(source, nullptr, 0);
  AddLinkedInstance(source, c[2], 0);
  AddLinkedInstance(node, c[2], 0);
  // The node holds c[2]; the source holds c[1] kept, a zero entry and c[2]. Only c[1] is new and
  // non-zero, so it is appended at index 1 and the count becomes 2.
  CopyLinkedInstances(node, source);
  QT_EXPECT_EQ(LinkedCount(node), 2u);
  QT_EXPECT_EQ(node->linked[1], c[1]);
  QT_EXPECT_EQ(node->linked_flags[1] & kLinkedKeep, kLinkedKeep);
}

QT_TEST(AttachmentLinks, UnlinkingAnAbsentInstanceChangesNothing) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  InstanceContext* a = qt::NewPlacedContext(nullptr, 1, 0, 0);
  AttachmentNode* node = NodeWithObjects(owner, &a, 1);
  RemoveLinkedInstanceAt(node, 0, 1);  // the link stays, the entry goes
  a->collision.skip_partner = GuestAddress(owner);
  // The linked entry is what counts as present. Its link is still in the list, but without an
  // entry the call answers 0 and leaves link, attached mark and partner word alone, even with both
  // flags set.
  QT_EXPECT_EQ(UnlinkInstance(node, a, 1, 1), 0);
  QT_EXPECT_EQ(LinkCount(node->links), 1u);
  QT_EXPECT_EQ(a->flags & kContextAttached, kContextAttached);
  QT_EXPECT_EQ(a->collision.skip_partner, GuestAddress(owner));
  // Present: its link goes, its partner word is cleared and the emptied list is freed.
  AddLinkedInstance(node, a, 0);
  QT_EXPECT_EQ(UnlinkInstance(node, a, 0, 0), 1);
  QT_EXPECT_EQ(node->links, nullptr);
  // An emptied list does not linger: the node's pointer becomes null and this state bit records
  // that the list was freed. Code that holds on to node->links across an unlink would be left with
  // a dead pointer.
  QT_EXPECT_EQ(node->state & kStateListFreed, kStateListFreed);
  QT_EXPECT_EQ(a->collision.skip_partner, 0u);
  QT_EXPECT_EQ(LinkedCount(node), 0u);
}

QT_TEST(AttachmentLinks, KeptEntriesStayUnlessForced) {
  InstanceContext* owner = qt::NewPlacedContext(nullptr, 0, 0, 0);
  InstanceContext* o[2] = {qt::NewPlacedContext(nullptr, 1, 0, 0), qt::NewPlacedContext(nullptr, 2, 0, 0)};
  for (s32 force = 0; force <= 1; ++force) {
    // The objects are shared by both passes, but each pass gets a new owner and node.
    // NodeWithObjects also sets the attached marks again, which the unlink of the first pass has
    // taken away from o[0].
    AttachmentNode* node = NodeWithObjects(qt::NewPlacedContext(nullptr, 0, 0, 0), o, 2);
    node->linked_flags[0] = kLinkedKeep | kLinkedMarked;
    // The answer is 1 in both passes, so it does not tell whether the entry went. Only the count
    // does: the kept entry survives without force, leaving 2, and goes with it, leaving 1.
    QT_EXPECT_EQ(UnlinkInstance(node, o[0], 0, force), 1);
    QT_EXPECT_EQ(LinkedCount(node), force != 0 ? 1u : 2u);
    QT_EXPECT_EQ(ForgetLinkedInstance(node, o[0]), 0);  // kept (or gone)
  }
  // ReleaseLinkedInstances takes exactly the marked entries.
  AttachmentNode* node = NodeWithObjects(owner, o, 2);
  node->linked_flags[1] = kLinkedMarked;
  // Entry and link go together. The marked o[1] leaves both collections, so each count drops from
  // 2 to 1.
  ReleaseLinkedInstances(node, kLinkedMarked);
  QT_EXPECT_EQ(LinkedCount(node), 1u);
  QT_EXPECT_EQ(node->linked[0], o[0]);
  QT_EXPECT_EQ(LinkCount(node->links), 1u);
}

QT_TEST(AttachmentNodes, TheFramesSolveUnlinksOneFinishedObject) {
  ChunkData* chunk = qt::NewTestChunk();
  InstanceContext* owner = qt::NewPlacedContext(chunk, 0, 0, 0);
  InstanceContext* o[3];
  for (u32 i = 0; i < 3; ++i) o[i] = qt::NewPlacedContext(nullptr, static_cast<f32>(i), 0, 0);
  AttachmentNode* node = NodeWithObjects(owner, o, 3);
  QT_EXPECT_EQ(UpdateAttachmentNode(node), 0);
  QT_EXPECT_EQ(LinkCount(node->links), 3u);
  // Taken by someone else: both finish, the later one is unlinked this frame.
  o[0]->flags &= ~kContextAttached;
  o[2]->flags &= ~kContextAttached;
  // At most one finished object is unlinked in a frame, so two of them take two updates: o[2] goes
  // in this one and o[0] in the next. The answer stays 0 as long as the node still has a list.
  QT_EXPECT_EQ(UpdateAttachmentNode(node), 0);
  QT_EXPECT_EQ(FindLinkedInstance(node, o[2]), -1);
  QT_EXPECT_EQ(FindLinkedInstance(node, o[0]), 0);
  QT_EXPECT_EQ(UpdateAttachmentNode(node), 0);
  QT_EXPECT_EQ(FindLinkedInstance(node, o[0]), -1);
  // The node's Update with the clock running: the last unlink frees the list and clears the
  // owner's has-attachments mark.
  owner->flags |= kContextHasAttachments;
  o[1]->flags &= ~kContextAttached;
  TimeClock clock{kClockRunning, 0, 0};
  QT_EXPECT_EQ(NodeUpdate(&node->base, &clock), 1);
  QT_EXPECT_EQ(node->links, nullptr);
  QT_EXPECT_EQ(owner->flags & kContextHasAttachments, 0u);
  // With the list gone there is nothing left to solve, and the answer changes from 0 to 1.
  QT_EXPECT_EQ(UpdateAttachmentNode(node), 1);
}

QT_TEST(AttachmentNodes, MadeOnFirstNeedAndRegistered) {
  ChunkData* chunk = qt::NewTestChunk();
  InstanceContext* owner = qt::NewPlacedContext(chunk, 0, 0, 0);
  // The first call makes the node and registers it in three places that must agree: the owner's
  // slot for the class, the owner's class bit and the chunk's list for the class. The second call
  // finds the slot filled and returns the same node.
  AttachmentNode* node = AttachmentsOf(owner);
  QT_EXPECT_EQ(AttachmentsOf(owner), node);
  QT_EXPECT_EQ(owner->nodes.nodes[kAttachmentNodeClass], &node->base);
  QT_EXPECT_EQ(owner->nodes.classes & (1u << kAttachmentNodeClass), 1u << kAttachmentNodeClass);
  QT_EXPECT_EQ(node->base.owner, owner);
  QT_EXPECT_EQ(chunk->node_lists->classes[kAttachmentNodeClass], &node->base);
  QT_EXPECT_EQ(node->base.table, qr::guest::kAttachmentNodeMethods);
  QT_EXPECT_EQ(NodeClass(&node->base), kAttachmentNodeClass);
  QT_EXPECT_EQ(GetAttachmentNodeTypeId(), 4874u);
}

QT_TEST(AttachmentNodes, RegisteringTwice) {
  ChunkData* chunk = qt::NewTestChunk();
  InstanceContext* owner = qt::NewPlacedContext(chunk, 0, 0, 0);
  qt::RecordingNode* first = qt::NewRecordingNode(kAttachmentNodeClass, 1);
  qt::RecordingNode* second = qt::NewRecordingNode(kAttachmentNodeClass, 2);
  QT_EXPECT_EQ(RegisterNode(owner, 1, &first->base), 1);
  // Repeating a registration is refused with 0. Putting the same node at the head of the class
  // list twice would make it its own successor, which the null next pointer below rules out.
  QT_EXPECT_EQ(RegisterNode(owner, 1, &first->base), 0);
  QT_EXPECT_EQ(chunk->node_lists->classes[kAttachmentNodeClass], &first->base);
  QT_EXPECT_EQ(first->base.next, nullptr);
  // An occupied slot keeps its node; the other node is still listed and attached.
  QT_EXPECT_EQ(RegisterNode(owner, 1, &second->base), 1);
  QT_EXPECT_EQ(owner->nodes.nodes[kAttachmentNodeClass], &first->base);
  QT_EXPECT_EQ(second->base.owner, owner);
  // New nodes go in at the head, so the chunk's list now starts with the second node while the
  // owner's slot still names the first. Finding a node by slot and finding it by list can thus
  // give different answers.
  QT_EXPECT_EQ(chunk->node_lists->classes[kAttachmentNodeClass], &second->base);
  // Without a chunk there is nothing to list.
  InstanceContext* homeless = qt::NewContext(nullptr);
  QT_EXPECT_EQ(RegisterNode(homeless, 0, &qt::NewRecordingNode(4, 3)->base), 1);
  QT_EXPECT_EQ(homeless->nodes.classes, 0u);
}

QT_TEST(AttachmentNodes, QueuedForDestructionAtTheHead) {
  ChunkData* chunk = qt::NewTestChunk();
  InstanceContext* owner = qt::NewPlacedContext(chunk, 0, 0, 0);
  AttachmentNode* node = AttachmentsOf(owner);
  qt::RecordingNode* earlier = qt::NewRecordingNode(4, 1);
  QueueNodeForDeletion(&earlier->base);
  // The queue uses the same next pointer as the chunk's class list, so the node has to leave that
  // list and the owner's slot before it is queued. Otherwise a walk over the class list would run
  // on into the queue. The earlier node is there so that the links can be checked in both
  // directions.
  QueueNodeForDestruction(owner, &node->base);
  QT_EXPECT_EQ(NodeDeletionQueue(), &node->base);
  QT_EXPECT_EQ(node->base.next, &earlier->base);
  QT_EXPECT_EQ(earlier->base.previous, &node->base);
  QT_EXPECT_EQ(owner->nodes.nodes[kAttachmentNodeClass], nullptr);
  QT_EXPECT_EQ(chunk->node_lists->classes[kAttachmentNodeClass], nullptr);
  QT_EXPECT_EQ(node->base.flags & kNodeListed, 0u);
}

QT_TEST(AttachmentNodes, CrossingAChunkLink) {
  ChunkData* here = qt::NewTestChunk();
  ChunkData* there = qt::NewTestChunk();
  InstanceContext* owner = qt::NewPlacedContext(here, 0, 0, 0);
  InstanceContext* rider = qt::NewPlacedContext(here, 1, 0, 0);
  AttachmentNode* node = AttachmentsOf(owner);
  AddLinkedInstance(node, rider, 0);
  // An empty entry among the linked instances must not stop the crossing or be followed as an
  // instance.
  AddLinkedInstance(node, nullptr, 0);
  LinkView link{};
  link.chunk = there;
  InitIdentityMatrix(&link.transform);
  // The link's transform is a plain shift of 10 along x. The rider at x = 1 should come out at 11
  // and the owner at 0 should come out at 10.
  link.transform.m[12] = 10.0f;
  // Without bit 2 of the flag byte nobody with an attachment node passes, and nothing moves.
  QT_EXPECT_EQ(MoveInstanceAcrossChunkLink(owner, &link), nullptr);
  QT_EXPECT_EQ(owner->chunk, here);
  QT_EXPECT_EQ(rider->chunk, here);
  RotateAndTranslate(rider->place);
  QT_EXPECT_EQ(rider->place->matrix.m[12], 1.0f);
  // With it the linked instances cross first, then the owner.
  link.flags = kLinkViewPassesAttached;
  QT_EXPECT_EQ(MoveInstanceAcrossChunkLink(owner, &link), there);
  QT_EXPECT_EQ(rider->chunk, there);
  QT_EXPECT_EQ(owner->chunk, there);
  QT_EXPECT_EQ(rider->place->matrix.m[12], 11.0f);
  QT_EXPECT_EQ(owner->place->matrix.m[12], 10.0f);
  // A node that refuses stops the instance, but every node is asked.
  qt::RecordingNode* refuser = qt::NewRecordingNode(2, 1);
  qt::RecordingNode* later = qt::NewRecordingNode(9, 2);
  refuser->change_answer = 0;
  InstanceContext* c = qt::NewContext(there, refuser, later);
  QT_EXPECT_EQ(MoveInstanceAcrossChunkLink(c, &link), nullptr);
  // The refusal of the class 2 node does not cut the round short: the class 9 node was still asked
  // once. A node may therefore be asked about a move that then does not happen.
  QT_EXPECT_EQ(later->change_asks, 1u);
}
