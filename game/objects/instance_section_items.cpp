// The instance section's item, its nine sub-items and the class tables of its ten section readers
// (instance_section.h).
#include "game/core/class_table.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/reader_storage.h"
#include "game/objects/instance_section.h"

// Loads an instance section in two levels: the section item makes a reader per table entry, that
// reader queues the sub-section it names, and the matching sub-item makes a reader per record.
// They share one InstanceSectionData; sub-items and record readers hold the address of a list slot
// inside it, so a list made through one is seen by the others, and the data must outlive them.
// Calls arrive through the class tables at the end, whose addresses are stored in each object when
// it is made. A sub-item's count must be set before its readers are made, because they copy it.
const u8 kInstanceSectionOrder[kInstanceSectionKinds] = {
    kSectionTemplates, kSectionRoutePoints, kSectionRouteLinks, kSectionPositions,   kSectionPaths,
    kSectionSurfaces,  kSectionInstances,   kSectionTriggers,   kSectionCameras,
};

namespace {

constexpr u32 kSubSectionVersion = 1;
// Capacity and step of a list made by its first append, when no sub-section count has made one.
constexpr u32 kListRoom = 10;

// Addresses of two class tables. The rows below must stay in InstanceSectionKind order, because
// both the sub-item setup and GetSubItemReader index them by kind; a shifted row would hand
// records to another kind's loader.
struct KindTables {
  u32 item;
  u32 reader;
};
// By kind: the sub-item's class table and its reader's.
constexpr KindTables kKindTables[kInstanceSectionKinds] = {
    {qr::guest::kInstanceTemplateItemMethods, qr::guest::kInstanceTemplateSectionReaderMethods},
    {qr::guest::kObjectInstanceItemMethods, qr::guest::kObjectInstanceSectionReaderMethods},
    {qr::guest::kAiPositionSectionItemReaderMethods, qr::guest::kAiPositionSectionReaderMethods},
    {qr::guest::kAiPathSectionItemReaderMethods, qr::guest::kAiPathSectionReaderMethods},
    {qr::guest::kPositionSectionItemReaderMethods, qr::guest::kPositionSectionReaderMethods},
    {qr::guest::kPathItemMethods, qr::guest::kPathSectionReaderMethods},
    {qr::guest::kTriggerItemMethods, qr::guest::kTriggerSectionReaderMethods},
    {qr::guest::kCameraSectionItemMethods, qr::guest::kCameraSectionReaderMethods},
    {qr::guest::kCollisionSurfaceItemMethods, qr::guest::kCollisionSurfaceSectionReaderMethods},
};

// The kind of a sub-item, from the list slot it names (kInstanceSectionKinds when it names none).
u32 KindOf(const InstanceSubItem* sub) {
  // All nine sub-items share the same methods and store no kind, so it is worked out from the slot
  // address. Slots are 4 bytes apart: a slot 24 bytes past lists[0] gives 24 / 4 = 6,
  // kSectionTriggers.
  const u32 slot = GuestAddress(sub->list);
  const u32 first = GuestAddress(&sub->data->lists[0]);
  // The lower bound is tested before the subtraction counts, since an unsigned difference would
  // wrap to a large value for a slot below the array.
  if (slot < first || (slot - first) % 4 != 0) return kInstanceSectionKinds;
  const u32 k = (slot - first) / 4;
  return k < kInstanceSectionKinds ? k : kInstanceSectionKinds;
}

}  // namespace

// ---- section data ----

InstanceSectionData* InitInstanceSectionData(InstanceSectionData* data, u32 default_set,
                                             u32 direct_ids, u32 resources, ChunkEntry* entry) {
  // Clears the list slots to null, which the append and count steps read as "no list yet", and
  // starts the instance counter at 0.
  memset(data, 0, sizeof(InstanceSectionData));
  // Each argument is masked to one bit so that nothing spills into the counter in bits 2 to 15.
  // With both set to 1 the flags are 3.
  data->flags = (default_set & 1u) | ((direct_ids & 1u) << 1);
  data->resources = resources;
  data->entry = entry;
  return data;
}

// The slot is filled only once the list is initialised. If the list cannot be allocated the slot
// stays null and a later append tries again.
bool AppendSectionRecord(GrowableList** slot, u32 record) {
  if (*slot == nullptr) {
    auto* list = QR_NEW(GrowableList, "AppendSectionRecord");
    if (list == nullptr) return false;
    InitGrowableList(list, kListRoom, kListRoom);
    *slot = list;
  }
  return AppendToGrowableList(*slot, record);
}

// ---- the item ----

InstanceSectionItem* InitInstanceSectionItem(InstanceSectionItem* item, InstanceSectionData* data) {
  item->base.table = qr::guest::kInstanceSectionItemMethods;
  item->data = data;
  for (u32 k = 0; k < kInstanceSectionKinds; ++k) {
    InstanceSubItem& sub = item->subs[k];
    sub.base.table = kKindTables[k].item;
    sub.data = data;
    // Points at the slot, not at the list, because the list is usually made later and the slot is
    // emptied on release.
    sub.list = &data->lists[k];
    sub.count = data->lists[k] != nullptr ? data->lists[k]->count : 0;
  }
  return item;
}

// The sub-items are embedded in the item, so their tables are only reset and a single deallocation
// covers them all. The section data and its records are left alone.
void DestroyInstanceSectionItem(InstanceSectionItem* item, u32 flags) {
  item->base.table = qr::guest::kItemInterfaceMethods;
  for (InstanceSubItem& sub : item->subs) sub.base.table = qr::guest::kItemInterfaceMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(item);
}

u32 GetInstanceSectionSubSectionsAmount(InstanceSectionItem*) { return kInstanceSectionKinds; }

SectionReaderInterface* GetInstanceSectionReader(InstanceSectionItem* item, u32, ItemRecord* entry,
                                                 u32* size) {
  if (*size == 0) return nullptr;
  // The size is in and out: it is cut to the header because this reader only needs to queue the
  // sub-section, whose records are read later through the sub-item.
  if (entry->word <= kLargestSubSectionNumber) *size = kSectionHeaderBytes;
  auto* r = QR_NEW(InstanceSectionReader, "GetInstanceSectionReader");
  if (r == nullptr) return nullptr;
  r->base.table = qr::guest::kInstanceSectionReaderMethods;
  r->item = item;
  r->number = entry->word;
  // Kept in the reader because LoadInstanceSection ignores the loaded bytes and works from the
  // number and position alone.
  r->position = entry->offset;
  return &r->base;
}

void LoadInstanceSectionSubSection(InstanceSectionItem* item, u32 number, u32 position) {
  // Guards the nine-entry order table. Readers are also made for higher numbers, so the test has
  // to be here.
  if (number > kLargestSubSectionNumber) return;
  // The number is translated before indexing, as subs is ordered by kind: number 6 gives order[6]
  // = 1, the object instances, while number 1 gives kind 2, the route points.
  AddSectionToLoadQueue(&item->subs[kInstanceSectionOrder[number]].base, position);
}

void LoadInstanceSection(InstanceSectionReader* reader, u32, u32, u32*) {
  LoadInstanceSectionSubSection(reader->item, reader->number, reader->position);
}

void FinishInstanceSection(InstanceSectionItem* item, u32, u32, u32) {
  LinkSectionInstances(item->data);
}

// ---- sub-items ----

void DestroyInstanceSubItem(InstanceSubItem* sub, u32 flags) {
  sub->base.table = qr::guest::kItemInterfaceMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(sub);
}

u32 GetInstanceSubSectionItemAmount(InstanceSubItem* sub) { return sub->count; }

// The count is stored even when a list exists, so it describes the newest sub-section while the
// list may also hold earlier records. Count 0 leaves the slot as it is.
void SetSubItemCount(InstanceSubItem* sub, u32 count) {
  sub->count = count;
  if (count == 0 || *sub->list != nullptr) return;
  auto* list = QR_NEW(GrowableList, "SetSubItemCount");
  // The count stays set without a list; the first appended record then tries to make one with room
  // for ten.
  if (list == nullptr) return;
  InitGrowableList(list, count, count);
  *sub->list = list;
}

SectionReaderInterface* GetSubItemReader(InstanceSubItem* sub, u32, ItemRecord*, u32* size) {
  if (*size == 0) return nullptr;
  const u32 kind = KindOf(sub);
  if (kind >= kInstanceSectionKinds) return nullptr;
  auto* r = QR_NEW(InstanceRecordReader, "GetSubItemReader");
  if (r == nullptr) return nullptr;
  r->base.table = kKindTables[kind].reader;
  r->data = sub->data;
  r->list = sub->list;
  // A copy taken now: a later SetSubItemCount does not reach readers already made.
  r->count = sub->count;
  return &r->base;
}

// Goes through the shared slot, so it covers every record of the kind in this section data,
// whichever sub-section brought it. The sub-item's count is not reset.
void ReleaseSubItemRecords(InstanceSubItem* sub) {
  const u32 kind = KindOf(sub);
  if (kind < kInstanceSectionKinds) ReleaseSectionList(sub->list, kind);
}

// ---- class tables ----

namespace {

// An exact match, used by the section item and the sub-items alike; any other version answers 0.
s32 AcceptsVersionOne(void*, u32 version) { return version == kSubSectionVersion ? 1 : 0; }
s32 AnswersOne(void*) { return 1; }
void IgnoresCount(void*, u32) {}
void IgnoresRelease(void*) {}
void IgnoresEnd(void*, u32, u32, u32) {}
void IgnoresFailure(void*, u32, u32, u32*) {}

// The release and count slots do nothing here because the item owns no list of its own; its
// sub-items handle both for their kinds.
const ClassTableSlot kInstanceSectionItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &DestroyInstanceSectionItem),
    QR_SLOT_METHOD(owner_slot::kItemAmount, 0, &GetInstanceSectionSubSectionsAmount),
    QR_SLOT_METHOD(owner_slot::kAnswersOne, 0, &AnswersOne),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &AcceptsVersionOne),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetInstanceSectionReader),
    QR_SLOT_METHOD(owner_slot::kRelease, 0, &IgnoresRelease),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &IgnoresCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &FinishInstanceSection),
};
QR_CLASS_TABLE(InstanceSectionItem, qr::guest::kInstanceSectionItemMethods,
               kInstanceSectionItemSlots);

// One slot list serves all nine kinds. Their class tables differ only in address, and KindOf
// recovers the kind where a method needs it.
const ClassTableSlot kSubItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &DestroyInstanceSubItem),
    QR_SLOT_METHOD(owner_slot::kItemAmount, 0, &GetInstanceSubSectionItemAmount),
    QR_SLOT_METHOD(owner_slot::kAnswersOne, 0, &AnswersOne),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &AcceptsVersionOne),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetSubItemReader),
    QR_SLOT_METHOD(owner_slot::kRelease, 0, &ReleaseSubItemRecords),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &SetSubItemCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &IgnoresEnd),
};
QR_CLASS_TABLE(InstanceTemplateItem, qr::guest::kInstanceTemplateItemMethods, kSubItemSlots);
QR_CLASS_TABLE(ObjectInstanceItem, qr::guest::kObjectInstanceItemMethods, kSubItemSlots);
QR_CLASS_TABLE(AiPositionSectionItemReader, qr::guest::kAiPositionSectionItemReaderMethods,
               kSubItemSlots);
QR_CLASS_TABLE(AiPathSectionItemReader, qr::guest::kAiPathSectionItemReaderMethods, kSubItemSlots);
QR_CLASS_TABLE(PositionSectionItemReader, qr::guest::kPositionSectionItemReaderMethods,
               kSubItemSlots);
QR_CLASS_TABLE(PathItem, qr::guest::kPathItemMethods, kSubItemSlots);
QR_CLASS_TABLE(TriggerItem, qr::guest::kTriggerItemMethods, kSubItemSlots);
QR_CLASS_TABLE(CameraSectionItem, qr::guest::kCameraSectionItemMethods, kSubItemSlots);
QR_CLASS_TABLE(CollisionSurfaceItem, qr::guest::kCollisionSurfaceItemMethods, kSubItemSlots);

// Each reader: the base destructor, its load, no failure step.
#define QR_INSTANCE_READER_SLOTS(name, load)                                  \
  const ClassTableSlot k##name##Slots[] = {                                   \
      QR_SLOT_METHOD(source_slot::kDestroy, 0, &SectionReaderInterface_dtor), \
      QR_SLOT_METHOD(source_slot::kDataLoaded, 0, load),                      \
      QR_SLOT_METHOD(source_slot::kDataFailed, 0, &IgnoresFailure),           \
      QR_SLOT_METHOD(source_slot::kAfterFailure, 0, &IgnoresFailure),         \
  }
// The base destructor is enough for every reader, since the item, data and list pointers are
// borrowed. The failure slots append nothing, so a list can end up with fewer records than its
// sub-item's count.
QR_INSTANCE_READER_SLOTS(InstanceSectionReader, &LoadInstanceSection);
QR_INSTANCE_READER_SLOTS(InstanceTemplateSectionReader, &LoadInstanceTemplate);
QR_INSTANCE_READER_SLOTS(ObjectInstanceSectionReader, &LoadInstance);
// The AiPosition tables carry route points and the AiPath tables route links, matching rows 2 and
// 3 of kKindTables.
QR_INSTANCE_READER_SLOTS(AiPositionSectionReader, &LoadRoutePoint);
QR_INSTANCE_READER_SLOTS(AiPathSectionReader, &LoadRouteLink);
QR_INSTANCE_READER_SLOTS(PositionSectionReader, &LoadPosition);
QR_INSTANCE_READER_SLOTS(PathSectionReader, &LoadPath);
QR_INSTANCE_READER_SLOTS(TriggerSectionReader, &LoadTrigger);
QR_INSTANCE_READER_SLOTS(CameraSectionReader, &LoadCamera);
QR_INSTANCE_READER_SLOTS(CollisionSurfaceSectionReader, &LoadCollisionSurface);
#undef QR_INSTANCE_READER_SLOTS
// Each address here must be the one the matching object receives: this one from
// GetInstanceSectionReader, the other nine from the reader column of kKindTables.
QR_CLASS_TABLE(InstanceSectionReader, qr::guest::kInstanceSectionReaderMethods,
               kInstanceSectionReaderSlots);
QR_CLASS_TABLE(InstanceTemplateSectionReader, qr::guest::kInstanceTemplateSectionReaderMethods,
               kInstanceTemplateSectionReaderSlots);
QR_CLASS_TABLE(ObjectInstanceSectionReader, qr::guest::kObjectInstanceSectionReaderMethods,
               kObjectInstanceSectionReaderSlots);
QR_CLASS_TABLE(AiPositionSectionReader, qr::guest::kAiPositionSectionReaderMethods,
               kAiPositionSectionReaderSlots);
QR_CLASS_TABLE(AiPathSectionReader, qr::guest::kAiPathSectionReaderMethods,
               kAiPathSectionReaderSlots);
QR_CLASS_TABLE(PositionSectionReader, qr::guest::kPositionSectionReaderMethods,
               kPositionSectionReaderSlots);
QR_CLASS_TABLE(PathSectionReader, qr::guest::kPathSectionReaderMethods, kPathSectionReaderSlots);
QR_CLASS_TABLE(TriggerSectionReader, qr::guest::kTriggerSectionReaderMethods,
               kTriggerSectionReaderSlots);
QR_CLASS_TABLE(CameraSectionReader, qr::guest::kCameraSectionReaderMethods,
               kCameraSectionReaderSlots);
QR_CLASS_TABLE(CollisionSurfaceSectionReader, qr::guest::kCollisionSurfaceSectionReaderMethods,
               kCollisionSurfaceSectionReaderSlots);

}  // namespace
