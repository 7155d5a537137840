// The instance sections of an RM2 chunk file (up to eight, one per section type 0 to 7) and what
// they make live. Each holds nine sub-sections (templates, object instances, route points, route
// links, positions, paths, triggers, cameras, collision surfaces); the InstanceSectionItem that the
// RM2 record keeps per section hands each sub-section to one of its nine sub-items, whose section
// readers load one record an item and register it: templates with the instance factory, instances
// and trigger and camera instances through it (with their keys, sub-paths and targets), route
// points and links in the chunk's route network, positions and paths in the chunk entry's shared
// lists, sound zones with the chunk and surfaces in the world's surface table. When the section is
// in, its instances are linked to each other and the network joins the route graph.
//
// Sections come from discs and mods. Every count is checked against the bytes the item holds (the
// readers), an id names nothing when it lies past its list or table (keys and sub-paths take 0
// then), a route record whose index lies past its network's array is freed, the instance-context
// table grows for a second object sub-section and its 14-bit counter stops at 16,383, the surface
// table takes no more than its 128 records, and a list made before a sub-section's count arrives
// keeps its records. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/containers.h"
#include "game/loading/section_reader.h"
#include "game/platform/module.h"

struct ChunkEntry;
struct CollisionSurface;
struct InstanceContext;
struct InstanceTemplate;
struct LayoutInstance;
struct LayoutPath;
struct LayoutTrigger;
struct RouteLink;
struct RoutePoint;
struct Stream;
struct Vector4;

// The sub-section kinds, in the order of the section data's lists.
enum InstanceSectionKind : u32 {
  kSectionTemplates = 0,
  kSectionInstances = 1,
  kSectionRoutePoints = 2,
  kSectionRouteLinks = 3,
  kSectionPositions = 4,
  kSectionPaths = 5,
  kSectionTriggers = 6,
  kSectionCameras = 7,
  kSectionSurfaces = 8,
};
inline constexpr u32 kInstanceSectionKinds = 9;
inline constexpr u32 kLargestSubSectionNumber = 8;

// Sub-section number (the item word of the section's table) -> kind: templates, route points,
// route links, positions, paths, collision surfaces, object instances, triggers, cameras.
extern const u8 kInstanceSectionOrder[kInstanceSectionKinds];

// Flags of the section data.
inline constexpr u32 kSectionDefaultSet = 1u << 0;
inline constexpr u32 kSectionDirectIds = 1u << 1;  // section types 0, 1, 2 and 7
inline constexpr u32 kSectionCounterShift = 2;      // bits 2-15: object instances registered
inline constexpr u32 kSectionCounterMask = 0x3FFFu;
inline constexpr u32 kSectionContextFlag =
    0x2000u;  // set on instances and cameras without direct ids

// The instance-context table: the contexts of the section's object instances by ordinal.
struct SectionContextTable {
  u32 entries;  // `size` context addresses (0 entries: none)
  u32 size;
};
static_assert(sizeof(SectionContextTable) == 8);

struct InstanceSectionData {
  u32 flags;
  u32 resources;                              // +4 the RM2 record's resource set
  ChunkEntry* entry;                          // +8
  GrowableList* lists[kInstanceSectionKinds]; // +12 the records of each kind
  SectionContextTable* contexts;              // +48 from the first instance to the finishing step
  u32 network;                                // +52 RouteNetwork, 0 none
  GrowableList* positions;                    // +56 the chunk entry's position list, once used
  GrowableList* paths;                        // +60 the chunk entry's path list, once used
};
static_assert(offsetof(InstanceSectionData, lists) == 12);
static_assert(offsetof(InstanceSectionData, contexts) == 48);
static_assert(offsetof(InstanceSectionData, network) == 52);
static_assert(offsetof(InstanceSectionData, positions) == 56);
static_assert(offsetof(InstanceSectionData, paths) == 60);
static_assert(sizeof(InstanceSectionData) == 64);

inline u32 SectionCounter(const InstanceSectionData* d) {
  return (d->flags >> kSectionCounterShift) & kSectionCounterMask;
}

// A sub-item: the owner of one sub-section.
struct InstanceSubItem {
  ItemInterface base;
  InstanceSectionData* data;
  GrowableList** list;  // the data's list slot of the kind
  u32 count;            // the list's count when made, then the sub-section's item count
};
static_assert(sizeof(InstanceSubItem) == 16);

struct InstanceSectionItem {
  ItemInterface base;
  InstanceSectionData* data;
  InstanceSubItem subs[kInstanceSectionKinds];  // by kind
};
static_assert(offsetof(InstanceSectionItem, subs) == 8);
static_assert(sizeof(InstanceSectionItem) == 152);

// The reader of one item of a sub-section (the same three words as its sub-item).
struct InstanceRecordReader {
  SectionReaderInterface base;
  InstanceSectionData* data;
  GrowableList** list;
  u32 count;
};
static_assert(sizeof(InstanceRecordReader) == 16);

// The reader of one entry of the section's table: queues the sub-section it names.
struct InstanceSectionReader {
  SectionReaderInterface base;
  InstanceSectionItem* item;
  u32 number;    // the entry's item word, the sub-section number
  u32 position;  // the sub-section's absolute position in the file
};
static_assert(sizeof(InstanceSectionReader) == 16);

// ---- section data ----

// Flags from the two bits, the set and the entry; every list and word after them 0.
InstanceSectionData* InitInstanceSectionData(InstanceSectionData* data, u32 default_set,
                                             u32 direct_ids, u32 resources, ChunkEntry* entry);
// Appends to the list in `*slot`, making it (capacity 10, step 10) when the slot is empty; false
// when the heap refuses.
bool AppendSectionRecord(GrowableList** slot, u32 record);

// ---- items ----

// The item over `data` with its nine sub-items (each holding the count of the list already in its
// slot).
InstanceSectionItem* InitInstanceSectionItem(InstanceSectionItem* item, InstanceSectionData* data);
// Slot 1: every class table back to ItemInterface's; frees the item on bit 0.
void DestroyInstanceSectionItem(InstanceSectionItem* item, u32 flags);
u32 GetInstanceSectionSubSectionsAmount(InstanceSectionItem* item);  // 9
// Slot 5: 0 for a read size of 0; else a reader of the entry (only the sub-section's 12-byte header
// is read for numbers up to 8; a higher number gets a reader that loads nothing).
SectionReaderInterface* GetInstanceSectionReader(InstanceSectionItem* item, u32 index,
                                                 ItemRecord* entry, u32* size);
// Queues the sub-section at `position` for the sub-item of kind order[number]; nothing above 8.
void LoadInstanceSectionSubSection(InstanceSectionItem* item, u32 number, u32 position);
// Slot 8: links the section's instances (LinkSectionInstances).
void FinishInstanceSection(InstanceSectionItem* item, u32 handed_out, u32 count, u32 end_offset);

// Sub-item slots (all nine alike but the reader they make).
void DestroyInstanceSubItem(InstanceSubItem* sub, u32 flags);
u32 GetInstanceSubSectionItemAmount(InstanceSubItem* sub);
// Slot 6: releases the records of the kind's list and frees the list.
void ReleaseSubItemRecords(InstanceSubItem* sub);
// Slot 7: the count is kept; a count other than 0 makes a list of that capacity and step when the
// slot has none.
void SetSubItemCount(InstanceSubItem* sub, u32 count);
// Slot 5 of each kind: 0 for a read size of 0, else a new reader of the kind.
SectionReaderInterface* GetSubItemReader(InstanceSubItem* sub, u32 index, ItemRecord* entry,
                                         u32* size);

// The kind of a sub-item of `item`.
inline u32 SubItemKind(const InstanceSectionItem* item, const InstanceSubItem* sub) {
  return static_cast<u32>(sub - item->subs);
}

// ---- loaders (slot 2 of the readers) ----

// The frame every loader shares: `load` runs with a stream over exactly the item's bytes (a
// BinaryReader on the stack, destroyed afterwards).
void WithItemStream(InstanceRecordReader* reader, u32 data, u32 size,
                    void (*load)(InstanceRecordReader*, Stream*));
// Appends a loaded record to its kind's list (one line when the heap refuses it).
void ListSectionRecord(InstanceRecordReader* reader, void* record);

void LoadInstanceSection(InstanceSectionReader* reader, u32 data, u32 size, u32* insert_list);
void LoadInstanceTemplate(InstanceRecordReader* reader, u32 data, u32 size, u32* insert_list);
void LoadInstance(InstanceRecordReader* reader, u32 data, u32 size, u32* insert_list);
void LoadRoutePoint(InstanceRecordReader* reader, u32 data, u32 size, u32* insert_list);
void LoadRouteLink(InstanceRecordReader* reader, u32 data, u32 size, u32* insert_list);
void LoadPosition(InstanceRecordReader* reader, u32 data, u32 size, u32* insert_list);
void LoadPath(InstanceRecordReader* reader, u32 data, u32 size, u32* insert_list);
void LoadTrigger(InstanceRecordReader* reader, u32 data, u32 size, u32* insert_list);
void LoadCamera(InstanceRecordReader* reader, u32 data, u32 size, u32* insert_list);
void LoadCollisionSurface(InstanceRecordReader* reader, u32 data, u32 size, u32* insert_list);
// Reads a surface item into a prepared surface: the flags word, the ten ids (a skipped u16 after
// them), the five sound levels and five physical values, the vector and the 32-byte damage block.
void ReadCollisionSurface(CollisionSurface* surface, Stream* stream);

// ---- registration ----

// Appends the template to the instance factory's template list.
void AddTemplateToFactory(InstanceTemplate* t);
// Creates the instance's context through the factory (request bits 2 and 3 set, 0 and 1 cleared;
// set mask 0x2000 without direct ids, 0 again afterwards), enters it in the context table at the
// section's counter, and gives its key path one key per key id and one sub-path per sub-path id.
void RegisterLayoutInstance(InstanceSectionData* data, u32 count, LayoutInstance* record);
// The key and sub-path steps: 0 for an id past its list or without the list.
void AddInstanceKeys(LayoutInstance* record, ChunkEntry* entry, InstanceContext* context,
                     u32 offset_ids);
void AddInstanceSubPaths(LayoutInstance* record, ChunkEntry* entry, InstanceContext* context);
// Puts the record into slot n of the section's network (made by the first point or link, its array
// sized to `count` while empty); false when it was freed instead (no route graph, or n past the
// array).
bool RegisterRoutePoint(InstanceSectionData* data, u32 n, u32 count, RoutePoint* point);
bool RegisterRouteLink(InstanceSectionData* data, u32 n, u32 count, RouteLink* link);
// Appends to the chunk entry's position (path) list, made with capacity and step `count` when
// missing; the first position of a section with direct ids sets the entry's position base to
// `count`. False when the heap refuses.
bool AddSectionPosition(InstanceSectionData* data, u32 count, Vector4* position);
bool AddSectionPath(InstanceSectionData* data, u32 count, LayoutPath* path);
// Kind 0: a trigger volume added as a sound zone of the entry's chunk (freed when the chunk has no
// room or there is no chunk); other kinds: a trigger instance whose trigger node gets the targets.
// Answers the instance's context (null for a sound zone or when none was made).
InstanceContext* RegisterLayoutTrigger(InstanceSectionData* data, LayoutTrigger* trigger);
// A camera instance (set mask as for instances) whose camera node gets the targets; its context.
InstanceContext* RegisterLayoutCamera(InstanceSectionData* data, LayoutTrigger* camera);
// Copies the surface into the world's surface table; false (one line) when the table is full.
bool RegisterCollisionSurface(CollisionSurface* surface);
// The finishing step: the network joins the route graph at the entry's index, every instance is
// linked to the instances its link ids name, and the context table is freed.
void LinkSectionInstances(InstanceSectionData* data);
// Releases the records of a kind's list and frees the list; the slot becomes 0. Route points and
// links, positions and paths belong to the chunk entry (its route network and its two lists): only
// their list is freed here.
void ReleaseSectionList(GrowableList** slot, u32 kind);
// Releases the records of the nine lists and frees the lists (the section data's destructor's
// first step).
void ReleaseInstanceSectionRecords(InstanceSectionData* data);
// Frees a template list and its record; with `release_items` each template is destroyed first and
// taken off the factory's template list.
void ReleaseTemplateList(GrowableList** slot, u32 release_items);
