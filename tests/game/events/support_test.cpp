// The script system's support records: the chunk body register, the instance-context reference
// table, the array iterator, node target lists, reference-set assignment and trigger records.
#include "game/core/containers.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/layout_trigger.h"
#include "game/instances/reference.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/context_refs.h"
#include "game/script/trigger_node.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/body_register.h"

namespace {

// Makes a body that is in neither list. Both indexes need their sentinels because 0 is a real
// slot. The contact-list bit is set beforehand so a test can see who clears it, and the 0x5 bits
// must survive that.
ObjectRigidBody* NewBody() {
  ObjectRigidBody* b = qt::NewRecord<ObjectRigidBody>();
  b->first_index = kBodyNotInFirst;
  b->second_index = kBodyNotInSecond;
  b->flags_f = kBodyInContactList | 0x5u;
  return b;
}

ChunkBodyRegister* NewRegister() {
  ChunkBodyRegister* r = qt::NewRecord<ChunkBodyRegister>();
  BodyRegisterInit(r);
  return r;
}

}  // namespace

QT_TEST(BodyRegister, EachListTakes255MembersAndRefusesThe256th) {
  struct Case {
    const char* label;
    s32 (*add)(ChunkBodyRegister*, ObjectRigidBody*);
  } cases[] = {{"first", &BodyRegisterAddFirst}, {"second", &BodyRegisterAddSecond}};
  for (const Case& c : cases) {
    ChunkBodyRegister* r = NewRegister();
    // Each add gets a fresh body, and each register is filled through one list only, so the sum of
    // the two counts checked below is that list's count.
    for (u32 i = 0; i < 255; ++i) QT_ASSERT_EQ(c.add(r, NewBody()), 1);
    ObjectRigidBody* extra = NewBody();
    QT_EXPECT_EQ(c.add(r, extra), 0);
    QT_EXPECT_EQ(extra->register_, nullptr);  // a refused member is left alone
    QT_EXPECT_EQ(extra->first_index, kBodyNotInFirst);
    QT_EXPECT_EQ(extra->second_index, kBodyNotInSecond);
    QT_EXPECT_EQ(r->first_count + r->second_count, 255u);
  }
}

// Lists are kept dense, not ordered. Removing a from [a, b, c] moves c into slot 0 and gives [c,
// b]. The moved member's stored index must change with it, or its own later removal would look in
// the wrong slot.
QT_TEST(BodyRegister, RemovalSwapsTheLastMemberIn) {
  ChunkBodyRegister* r = NewRegister();
  ObjectRigidBody* a = NewBody();
  ObjectRigidBody* b = NewBody();
  ObjectRigidBody* c = NewBody();
  ObjectRigidBody* members[] = {a, b, c};
  for (ObjectRigidBody* m : members) QT_ASSERT_EQ(BodyRegisterAddFirst(r, m), 1);
  QT_EXPECT_EQ(BodyRegisterRemoveFirst(r, a), 1);
  QT_EXPECT_EQ(r->first_count, 2u);
  QT_EXPECT_EQ(r->first[0], c);
  QT_EXPECT_EQ(c->first_index, 0u);
  QT_EXPECT_EQ(b->first_index, 1u);
  QT_EXPECT_EQ(a->first_index, kBodyNotInFirst);
  QT_EXPECT_EQ(a->flags_f, 0x5u);  // its contact-list bit (bit 44 of the 64-bit word) went
  QT_EXPECT_EQ(a->register_, nullptr);
  QT_EXPECT_EQ(BodyRegisterRemoveFirst(r, a), 0);  // not listed any more
  // The only member of the second list.
  QT_ASSERT_EQ(BodyRegisterAddSecond(r, b), 1);
  QT_EXPECT_EQ(BodyRegisterRemoveSecond(r, b), 1);
  QT_EXPECT_EQ(r->second_count, 0u);
  QT_EXPECT_EQ(b->second_index, kBodyNotInSecond);
  QT_EXPECT_EQ(b->register_, r);  // still in the first list
}

// One owner pointer serves both lists, so the first removal must leave it while the other list
// still holds the body. Both orders are run because each removal has to look at the other list's
// membership.
QT_TEST(BodyRegister, AMemberKeepsItsOwnerUntilItHasLeftBothLists) {
  struct Case {
    const char* label;
    bool first_out_first;
  } cases[] = {{"first list first", true}, {"second list first", false}};
  for (const Case& c : cases) {
    ChunkBodyRegister* r = NewRegister();
    ObjectRigidBody* m = NewBody();
    BodyRegisterAddFirst(r, m);
    BodyRegisterAddSecond(r, m);
    QT_EXPECT_EQ(c.first_out_first ? BodyRegisterRemoveFirst(r, m) : BodyRegisterRemoveSecond(r, m), 1);
    QT_EXPECT_EQ(m->register_, r);
    QT_EXPECT_EQ(c.first_out_first ? BodyRegisterRemoveSecond(r, m) : BodyRegisterRemoveFirst(r, m), 1);
    QT_EXPECT_EQ(m->register_, nullptr);
  }
}

QT_TEST(BodyRegister, AnotherRegistersMemberIsNotRemoved) {
  ChunkBodyRegister* mine = NewRegister();
  ChunkBodyRegister* other = NewRegister();
  ObjectRigidBody* stranger = NewBody();
  ObjectRigidBody* own = NewBody();
  BodyRegisterAddFirst(other, stranger);  // index 0 in the other register
  BodyRegisterAddFirst(mine, own);        // index 0 here too
  // Both bodies have index 0, each in its own register. A removal that trusted the index alone
  // would take own out of slot 0 here, so a refusal must leave this register and the stranger's
  // index as they were.
  QT_EXPECT_EQ(BodyRegisterRemoveFirst(mine, stranger), 0);
  QT_EXPECT_EQ(mine->first_count, 1u);
  QT_EXPECT_EQ(mine->first[0], own);
  QT_EXPECT_EQ(stranger->first_index, 0u);
}

// Both ways reset the indexes of all three bodies and take the contact-list bit from those in the
// first list. Three bodies are needed because the result depends on which lists a body was in.
QT_TEST(BodyRegister, ClearAndDestroyDifferOnlyInTheOwners) {
  struct Case {
    const char* label;
    bool destroy;
  } cases[] = {{"clear", false}, {"destroy", true}};
  for (const Case& c : cases) {
    ChunkBodyRegister* r = NewRegister();
    ObjectRigidBody* first_only = NewBody();
    ObjectRigidBody* second_only = NewBody();
    ObjectRigidBody* both = NewBody();
    BodyRegisterAddFirst(r, first_only);
    BodyRegisterAddSecond(r, second_only);
    BodyRegisterAddFirst(r, both);
    BodyRegisterAddSecond(r, both);
    if (c.destroy) {
      DestroyChunkRigidBodies(r, 2);
    } else {
      BodyRegisterClear(r);
      QT_EXPECT_EQ(r->first_count + r->second_count, 0u);
    }
    ObjectRigidBody* members[] = {first_only, second_only, both};
    for (ObjectRigidBody* m : members) {
      QT_EXPECT_EQ(m->first_index, kBodyNotInFirst);
      QT_EXPECT_EQ(m->second_index, kBodyNotInSecond);
    }
    QT_EXPECT_EQ(first_only->flags_f, 0x5u);
    QT_EXPECT_EQ(both->flags_f, 0x5u);
    QT_EXPECT_EQ(second_only->flags_f, kBodyInContactList | 0x5u);  // never in the contact list
    // The clear drops the owner of members of the second list; a member only in the first list
    // keeps it either way, and the destructor touches no owner.
    QT_EXPECT_EQ(first_only->register_, r);
    QT_EXPECT_EQ(second_only->register_, c.destroy ? r : nullptr);
    QT_EXPECT_EQ(both->register_, c.destroy ? r : nullptr);
  }
}

QT_TEST(ContextRefs, SlotsKeepTheCountsRight) {
  InstanceContext* a = qt::NewContext(nullptr);
  InstanceContext* b = qt::NewContext(nullptr);
  // The slot holds the address of the context's reference record, not of the context, and counts
  // as one reference. When the last count goes, the record goes too and the context's pointer to
  // it becomes null.
  SetInstanceContextSlot(7, a);
  QT_ASSERT_NE(a->reference, nullptr);
  QT_EXPECT_EQ(a->reference->count_flags & kReferenceCountMask, 1u);
  QT_EXPECT_EQ(qr::guest::InstanceContextRefs()[7], GuestAddress(a->reference));
  SetInstanceContextSlot(7, a);  // already there: no count moves
  QT_EXPECT_EQ(a->reference->count_flags & kReferenceCountMask, 1u);
  SetInstanceContextSlot(7, b);  // replaced: a's record goes, b counted once
  QT_EXPECT_EQ(a->reference, nullptr);
  QT_EXPECT_EQ(b->reference->count_flags & kReferenceCountMask, 1u);
  QT_EXPECT_EQ(InstanceContextInSlot(7), b);
  SetInstanceContextSlot(7, nullptr);
  QT_EXPECT_EQ(qr::guest::InstanceContextRefs()[7], 0u);
  QT_EXPECT_EQ(b->reference, nullptr);
  // Counted after b's record is gone, so a difference could come only from clearing the empty
  // slot.
  const u32 items = qt::HeapItemsInUse();
  SetInstanceContextSlot(200, nullptr);  // an empty slot cleared: nothing happens
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(InstanceContextInSlot(200), nullptr);
}

QT_TEST(ContextRefs, ModuleStartClearsTheTableAndMakesThePlace) {
  // These are plain numbers, not addresses of counted records, so the clear is expected to leave
  // zeros.
  qr::guest::InstanceContextRefs()[255] = 0x1234;
  qr::guest::PlayerContextRef() = 0x55;
  ClearScriptStatics();
  QT_EXPECT_EQ(qr::guest::InstanceContextRefs()[255], 0u);
  QT_EXPECT_EQ(qr::guest::PlayerContextRef(), 0u);
  struct Case {
    s32 initialise, priority;
    // The place is made only when both arguments match: initialise 1 and priority 0xFFFF. The
    // other two rows each change one of them.
    bool made;
  } cases[] = {{1, 0xFFFF, true}, {0, 0xFFFF, false}, {1, 0xFFFE, false}};
  for (const Case& c : cases) {
    // The first row leaves 1.0 in the place, so the zeros expected by the later rows depend on
    // getting a cleared place here each time.
    ObjectPlace* place = qt::RecordAt<ObjectPlace>(qr::guest::kBehaviourPlace);
    // A 9 that is still there afterwards shows that the refused call wrote nothing to this static.
    qr::guest::BehaviourStatic() = 9;
    InitBehaviourStatics(c.initialise, c.priority);
    QT_EXPECT_EQ(place->rotation.w, c.made ? 1.0f : 0.0f);
    QT_EXPECT_EQ(place->matrix.m[15], c.made ? 1.0f : 0.0f);
    QT_EXPECT_EQ(qr::guest::BehaviourStatic(), c.made ? 0u : 9u);
  }
}

// The index is signed and may stand one step outside the array on either side. Both -1 and the
// count read as the end, so a loop can run forwards or backwards with the same test.
QT_TEST(ArrayIterator, TheEndsFromEitherDirection) {
  u32 elements[3] = {10, 20, 30};
  PointerArray array = {GuestAddress(elements), 3};
  PointerArray empty = {GuestAddress(elements), 0};
  ArrayIterator it = {0, GuestAddress(&array), 5};
  ArrayIteratorFirst(&it);
  QT_EXPECT_EQ(ArrayIteratorAtEnd(&it), 0u);
  ArrayIteratorPrevious(&it);
  QT_EXPECT_EQ(it.index, -1);
  QT_EXPECT_EQ(ArrayIteratorAtEnd(&it), 1u);
  // Last goes to count - 1, here index 2 with the value 30; one more step gives 3, the count,
  // which is the end.
  ArrayIteratorLast(&it);
  QT_EXPECT_EQ(*ArrayIteratorCurrent(&it), 30u);
  ArrayIteratorNext(&it);
  QT_EXPECT_EQ(ArrayIteratorAtEnd(&it), 1u);
  ArrayIterator other = {0, GuestAddress(&empty), 0};
  QT_EXPECT_EQ(ArrayIteratorAtEnd(&other), 1u);  // empty: at its end at once
  // With a count of 0, Last gives -1, so a backward loop over an empty array also stops before
  // reading anything.
  ArrayIteratorLast(&other);
  QT_EXPECT_EQ(other.index, -1);
  QT_EXPECT_EQ(ArrayIteratorAtEnd(&other), 1u);
  // Assignment takes the other iterator's array as well as its position, so 3 is now judged
  // against three elements, not against the empty array.
  ArrayIteratorAssign(&other, &it);
  QT_EXPECT_EQ(other.array, GuestAddress(&array));
  QT_EXPECT_EQ(other.index, 3);
  DestroyArrayIterator(&other, 2);
  QT_EXPECT_EQ(other.methods, qr::guest::kScriptArrayIteratorMethods);
}

QT_TEST(NodeTargets, AppendStopsAtTheNodesRoom) {
  BaseTriggerNode* node = static_cast<BaseTriggerNode*>(MemoryAllocate(416));
  // The fill makes a write past the target list visible.
  memset(node, 0xEE, 416);
  // The word packs the kind in its low byte and the target count above it, so an append must raise
  // the count without disturbing the kind.
  node->word = 0x00000003u;  // kind 3, no targets
  for (u32 i = 0; i < kTriggerNodeTargetRoom; ++i) QT_ASSERT_EQ(AppendNodeTarget(node, 100 + i), 1);
  QT_EXPECT_EQ(TriggerTargetCount(node->word), 35u);
  QT_EXPECT_EQ(AppendNodeTarget(node, 999), 0);
  QT_EXPECT_EQ(TriggerTargetCount(node->word), 35u);
  QT_EXPECT_EQ(node->word & 0xFFu, 3u);
  QT_EXPECT_EQ(GuestAddress(node->targets[34]), 134u);
  // Targets start at byte 228 and 35 of them take 4 bytes each, so 228 + 140 = 368 is the first
  // byte after the list. The refused append must not have touched it.
  QT_EXPECT_EQ(*GuestPointer<u32>(GuestAddress(node) + 368), 0xEEEEEEEEu);  // the TriggerNode part
  // A camera node gives its own room.
  node->word = 0x00002300u;
  // The word now says kind 0 with 35 targets (0x23). Room 39 lets the next id into index 35, the
  // same byte 368 that was out of bounds above. The count is then 36, so the following call with
  // room 36 is refused.
  QT_EXPECT_EQ(AppendNodeTarget(node, 7, 39), 1);
  QT_EXPECT_EQ(*GuestPointer<u32>(GuestAddress(node) + 228 + 4 * 35), 7u);
  QT_EXPECT_EQ(AppendNodeTarget(node, 8, 36), 0);
}

QT_TEST(ReferenceSets, AssignmentCopiesUpToTheSourcesCount) {
  InstanceContext* a = qt::NewContext(nullptr);
  InstanceContext* b = qt::NewContext(nullptr);
  ReferenceSet* target = InitReferenceSet(qt::NewRecord<ReferenceSet>());
  ReferenceSet* source = InitReferenceSet(qt::NewRecord<ReferenceSet>());
  // Every filled slot owns one count, so a has five here and a sixth from the source.
  for (u32 i = 0; i < 5; ++i) target->holders[i] = AddReference(a);
  target->count = 5;
  source->holders[0] = AddReference(a);
  source->holders[1] = AddReference(b);
  source->count = 2;
  // Slot 0 already matches. Slot 1 swaps a for b, taking a from 6 to 5 and b from 1 to 2. Slots 2
  // to 4 lie past the source's count and keep their references, still counted.
  AssignReferenceSet(target, source);
  QT_EXPECT_EQ(target->count, 2u);
  QT_EXPECT_EQ(target->holders[0], a->reference);  // equal slot: untouched
  QT_EXPECT_EQ(target->holders[1], b->reference);
  QT_EXPECT_EQ(a->reference->count_flags & kReferenceCountMask, 5u);  // 4 in target, 1 in source
  QT_EXPECT_EQ(b->reference->count_flags & kReferenceCountMask, 2u);
  QT_EXPECT_EQ(target->holders[4], a->reference);  // past the count: left as it was
  ReferenceSet* none = InitReferenceSet(qt::NewRecord<ReferenceSet>());
  // An empty source changes only the count; the old holders stay in their slots and still own
  // their references.
  AssignReferenceSet(target, none);
  QT_EXPECT_EQ(target->count, 0u);
  QT_EXPECT_EQ(target->holders[1], b->reference);
  // The count is 0 by now, yet b falls from 2 to 1, so the destructor releases by slot and not by
  // count. The one left is the source's.
  DestroyReferenceSet(target, 3);
  QT_EXPECT_EQ(b->reference->count_flags & kReferenceCountMask, 1u);
}

QT_TEST(TriggerRecords, DestructorFreesTheTargetIds) {
  LayoutTrigger* t = qt::NewRecord<LayoutTrigger>();
  t->targets.ids = GuestAddress(MemoryAllocate2(20));
  t->table = 0x1234;
  // Taken after the ids are allocated, so the drop of exactly one below is that block. The record
  // itself stays readable, and the checks after the destructor depend on that.
  const u32 items = qt::HeapItemsInUse();
  DestroyTriggerRecord(t, 2);
  QT_EXPECT_EQ(t->table, qr::guest::kTriggerRecordMethods);
  QT_EXPECT_EQ(t->targets.ids, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);
  QT_EXPECT_EQ(GetTriggerClassId(t), 0x1813u);
}
