// The instance section's item and its nine sub-items: the order table (not the identity), the
// readers handed out by read size and sub-section number, the queueing of sub-sections, the count
// before loading (slot 7) with lists made and kept, record lists growing, the release of each
// kind's records and the destructors' class tables.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/layout_instance.h"
#include "game/instances/layout_trigger.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/objects/instance_section.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

namespace {

// Data and item share one heap block, and the item is initialised with the address of its
// neighbour, so a Section must not be copied or moved once it is set up.
struct Section {
  InstanceSectionData data;
  InstanceSectionItem item;
};

// Sets up the data before the item, because an item reads the lists already in its data when it is
// made. The null chunk entry means these sections have no shared lists to work with.
Section* NewSection(u32 direct_ids = 0) {
  auto* s = static_cast<Section*>(MemoryAllocate(sizeof(Section)));
  InitInstanceSectionData(&s->data, 1, direct_ids, 0, nullptr);
  InitInstanceSectionItem(&s->item, &s->data);
  return s;
}

// Calls the reader slot the way a loader would. `size` goes both ways: its value is copied into
// the entry before the call, and the callee may then lower it to the bytes it wants, as with 400
// becoming 12. A reader that comes back belongs to the caller, who ends it with DestroySource.
SectionReaderInterface* Ask(ItemInterface* owner, u32 word, u32* size, u32 offset = 0x200) {
  ItemRecord entry{offset, *size, word};
  return CallClassTable(owner, owner_slot::kGetItemReader, 0u, &entry, size);
}

// The owner of the newest reader queued on storage 0.
ItemInterface* NewestQueuedOwner(ReaderStorage* storage) {
  // The ring wraps, so the newest slot is head + count - 1 modulo capacity: head 6, count 3 and
  // capacity 8 give slot 0. With count 0 the subtraction has no newest entry to find, so callers
  // first check that the count rose.
  const u32 at = (storage->head + storage->count - 1) % storage->capacity;
  auto* reader = GuestPointer<ItemReaderInterface>(GuestPointer<u32>(storage->ring)[at]);
  return reinterpret_cast<PackageSecReader*>(reader->source)->owner;
}

// Indexed by kind, not by sub-section number; the order test maps a number to its kind before
// looking here. The row order has to match the item's `subs`.
const u32 kSubItemTables[kInstanceSectionKinds] = {
    qr::guest::kInstanceTemplateItemMethods,       qr::guest::kObjectInstanceItemMethods,
    qr::guest::kAiPositionSectionItemReaderMethods, qr::guest::kAiPathSectionItemReaderMethods,
    qr::guest::kPositionSectionItemReaderMethods,  qr::guest::kPathItemMethods,
    qr::guest::kTriggerItemMethods,                qr::guest::kCameraSectionItemMethods,
    qr::guest::kCollisionSurfaceItemMethods,
};
// Runs parallel to kSubItemTables: row k is the reader that sub-item k hands out.
const u32 kReaderTables[kInstanceSectionKinds] = {
    qr::guest::kInstanceTemplateSectionReaderMethods, qr::guest::kObjectInstanceSectionReaderMethods,
    qr::guest::kAiPositionSectionReaderMethods,       qr::guest::kAiPathSectionReaderMethods,
    qr::guest::kPositionSectionReaderMethods,         qr::guest::kPathSectionReaderMethods,
    qr::guest::kTriggerSectionReaderMethods,          qr::guest::kCameraSectionReaderMethods,
    qr::guest::kCollisionSurfaceSectionReaderMethods,
};

}  // namespace

// The number does not decide whether a reader comes back, the size does. The number decides
// whether the size is cut to the 12 header bytes, which happens for 0 and 8 but not for 9.
QT_TEST(InstanceSectionItems, TheItemHandsOutAReaderPerEntry) {
  Section* s = NewSection();
  const struct {
    const char* label;
    u32 number;
    u32 size;
    bool reader;
    u32 size_after;
  } cases[] = {
      {"templates: only the header is read", 0, 400, true, 12},
      {"cameras", 8, 400, true, 12},
      {"a number above 8 keeps its size", 9, 400, true, 400},
      {"size 0 is skipped", 6, 0, false, 0},
      {"size 0 above 8", 12, 0, false, 0},
  };
  for (const auto& c : cases) {
    // A fresh copy per case, since Ask writes the granted size back into it.
    u32 size = c.size;
    SectionReaderInterface* r = Ask(&s->item.base, c.number, &size);
    QT_EXPECT_EQ(r != nullptr, c.reader);
    QT_EXPECT_EQ(size, c.size_after);
    // A refused entry has no reader fields to check and nothing to destroy.
    if (r == nullptr) continue;
    auto* reader = reinterpret_cast<InstanceSectionReader*>(r);
    QT_EXPECT_EQ(reader->base.table, qr::guest::kInstanceSectionReaderMethods);
    QT_EXPECT_EQ(reader->item, &s->item);
    QT_EXPECT_EQ(reader->number, c.number);
    QT_EXPECT_EQ(reader->position, 0x200u);
    DestroySource(r, 3);
  }
  QT_EXPECT_EQ(CallClassTable(&s->item.base, owner_slot::kItemAmount), 9u);
  QT_EXPECT_EQ(CallClassTable(&s->item.base, owner_slot::kAcceptsSectionKind, 1u), 1);
  QT_EXPECT_EQ(CallClassTable(&s->item.base, owner_slot::kAcceptsSectionKind, 2u), 0);
}

QT_TEST(InstanceSectionItems, EachNumberIsQueuedForTheSubItemOfItsKind) {
  InitStreamSystem(9);
  ReaderStorage* storage = InitReadersStorage(0);
  InitReadersStorage(1);
  Section* s = NewSection();
  // Number n -> kind: templates, route points, route links, positions, paths, surfaces, instances,
  // triggers, cameras.
  const u32 kinds[] = {0, 2, 3, 4, 5, 8, 1, 6, 7};
  for (u32 number = 0; number < 9; ++number) {
    // Taken again on each pass, so the test sees that one header queues exactly one reader and not
    // just that the queue grew overall.
    const u32 queued = storage->count;
    u32 size = 100;
    SectionReaderInterface* r = Ask(&s->item.base, number, &size);
    // Reports the 12 header bytes as loaded; this step queues the sub-section, not the request for
    // the reader.
    SourceDataLoaded(r, 0, 12, nullptr);
    DestroySource(r, 3);
    // Has to hold before NewestQueuedOwner is called, or the owner found would belong to the
    // previous number.
    QT_ASSERT_EQ(storage->count, queued + 1);
    ItemInterface* owner = NewestQueuedOwner(storage);
    QT_EXPECT_EQ(owner, &s->item.subs[kinds[number]].base);
    QT_EXPECT_EQ(owner->table, kSubItemTables[kinds[number]]);
  }
  // Surfaces (5) to the surface item, instances (6) to the object instance item.
  QT_EXPECT_EQ(kInstanceSectionOrder[5], static_cast<u8>(kSectionSurfaces));
  QT_EXPECT_EQ(kInstanceSectionOrder[6], static_cast<u8>(kSectionInstances));
  // Number 9 gets a reader but has no sub-item, so its loaded data must leave the queue as it is.
  // The direct call with 200 checks the same bound without going through a reader.
  const u32 queued = storage->count;
  u32 size = 100;
  SectionReaderInterface* r = Ask(&s->item.base, 9, &size);
  SourceDataLoaded(r, 0, 100, nullptr);
  DestroySource(r, 3);
  LoadInstanceSectionSubSection(&s->item, 200, 0x40);
  QT_EXPECT_EQ(storage->count, queued);
}

// Follows each sub-item through its life: the count is set, a reader is made with the data, the
// list slot and that count, and the release empties the slot again.
QT_TEST(InstanceSectionItems, SubItemsMakeReadersWithTheirThreeWords) {
  Section* s = NewSection();
  for (u32 k = 0; k < kInstanceSectionKinds; ++k) {
    InstanceSubItem* sub = &s->item.subs[k];
    QT_EXPECT_EQ(sub->base.table, kSubItemTables[k]);
    QT_EXPECT_EQ(sub->list, &s->data.lists[k]);
    // Must come before the reader is asked for, because the reader takes its count of 3 from the
    // sub-item.
    CallClassTable(&sub->base, owner_slot::kSetItemCount, 3u);
    u32 size = 0;
    QT_EXPECT_TRUE(Ask(&sub->base, 0, &size) == nullptr);
    size = 40;
    auto* r = reinterpret_cast<InstanceRecordReader*>(Ask(&sub->base, 0, &size));
    QT_ASSERT_TRUE(r != nullptr);
    // Unlike the section's item, a sub-item leaves the size alone, so the whole record is read.
    QT_EXPECT_EQ(size, 40u);
    QT_EXPECT_EQ(r->base.table, kReaderTables[k]);
    QT_EXPECT_EQ(r->data, &s->data);
    QT_EXPECT_EQ(r->list, &s->data.lists[k]);
    QT_EXPECT_EQ(r->count, 3u);
    QT_EXPECT_EQ(CallClassTable(&sub->base, owner_slot::kItemAmount), 3u);
    DestroySource(&r->base, 3);
    CallClassTable(&sub->base, owner_slot::kRelease);
    QT_EXPECT_TRUE(s->data.lists[k] == nullptr);
  }
  // The destructor puts ItemInterface's table into the item and every sub-item.
  CallClassTable(&s->item.base, owner_slot::kDestroy, 2u);
  // The destructor was called with 2, which leaves the memory in place, so the tables can still be
  // read here.
  QT_EXPECT_EQ(s->item.base.table, qr::guest::kItemInterfaceMethods);
  for (const InstanceSubItem& sub : s->item.subs) QT_EXPECT_EQ(sub.base.table, qr::guest::kItemInterfaceMethods);
}

// Setting a count creates a list only if the count is above 0 and the slot is empty; later counts
// change the sub-item but not the list.
QT_TEST(InstanceSectionItems, TheCountBeforeLoadingMakesAListOnlyWhereNoneIs) {
  Section* s = NewSection();
  InstanceSubItem* positions = &s->item.subs[kSectionPositions];
  CallClassTable(&positions->base, owner_slot::kSetItemCount, 0u);
  QT_EXPECT_EQ(positions->count, 0u);
  QT_EXPECT_TRUE(s->data.lists[kSectionPositions] == nullptr);
  // The first record of the kind then makes a list of 10.
  QT_ASSERT_TRUE(AppendSectionRecord(&s->data.lists[kSectionPositions], 0x1234));
  QT_EXPECT_EQ(s->data.lists[kSectionPositions]->capacity, 10u);
  QT_EXPECT_EQ(s->data.lists[kSectionPositions]->step, 10u);

  InstanceSubItem* paths = &s->item.subs[kSectionPaths];
  CallClassTable(&paths->base, owner_slot::kSetItemCount, 4u);
  // Keeps the address so that the second count can be shown to leave this same list in place.
  GrowableList* made = s->data.lists[kSectionPaths];
  QT_ASSERT_TRUE(made != nullptr);
  QT_EXPECT_EQ(made->count, 0u);
  QT_EXPECT_EQ(made->capacity, 4u);
  QT_EXPECT_EQ(made->step, 4u);
  AppendSectionRecord(&s->data.lists[kSectionPaths], 0x55);
  // A second sub-section of the kind: the list and its record stay.
  CallClassTable(&paths->base, owner_slot::kSetItemCount, 7u);
  QT_EXPECT_EQ(s->data.lists[kSectionPaths], made);
  QT_EXPECT_EQ(made->count, 1u);
  QT_EXPECT_EQ(GuestPointer<u32>(made->array)[0], 0x55u);
  // The sub-item now says 7 while the list still holds one record; the two counts are separate.
  QT_EXPECT_EQ(paths->count, 7u);
  // A new item over the data takes the counts of the lists already there.
  InstanceSectionItem* again = InitInstanceSectionItem(
      static_cast<InstanceSectionItem*>(MemoryAllocate(sizeof(InstanceSectionItem))), &s->data);
  // The new item reports 1, the records in the list, and not the 7 that was set on the older item.
  QT_EXPECT_EQ(again->subs[kSectionPaths].count, 1u);
  QT_EXPECT_EQ(again->subs[kSectionTriggers].count, 0u);
}

QT_TEST(InstanceSectionItems, TheEleventhRecordGrowsTheListToTwenty) {
  GrowableList* list = nullptr;
  for (u32 i = 0; i < 10; ++i) QT_ASSERT_TRUE(AppendSectionRecord(&list, 100 + i));
  // Remembers the full storage's address; growing moves the entries to a new block, so an address
  // into the array does not survive an append.
  const u32 before = list->array;
  QT_EXPECT_EQ(list->capacity, 10u);
  QT_ASSERT_TRUE(AppendSectionRecord(&list, 110));
  QT_EXPECT_EQ(list->capacity, 20u);
  QT_EXPECT_EQ(list->count, 11u);
  QT_EXPECT_NE(list->array, before);
  for (u32 i = 0; i < 11; ++i) QT_EXPECT_EQ(GuestPointer<u32>(list->array)[i], 100 + i);
}

QT_TEST(InstanceSectionItems, ReleaseFreesTheSectionsOwnRecordsOnly) {
  Section* s = NewSection();
  // InitTrigger also allocates storage for target ids, so the trigger accounts for two heap items
  // and the instance for one.
  auto* record = InitGameInstance_(static_cast<LayoutInstance*>(MemoryAllocate(sizeof(LayoutInstance))));
  auto* trigger = InitTrigger(static_cast<LayoutTrigger*>(MemoryAllocate(sizeof(LayoutTrigger))));
  trigger->table = qr::guest::kGameTriggerMethods;
  auto* position = static_cast<Vector4*>(MemoryAllocate(sizeof(Vector4)));
  *position = Vector4{1, 2, 3, 4};
  AppendSectionRecord(&s->data.lists[kSectionInstances], GuestAddress(record));
  AppendSectionRecord(&s->data.lists[kSectionInstances], 0);  // empty entries are passed over
  AppendSectionRecord(&s->data.lists[kSectionTriggers], GuestAddress(trigger));
  AppendSectionRecord(&s->data.lists[kSectionPositions], GuestAddress(position));
  // Counted once everything exists. The release should give back 9 items: 1 for the instance, 2
  // for the trigger and its ids, and 2 for each of the three lists, the list itself and its array.
  const u32 in_use = qt::HeapItemsInUse();
  ReleaseInstanceSectionRecords(&s->data);
  for (GrowableList* list : s->data.lists) QT_EXPECT_TRUE(list == nullptr);
  // The instance, the trigger with its target ids, and three lists with their storage went back;
  // the position belongs to the chunk entry's list and stays.
  QT_EXPECT_EQ(in_use - qt::HeapItemsInUse(), 9u);
  // 0x40400000 is 3.0, the z stored above, so the position's contents survive the release of the
  // list that named it.
  QT_EXPECT_BITS(position->z, 0x40400000u);
}
