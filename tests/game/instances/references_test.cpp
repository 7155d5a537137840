// Counted references: context records (not owning), owning event-caller records, reference sets,
// the growable reference array and the moved-contexts entry.
#include "game/core/heap.h"
#include "game/instances/context_lists.h"
#include "game/instances/reference.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

QT_TEST(References, TwoHoldersOfAContext) {
  InstanceContext* c = qt::NewContext(nullptr);
  ReferenceRecord* first = AddReference(c);
  ReferenceRecord* second = AddReference(c);
  QT_ASSERT_EQ(first, second);
  QT_EXPECT_EQ(first->count_flags, 2u);
  QT_EXPECT_EQ(first->target, static_cast<void*>(c));
  const u32 items = qt::HeapItemsInUse();
  RemoveReference(&first);
  QT_EXPECT_EQ(first, second);  // still names the record, whose count is 1
  QT_EXPECT_EQ(second->count_flags & kReferenceCountMask, 1u);
  RemoveReference(&second);
  QT_EXPECT_EQ(second, nullptr);
  QT_EXPECT_EQ(c->reference, nullptr);   // the context lives on without a record
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);  // the record went back
  ReferenceRecord* none = nullptr;
  RemoveReference(&none);  // a null holder does nothing
  ReferenceRecord* fresh = AddReference(c);
  QT_EXPECT_NE(fresh, nullptr);
  QT_EXPECT_EQ(fresh->count_flags, 1u);
}

QT_TEST(References, AnOwningEventCallerDiesWithItsLastHolder) {
  ReferenceRecord* holder = qt::NewTestEvent(0, 7);
  ReferenceRecord* second = holder;
  CountReference(second);
  qt::ClearNodeLog();
  ReleaseEventCaller(&second);
  QT_EXPECT_EQ(qt::NodeLogCount(), 0u);
  const u32 items = qt::HeapItemsInUse();
  ReleaseEventCaller(&holder);
  u32 tags[1];
  QT_ASSERT_EQ(qt::NodeLogTags(qt::NodeEvent::kEventDestroyed, tags, 1), 1u);
  QT_EXPECT_EQ(tags[0], 7u);
  QT_EXPECT_EQ(holder, nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 2);  // the caller and its record
}

QT_TEST(References, AContextDestroyedUnderAHolder) {
  InstanceContext* c = qt::NewContext(nullptr);
  ReferenceRecord* holder = AddReference(c);
  DestroyInstanceContext(c, 3);
  QT_EXPECT_EQ(holder->target, nullptr);
  QT_EXPECT_EQ(HolderTarget(&holder), nullptr);
  const u32 items = qt::HeapItemsInUse();
  RemoveReference(&holder);
  QT_EXPECT_EQ(holder, nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);
}

QT_TEST(References, ReleaseAllReleasesEveryHolderWhateverTheCount) {
  InstanceContext* c = qt::NewContext(nullptr);
  ReferenceSet set = {};
  set.holders[0] = AddReference(c);
  set.holders[31] = AddReference(c);
  set.count = 1;
  ReleaseAll(&set);  // from the last: holder 0 drops the last count
  QT_EXPECT_EQ(set.holders[0], nullptr);
  QT_EXPECT_EQ(c->reference, nullptr);
}

QT_TEST(ReferenceArray, TheEleventhPushGrowsToTwentyAndKeepsTheFirstTen) {
  ReferenceArray array;
  InitReferenceArray(&array, 10, 10);
  InstanceContext* contexts[11];
  for (u32 i = 0; i < 11; ++i) {
    contexts[i] = qt::NewContext(nullptr);
    ReferenceRecord* holder = AddReference(contexts[i]);
    QT_EXPECT_EQ(PushReference(&array, &holder), i);
    QT_EXPECT_EQ(holder, contexts[i]->reference);  // the argument released: count back to the array's
  }
  QT_EXPECT_EQ(array.capacity, 20u);
  QT_EXPECT_EQ(*GuestPointer<u32>(GuestAddress(array.elements) - 16), 20u);
  for (u32 i = 0; i < 11; ++i) {
    QT_EXPECT_EQ(HolderTarget(&array.elements[i]), static_cast<void*>(contexts[i]));
    QT_EXPECT_EQ(contexts[i]->reference->count_flags, 1u);  // only the array holds it
  }
  // Emptying keeps the holders; the next push reuses holder 0.
  array.count = 0;
  QT_EXPECT_EQ(contexts[0]->reference->count_flags, 1u);
  ReferenceRecord* holder = AddReference(contexts[5]);
  QT_EXPECT_EQ(PushReference(&array, &holder), 0u);
  QT_EXPECT_EQ(contexts[0]->reference, nullptr);  // its last holder was overwritten
  QT_EXPECT_EQ(contexts[5]->reference->count_flags, 2u);
}

QT_TEST(ReferenceArray, AGrowStepOfZeroStillMakesRoom) {
  ReferenceArray array;
  InitReferenceArray(&array, 1, 0);
  for (u32 i = 0; i < 3; ++i) {
    ReferenceRecord* holder = AddReference(qt::NewContext(nullptr));
    QT_EXPECT_EQ(PushReference(&array, &holder), i);
  }
  QT_EXPECT_EQ(array.capacity, 3u);
}

QT_TEST(References, CreateContextRefAddsOneEntry) {
  InstanceContext* c = qt::NewContext(nullptr);
  const u32 before = MovedContexts().count;
  CreateContextRef(c);
  CreateContextRef(c);
  QT_EXPECT_EQ(MovedContexts().count, before + 1);
  QT_EXPECT_EQ(c->flags & kContextOnMovedList, kContextOnMovedList);
  QT_EXPECT_EQ(c->reference->count_flags, 1u);
  QT_EXPECT_EQ(qt::RetailPortIndex(0x001977D8u), qt::PortIndex(&CreateContextRef));
}
