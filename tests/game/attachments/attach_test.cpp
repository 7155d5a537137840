// Attaching at slots and as riders, springs, path points, pull-together and hold links, dropping,
// detaching springs, destroying spawned attachments and releasing a node.
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/qtest.h"

namespace {

// An owner at the origin and its attachment node. The node keeps two separate lists, the links and
// the linked instances, and the tests check both because many calls change one without the other.
struct Scene {
  ChunkData* chunk;
  InstanceContext* owner;
  AttachmentNode* node;
};

Scene NewScene() {
  Scene s;
  s.chunk = qt::NewTestChunk();
  s.owner = qt::NewPlacedContext(s.chunk, 0, 0, 0);
  s.node = AttachmentsOf(s.owner);
  return s;
}

// An object with an object node, so that releases reach it.
InstanceContext* NewObject(f32 x, qt::KitObjectNode** node = nullptr) {
  // The kit node counts the releases and removals that reach the object, and the tests read them
  // back through the node parameter.
  qt::KitObjectNode* on = qt::NewObjectNode(1);
  InstanceContext* c = qt::NewPlacedContext(nullptr, x, 0, 0);
  qt::AddNodeToContext(c, &on->base);
  if (node != nullptr) *node = on;
  return c;
}

// Attaching leaves three marks on the object: the flag, the parent pointer and the collision
// partner, which is held as a guest address. Detaching has to undo them together, or the object
// would go on skipping collisions with its old owner.
bool Attached(InstanceContext* object, InstanceContext* owner) {
  return (object->flags & kContextAttached) != 0 && object->attachment_parent == owner &&
         object->collision.skip_partner == GuestAddress(owner);
}

const Vector4& PositionOf(InstanceContext* c) { return FUN_0019ab68(c->place)->position; }

}  // namespace

QT_TEST(Attaching, AtASlot) {
  Scene s = NewScene();
  InstanceContext* a = NewObject(3);
  // With 0 as the last argument the object also gets an entry in the linked instances, and
  // kAttachMark shows up as the flag of that entry, not of the link.
  QT_EXPECT_EQ(AttachObjectAtSlot(s.node, s.owner, a, 2, kAttachMark, nullptr, 0), 1);
  QT_EXPECT_TRUE(Attached(a, s.owner));
  QT_EXPECT_EQ(LinkCount(s.node->links), 1u);
  QT_EXPECT_EQ(GetObjectInSlot(s.node->links, 2), a);
  QT_EXPECT_EQ(s.node->linked_flags[0], kLinkedMarked);
  QT_EXPECT_EQ(qr::guest::LastCreatedLink(), GuestAddress(s.node->links->entries[0]));
  QT_EXPECT_EQ(s.owner->flags & kContextHasAttachments, 0u);  // the callers set it
  QT_EXPECT_EQ(AttachObjectAtSlot(s.node, s.owner, nullptr, 2, 0, nullptr, 0), 0);
  // The mode of the link made last, once.
  SetLastLinkMode(kFollow);
  QT_EXPECT_EQ(LinkMode(s.node->links->entries[0]), static_cast<u32>(kFollow));
  QT_EXPECT_EQ(qr::guest::LastCreatedLink(), 0u);
  // The first call used up the remembered link, so this one has nothing to act on and the link
  // keeps kFollow. A mode has to be set before the remembered link is cleared or another link is
  // made.
  SetLastLinkMode(kAim);
  QT_EXPECT_EQ(LinkMode(s.node->links->entries[0]), static_cast<u32>(kFollow));
}

QT_TEST(Attaching, ReplacingTheLinkOfAnOccupiedSlot) {
  struct Case {
    u32 options;
    u32 releases;
  };
  // Both options unlink the old object and clear its marks. Only with kAttachDrop is its object
  // node told of a release, once, with speed -1 and a vector whose x is 0.
  const Case cases[] = {{kAttachReplace, 0}, {kAttachReplace | kAttachDrop, 1}};
  for (const Case& c : cases) {
    Scene s = NewScene();
    qt::KitObjectNode* first_node;
    InstanceContext* first = NewObject(1, &first_node);
    InstanceContext* second = NewObject(2);
    QT_EXPECT_EQ(AttachObjectAtSlot(s.node, s.owner, first, 4, 0, nullptr, 0), 1);
    QT_EXPECT_EQ(AttachObjectAtSlot(s.node, s.owner, second, 4, c.options, nullptr, 0), 1);
    QT_EXPECT_EQ(GetObjectInSlot(s.node->links, 4), second);
    QT_EXPECT_EQ(LinkCount(s.node->links), 1u);
    QT_EXPECT_EQ(first->flags & kContextAttached, 0u);
    QT_EXPECT_EQ(first->attachment_parent, nullptr);
    QT_EXPECT_EQ(first_node->releases, c.releases);
    if (c.releases != 0) {
      QT_EXPECT_BITS(__builtin_bit_cast(f32, first_node->last_release_speed), 0xBF800000u);  // -1.0
      QT_EXPECT_EQ(first_node->last_release_vector.x, 0.0f);
    }
    // FindLinkedInstance gives an index, so 0 means found in the first entry and -1 means not
    // found. Replacing a link does not remove the old object's entry, so an entry is no proof of a
    // link.
    QT_EXPECT_EQ(FindLinkedInstance(s.node, first), 0);  // its entry stays
  }
}

QT_TEST(Attaching, ARiderTwice) {
  Scene s = NewScene();
  InstanceContext* a = NewObject(1);
  QT_EXPECT_EQ(AttachRider(s.node, s.owner, a, 0, nullptr), 1);
  AttachmentLink* first = s.node->links->entries[0];
  // Attaching the same rider again succeeds but adds neither a link nor an entry. The existing
  // link stays in place and is still the one a following SetLastLinkMode would change.
  QT_EXPECT_EQ(AttachRider(s.node, s.owner, a, 0, nullptr), 1);
  QT_EXPECT_EQ(LinkedCount(s.node), 1u);
  QT_EXPECT_EQ(LinkCount(s.node->links), 1u);
  QT_EXPECT_EQ(s.node->links->entries[0], first);
  QT_EXPECT_EQ(qr::guest::LastCreatedLink(), GuestAddress(first));
  QT_EXPECT_TRUE(Attached(a, s.owner));
  QT_EXPECT_EQ(GetUnslottedObject(s.node->links), a);
}

QT_TEST(Attaching, ARiderIsPushedAwayByTheSeparation) {
  Scene s = NewScene();
  s.node->separation = 2.0f;
  InstanceContext* a = NewObject(0);
  a->place->position = Vector4{3, 0, 4, 1};
  a->place->flags = kPlacePositionNewer;
  // The box is centred on the position (3, 0, 4), so the box and the place agree on where the
  // object is. The separation of 2 then adds 1.2 to x and 1.6 to z.
  qt::SetWorldBox(a, Vector4{2.5f, -0.5f, 3.5f, 1}, Vector4{3.5f, 0.5f, 4.5f, 1});
  QT_EXPECT_EQ(AttachRider(s.node, s.owner, a, kAttachCapture, nullptr), 1);
  // Centres 5 apart along (0.6, 0, 0.8): 2 further on.
  QT_EXPECT_NEAR(PositionOf(a).x, 4.2f, 1e-5f);
  QT_EXPECT_NEAR(PositionOf(a).z, 5.6f, 1e-5f);
  AttachmentLink* link = s.node->links->entries[0];
  // The owner stands at the origin, so the captured translation equals the world position.
  // Capturing before the push would have left 3 and 4 here.
  QT_EXPECT_NEAR(link->relative_matrix.m[12], 4.2f, 1e-5f);  // captured after the push
  QT_EXPECT_NEAR(link->relative_matrix.m[14], 5.6f, 1e-5f);
}

QT_TEST(Attaching, WithAnOffsetMatrix) {
  Scene s = NewScene();
  s.owner->place->matrix.m[13] = 2.0f;
  InstanceContext* a = NewObject(9);
  Matrix4x4 offset;
  InitIdentityMatrix(&offset);
  offset.m[12] = 1.0f;
  // The offset is also an output. The object's own x of 9 is dropped for the product's
  // translation, 1 from the offset and 2 from the owner, and a caller that wants to use the same
  // offset again must rebuild it.
  QT_EXPECT_EQ(AttachRider(s.node, s.owner, a, 0, &offset), 1);
  QT_EXPECT_EQ(offset.m[13], 2.0f);  // overwritten with offset × the owner's matrix
  QT_EXPECT_EQ(PositionOf(a).x, 1.0f);
  QT_EXPECT_EQ(PositionOf(a).y, 2.0f);
}

QT_TEST(Attaching, FullLists) {
  Scene s = NewScene();
  InstanceContext* o[kMaxLinked + 1];
  // One object more than the linked instances can hold, so that the last one meets a full list.
  for (u32 i = 0; i <= kMaxLinked; ++i) o[i] = NewObject(static_cast<f32>(i));
  for (u32 i = 0; i < kMaxLinked; ++i) QT_EXPECT_EQ(AttachRider(s.node, s.owner, o[i], 0, nullptr), 1);
  QT_EXPECT_EQ(AttachRider(s.node, s.owner, o[kMaxLinked], 0, nullptr), 0);
  // A null object needs an entry too, so a full list refuses it as well.
  QT_EXPECT_EQ(AddObjectLink(s.node, s.owner, nullptr), nullptr);
  QT_EXPECT_EQ(o[kMaxLinked]->flags & kContextAttached, 0u);
  // A full link list with room in the linked instances: the entry stays, no link is made.
  Scene t = NewScene();
  // The last argument of 1 leaves the linked instances alone, which fills the links while that
  // list stays empty. The objects are still attached to the first scene's owner, and that does not
  // stop them being attached here.
  for (u32 i = 0; i < kMaxLinks; ++i) QT_EXPECT_EQ(AttachObjectAtSlot(t.node, t.owner, o[i], i, 0, nullptr, 1), 1);
  QT_EXPECT_EQ(LinkedCount(t.node), 0u);
  // The entry is added before the link is tried, and it is not taken back when the link fails. A
  // result of 0 therefore does not mean that nothing changed.
  QT_EXPECT_EQ(AttachRider(t.node, t.owner, o[kMaxLinked], 0, nullptr), 0);
  QT_EXPECT_EQ(LinkedCount(t.node), 1u);
  QT_EXPECT_EQ(LinkPathPoint(t.node, t.owner, qt::NewRecord<LinkedPoint>()), 0);
}

QT_TEST(Attaching, PathPoints) {
  Scene s = NewScene();
  LinkedPoint* p = qt::NewRecord<LinkedPoint>();
  p->x = 2.0f;
  p->flags = 1;
  QT_EXPECT_EQ(LinkPathPoint(s.node, s.owner, p), 1);
  // A second point is refused while the first is linked, though the list has room for it.
  QT_EXPECT_EQ(LinkPathPoint(s.node, s.owner, qt::NewRecord<LinkedPoint>()), 0);
  QT_EXPECT_EQ(LinkCount(s.node->links), 1u);
  // Linking adds the mark 32 to the flags and keeps the 1 that was there.
  QT_EXPECT_EQ(p->flags, 33u);
  QT_EXPECT_EQ(LinkedCount(s.node), 0u);  // the linked instances are not touched
  // The point moves with the owner.
  s.owner->place->matrix.m[12] = 5.0f;
  // The point keeps its offset from the owner: linked at x 2 with the owner at 0, it lands on 7
  // once the owner is at 5.
  UpdateAttachmentNode(s.node);
  QT_EXPECT_EQ(p->x, 7.0f);
  // Released, it goes back to where it was linked and loses its mark.
  ReleaseAllLinks(s.node, 0, 0, 0);
  QT_EXPECT_EQ(p->x, 2.0f);
  QT_EXPECT_EQ(p->flags, 1u);
  // Releasing the last link frees the list itself, so the pointer must be checked for null before
  // the links are read again.
  QT_EXPECT_EQ(s.node->links, nullptr);
  QT_EXPECT_EQ(s.node->state & kStateListFreed, kStateListFreed);
}

QT_TEST(Attaching, PullTogetherTakesTheOtherFromItsCarrier) {
  Scene s = NewScene();
  Scene carrier = NewScene();
  InstanceContext* other = NewObject(1);
  QT_EXPECT_EQ(AttachRider(carrier.node, carrier.owner, other, 0, nullptr), 1);
  QT_EXPECT_EQ(AddPullTogetherLink(s.node, s.owner, other, 0.5f, 2.0f), 1);
  // The other object was the carrier's only link, so taking it away frees the carrier's list and
  // removes its entry.
  QT_EXPECT_EQ(carrier.node->links, nullptr);
  QT_EXPECT_EQ(LinkedCount(carrier.node), 0u);
  QT_EXPECT_TRUE(Attached(other, s.owner));
  // The skip partner is set on both sides here, so the owner and the other object each name the
  // other.
  QT_EXPECT_EQ(s.owner->collision.skip_partner, GuestAddress(other));
  QT_EXPECT_EQ(LinkMode(s.node->links->entries[0]), static_cast<u32>(kPullTogether));
  // Again onto its own owner: refused by the list, nothing is unlinked.
  QT_EXPECT_EQ(AddPullTogetherLink(s.node, s.owner, other, 0.5f, 2.0f), 0);
  QT_EXPECT_EQ(LinkCount(s.node->links), 1u);
}

QT_TEST(Dropping, ByTheSlot) {
  Scene s = NewScene();
  InstanceContext* a = NewObject(1);
  InstanceContext* b = NewObject(2);
  AttachObjectAtSlot(s.node, s.owner, a, 1, 0, nullptr, 0);
  AttachRider(s.node, s.owner, b, 0, nullptr);
  // An empty slot gives null and changes nothing.
  QT_EXPECT_EQ(DropObjectInSlot(s.node, 7, 0), nullptr);
  QT_EXPECT_EQ(DropObjectInSlot(s.node, 1, 1), a);
  QT_EXPECT_EQ(a->flags & kContextAttached, 0u);
  QT_EXPECT_EQ(a->collision.skip_partner, 0u);
  QT_EXPECT_EQ(FindLinkedInstance(s.node, a), 0);  // kept entry
  // Unlike the slot drop above, this one removes the object's entry too. It also takes the last
  // link, so the list is freed, and the next call has to cope with a null list.
  QT_EXPECT_EQ(DropUnslottedObject(s.node), b);
  QT_EXPECT_EQ(FindLinkedInstance(s.node, b), -1);
  QT_EXPECT_EQ(s.node->links, nullptr);
  QT_EXPECT_EQ(DropUnslottedObject(s.node), nullptr);
}

QT_TEST(Releasing, SpringsGoAndTheRigidLinkStays) {
  Scene s = NewScene();
  InstanceContext* rigid = NewObject(1);
  qt::KitObjectNode* stretched_node;
  InstanceContext* stretched = NewObject(2, &stretched_node);
  const Vector4 anchor{0, 5, 0, 1};
  QT_EXPECT_EQ(AttachObjectAtSlot(s.node, s.owner, rigid, 0, 0, nullptr, 0), 1);
  QT_EXPECT_EQ(AttachSpringLink(s.node, s.owner, &anchor, kNoSlot, nullptr, stretched, nullptr, 1, 0, 1, kNoSlot), 1);
  // A spring without an object still takes an entry, a null one, so the linked instances now hold
  // the rigid object, the stretched one and null.
  QT_EXPECT_EQ(AttachSpringLink(s.node, s.owner, &anchor, kNoSlot, nullptr, nullptr, nullptr, 1, 0, 1, kNoSlot), 1);
  QT_EXPECT_EQ(LinkedCount(s.node), 3u);  // the plain spring left a null entry
  // Both springs go along with their entries, the null one included. The stretched object is
  // removed from the game as well as detached, while the rigid link and its entry stay.
  DetachSpringLinks(s.node);
  QT_EXPECT_EQ(LinkCount(s.node->links), 1u);
  QT_EXPECT_EQ(GetObjectInSlot(s.node->links, 0), rigid);
  QT_EXPECT_EQ(LinkedCount(s.node), 1u);
  QT_EXPECT_EQ(stretched_node->removed, 1u);  // taken out of the game
  QT_EXPECT_EQ(stretched->collision.skip_partner, 0u);
}

QT_TEST(Releasing, AHoldLinkSurvivesReleaseAllLinks) {
  Scene s = NewScene();
  QT_EXPECT_EQ(AddHoldLink(s.node, s.owner, 1.0f, 2.0f), 1);
  QT_EXPECT_EQ(LinkedCount(s.node), 1u);
  InstanceContext* a = NewObject(1);
  AttachRider(s.node, s.owner, a, 0, nullptr);
  // Set by hand, so that the check after the release shows the owner's own partner being cleared.
  s.owner->collision.skip_partner = GuestAddress(a);
  ReleaseAllLinks(s.node, 1, 1, 1);
  QT_EXPECT_EQ(s.owner->collision.skip_partner, 0u);
  // The hold link keeps the list from being freed. The node is queued for deletion all the same,
  // since no linked instance is left.
  QT_EXPECT_EQ(LinkCount(s.node->links), 1u);
  QT_EXPECT_EQ(LinkMode(s.node->links->entries[0]), static_cast<u32>(kHold));
  QT_EXPECT_EQ(LinkedCount(s.node), 0u);  // the null entry and the rider went
  QT_EXPECT_EQ(a->flags & kContextAttached, 0u);
  // Nothing linked and listed: queued.
  QT_EXPECT_EQ(NodeDeletionQueue(), &s.node->base);
}

QT_TEST(Releasing, TheNodeWithAKeptEntryIsNotQueued) {
  for (int k = 0; k < 2; ++k) {
    const bool keep = k == 0;
    Scene s = NewScene();
    InstanceContext* a = NewObject(1);
    InstanceContext* b = NewObject(2);
    AttachRider(s.node, s.owner, a, 0, nullptr);
    AttachRider(s.node, s.owner, b, 0, nullptr);
    // The keep flag belongs to the entry and does not save the link: both links go in either pass,
    // but a kept entry holds the node on its owner and out of the queue.
    s.node->linked_flags[0] = keep ? kLinkedKeep : 0;
    // Attaching leaves kContextHasAttachments to its callers, so the test sets the flags itself to
    // see the release clear them.
    s.owner->flags |= kContextHasAttachments | kContextAttached;
    s.node->separation = 1.0f;
    ReleaseAttachmentsNode(s.node);
    QT_EXPECT_EQ(s.node->links, nullptr);
    QT_EXPECT_EQ(LinkedCount(s.node), keep ? 1u : 0u);
    QT_EXPECT_EQ(s.owner->flags & (kContextHasAttachments | kContextAttached), 0u);
    QT_EXPECT_EQ(s.node->separation, 0.0f);
    QT_EXPECT_EQ(NodeDeletionQueue() == &s.node->base, !keep);
    QT_EXPECT_EQ(s.owner->nodes.nodes[kAttachmentNodeClass] == &s.node->base, keep);
    // The queue is shared by all nodes, so it is emptied here to keep this pass's node out of
    // later checks.
    NodeDeletionQueue() = nullptr;
  }
}

QT_TEST(Releasing, DestroyingSpawnedAttachmentsSkipsPlacedOnes) {
  for (s32 destroy = 0; destroy <= 1; ++destroy) {
    Scene s = NewScene();
    qt::KitObjectNode* placed_node;
    qt::KitObjectNode* spawned_node;
    InstanceContext* placed = NewObject(1, &placed_node);
    InstanceContext* spawned = NewObject(2, &spawned_node);
    // The slot number is what sets the spawned object apart from the placed one in this test.
    spawned->slot = 7;
    AttachRider(s.node, s.owner, placed, 0, nullptr);
    // A null entry between the two objects, which the walk over the entries must step over and
    // leave in place: three entries become two.
    AddObjectLink(s.node, s.owner, nullptr);
    AttachRider(s.node, s.owner, spawned, 0, nullptr);
    DestroySpawnedLinkedInstances(s.node, destroy);
    QT_EXPECT_EQ(FindLinkedInstance(s.node, spawned), -1);
    QT_EXPECT_EQ(FindLinkedInstance(s.node, placed), 0);
    QT_EXPECT_EQ(LinkedCount(s.node), 2u);
    // The spawned object loses its entry in both passes, but is taken out of the game only when
    // destroy is 1.
    QT_EXPECT_EQ(spawned_node->removed, static_cast<u32>(destroy));
    QT_EXPECT_EQ(placed_node->removed, 0u);
    QT_EXPECT_EQ(GetUnslottedObject(s.node->links), placed);
  }
}

QT_TEST(Releasing, AttachingEveryLinkedInstance) {
  Scene s = NewScene();
  InstanceContext* a = NewObject(1);
  InstanceContext* b = NewObject(2);
  QT_EXPECT_EQ(AttachLinkedAgents(s.node, s.owner, 0), 0);  // nothing linked
  AddLinkedInstance(s.node, a, 0);
  AddLinkedInstance(s.node, nullptr, 0);
  AddLinkedInstance(s.node, b, 0);
  // The null entry is skipped, so three entries give two links and entries[1] is the link of b.
  // Both objects go to slot 3, and the second does not push out the first.
  QT_EXPECT_EQ(AttachLinkedAgentsToSlot(s.node, s.owner, 3, 1), 1);
  QT_EXPECT_EQ(LinkCount(s.node->links), 2u);
  QT_EXPECT_TRUE(Attached(a, s.owner));
  QT_EXPECT_TRUE(Attached(b, s.owner));
  QT_EXPECT_EQ(LinkSlot(s.node->links->entries[1]), 3u);
}
