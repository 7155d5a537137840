/*
 * Turns the sub-sections of a chunk's scenery and resource files into chunk state. An item hands
 * out one source per sub-section with its kind and file offset, and when the bytes arrive LoadSM2
 * or ReadRM2 chooses by kind: the content is read at once through a temporary BinaryReader, or a
 * longer-lived section item is queued at that offset. Sources hold a plain pointer to their item
 * and do not own it, so an item must outlive its sources. LoadDefault runs the same RM2 path with
 * no chunk entry behind it. The class tables at the end bind these functions to the slots they are
 * called through.
 */
#include "game/loading/chunk_files.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_links.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_manager.h"
#include "game/loading/load_failures.h"
#include "game/loading/reader_storage.h"
#include "game/loading/resource_set.h"
#include "game/objects/instance_section.h"
#include "game/objects/model_instances.h"
#include "game/objects/object_resources.h"
#include "game/objects/rm2_loading.h"
#include "game/particles/particle_library.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/render/shadows.h"
#include "game/world/chunk_scenery.h"
#include "game/world/collision_data.h"

namespace {


// Fills the failed slot of both the SM2 and RM2 sources: a sub-section that could not be read
// leaves its item as it was.
void SourceNothing(void*, u32, u32, u32*) {}

// The RM2 reader's own table (no retail table is known for it): slot 1 destroy, 2 loaded, 3 failed.
const OwnClassEntry kRm2ReaderTable[4] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(source_slot::kDestroy, &DestroyRm2Reader),
    QR_OWN_SLOT_METHOD(source_slot::kDataLoaded, &LoadRM2),
    QR_OWN_SLOT_METHOD(source_slot::kDataFailed, &SourceNothing),
};

// The chunk an SM2 item's loader holds (null before the SM2 side made it).
ChunkData* ItemChunk(const SM2Item* item) {
  // Callers take null as "no chunk to fill" and skip the work, so an item without an owner is not
  // an error.
  if (item->owner == nullptr) return nullptr;
  return HolderChunk(&item->owner->chunk_holder);
}

// The bytes read of a sub-section whose reader only queues it.
u32 QueuedBytes(u32 kind) {
  // Indexed by kind minus 9: collision (9) gives 20, code (10) and graphics (11) give 12. Other
  // kinds answer 0, which GetRm2ItemSectionReader takes as "do not clamp".
  static const u32 kHeaderBytes[3] = {kCollisionHeaderBytes, kQueuedSectionHeaderBytes,
                                      kQueuedSectionHeaderBytes};
  return kind >= kRm2Collision && kind <= kRm2Graphics ? kHeaderBytes[kind - kRm2Collision] : 0;
}

// Scenery (SM2 kind 0): the bytes are copied into a disk-data node that a ScenerySectionReader
// owns; the world reads the scenery from it, and the ImmediateReader queued afterwards (on the
// insert list, so before the readers queued earlier) frees the copy when the storage reaches it.
void LoadScenery(SM2Item* item, u32 data, u32 size) {
  // Everything that can fail is obtained before the bytes are copied, so the failure path has only
  // raw blocks and the source to give back.
  auto* source = QR_NEW(ScenerySectionReader, "LoadScenery");
  if (source == nullptr) return;
  InitScenerySectionReader(source);
  GetDiskNodeIndex(&source->node, GetDiskManager_(), size, 0, 0);
  // InitScenerySectionReader left the node at -1, so a node that is still negative means no
  // disk-data space was obtained.
  void* copy =
      source->node >= 0 ? GetReadDiskDataPosition_(GetDiskManager_(), &source->node) : nullptr;
  // Each allocation is tried only when the one before it succeeded. A non-null `immediate`
  // therefore proves that the copy and the reader exist too, and the test below needs to look only
  // at it and the storage.
  auto* reader = copy != nullptr ? QR_NEW(BinaryReader, "LoadScenery") : nullptr;
  auto* immediate = reader != nullptr ? QR_NEW(ImmediateReader, "LoadScenery") : nullptr;
  ReaderStorage* storage = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
  if (immediate == nullptr || storage == nullptr) {
    Say("[quillrun] chunk files: no room for a chunk's scenery; it is not read\n");
    // Neither block has been constructed yet, so both are freed as plain memory. source->reader is
    // still null here, so destroying the source releases the node without touching this reader a
    // second time.
    if (reader != nullptr) MemoryDeallocate2_(reader);
    if (immediate != nullptr) MemoryDeallocate2_(immediate);
    DestroyScenerySectionReader(source, 3);
    return;
  }
  memcpy(copy, GuestPointer<void>(data), size);
  // From here the source owns the BinaryReader, and DestroyScenerySectionReader deletes it along
  // with the node.
  source->reader = CreateBinReader(reader, copy, size, 0, 64);
  MemoryReader_Construct(immediate, &source->base, 0, 0);
  // Without a chunk the scenery is not read, but the copy is still queued below, because that is
  // what gets it freed.
  if (ChunkData* chunk = ItemChunk(item)) ReadScenery(chunk, source->reader);
  AddItemReaderToReaderStorage(storage, &immediate->base, 0);
}

// Runs `read` with a BinaryReader over the sub-section's bytes (not owning them).
template <typename F>
void OverBytes(u32 data, u32 size, F read) {
  // The reader lives on the stack, so it is deleted with 2, where the heap-made one in
  // DestroyScenerySectionReader gets 3. `read` must finish with it before returning: no pointer to
  // it may be kept.
  BinaryReader reader;
  CreateBinReader(&reader, GuestPointer<void>(data), size, 0, 64);
  read(&reader);
  DeleteBinaryReader(&reader, 2);
}

// Both arrays must be null before the first sub-section arrives, since ReadInstanceSection takes a
// non-null slot as already filled.
void ClearSlots(RM2_Item* item) {
  for (u32 k = 0; k < kRm2InstanceSlots; ++k) {
    item->data[k] = nullptr;
    item->items[k] = nullptr;
  }
}

// Instance section k (0 to 7): a new section data and item stored at k, the sub-section queued for
// the item. A slot already holding a section (a file listing kind k twice) keeps the first one and
// the second is not read, so nothing already registered is lost.
void ReadInstanceSection(RM2_Item* item, u32 k, u32 offset) {
  if (item->data[k] != nullptr || item->items[k] != nullptr) {
    Say("[quillrun] chunk files: an RM2 lists an instance section twice; the second is not read\n");
    return;
  }
  auto* data = QR_NEW(InstanceSectionData, "ReadInstanceSection");
  auto* section = QR_NEW(InstanceSectionItem, "ReadInstanceSection");
  if (data == nullptr || section == nullptr) {
    Say("[quillrun] chunk files: no room for an instance section; it is not read\n");
    // Neither object has been initialised at this point, so whichever was obtained goes back as
    // plain memory and slot k stays empty.
    if (data != nullptr) MemoryDeallocate2_(data);
    if (section != nullptr) MemoryDeallocate2_(section);
    return;
  }
  // Sections 0, 1, 2 and 7 get 1; sections 3 to 6 get 0.
  const u32 direct_ids = k < 3 || k == 7 ? 1u : 0u;
  // The masked flag is 1 for the default set (3 & 1) and 0 for a chunk's RM2 (2 & 1).
  InitInstanceSectionData(data, item->flags & kRm2DefaultSet, direct_ids, item->resources,
                          item->entry);
  InitInstanceSectionItem(section, data);
  // The slots are filled before the section is queued, so the RM2 already holds both objects when
  // the queue gets to them.
  item->data[k] = data;
  item->items[k] = section;
  AddSectionToLoadQueue(&section->base, offset);
}

}  // namespace

// ---- SM2 ----

SM2Item* CreateSM2(SM2Item* item, ChunkSm2Loader* owner) {
  ForgetLoadFailure(item);
  InitItemInterface(&item->base);
  // Gives the name a valid empty value first; it stays so when there is no loader or the loader's
  // name is empty.
  CopyToString(&item->name, nullptr);
  ChunkLoader* loader = owner != nullptr ? owner->base.loader : nullptr;
  if (loader != nullptr && loader->name.text != 0)
    CreateStringFromChar(&item->name, TextOf(&loader->name));
  item->loading = 1;
  item->owner = owner;
  InitGraphicsItem(&item->graphics);
  // Set after the base and the members are initialised, so the SM2 methods are the ones that stay
  // in the table word.
  item->base.table = qr::guest::kSM2ItemMethods;
  return item;
}
QR_RETAIL_PORT(0x001F5BB8, CreateSM2);

u32 GetSubSectionsAmount_SM2(SM2Item*) { return kSm2SubSections; }
QR_RETAIL_PORT(0x001F5CB0, GetSubSectionsAmount_SM2);

// `size` is both input and output: a graphics sub-section of 5,000 bytes is cut to 12, one of 8
// stays 8, and other kinds keep their full size. Null is answered for an empty sub-section and
// also when no reader could be allocated.
SectionReaderInterface* GetSm2ItemSectionReader(SM2Item* item, u32, ItemRecord* record, u32* size) {
  if (*size == 0) return nullptr;
  // Only the header of a graphics sub-section is read here; a shorter one is read as it is.
  if (record->word == kSm2Graphics && *size > kQueuedSectionHeaderBytes)
    *size = kQueuedSectionHeaderBytes;
  auto* reader = QR_NEW(SM2Reader, "GetSm2ItemSectionReader");
  if (reader == nullptr) return nullptr;
  reader->base.table = qr::guest::kSM2ReaderMethods;
  reader->kind = record->word;
  // Kept because a graphics sub-section is only partly read here; LoadSM2 queues the graphics item
  // at this offset to get at the rest.
  reader->offset = record->offset;
  reader->item = item;
  return &reader->base;
}
QR_RETAIL_PORT(0x001F5CD0, GetSm2ItemSectionReader);

// `data` is used only during the call. Scenery, which must last longer, is copied by LoadScenery,
// while dynamic scenery and links are read to completion before returning.
void LoadSM2(SM2Reader* reader, u32 data, u32 size, u32*) {
  SM2Item* item = reader->item;
  switch (reader->kind) {
    case kSm2Scenery:
      LoadScenery(item, data, size);
      break;
    case kSm2DynamicScenery:
      if (ChunkData* chunk = ItemChunk(item)) {
        // The holder is made on first use and can be null, in which case the dynamic scenery is
        // skipped.
        GraphicsSetHolder* holder = ChunkDataDynamicScenery(chunk);
        if (holder != nullptr)
          OverBytes(data, size, [&](BinaryReader* r) { LoadDynamicScenery(holder, r); });
      }
      break;
    // Links go to the owner's chunk loader rather than to the chunk, so only the owner is tested
    // and no loaded chunk is required.
    case kSm2Links:
      if (item->owner != nullptr) {
        OverBytes(data, size,
                  [&](BinaryReader* r) { LoadChunkLinks(item->owner->base.loader, r); });
      }
      break;
    case kSm2Graphics:
      // The bytes just delivered are not looked at; the graphics item embedded in the SM2 item
      // reads the section from its offset.
      AddSectionToLoadQueue(&item->graphics.base, reader->offset);
      break;
    default:
      // Kinds 1 to 3 carry nothing this system reads; higher kinds are unknown.
      break;
  }
}
QR_RETAIL_PORT(0x001F4A40, LoadSM2);

// Ends the source only; the SM2 item it points to is left alone.
void Sm2SectionReader_Destroy(SM2Reader* reader, u32 flags) {
  SectionReaderInterface_dtor(&reader->base, flags);
}
QR_RETAIL_PORT(0x001F5920, Sm2SectionReader_Destroy);

// A null reader and a node of -1 are the values DestroyScenerySectionReader takes as nothing to
// release, so a source can be destroyed straight after this.
ScenerySectionReader* InitScenerySectionReader(ScenerySectionReader* reader) {
  InitSectionReader(&reader->base);
  reader->base.table = qr::guest::kScenerySectionReaderMethods;
  reader->reader = nullptr;
  reader->node = -1;
  return reader;
}

// Each resource is marked empty once released. `flags` goes only to the base destructor, which
// comes last because it may free the block holding these fields.
void DestroyScenerySectionReader(ScenerySectionReader* reader, u32 flags) {
  reader->base.table = qr::guest::kScenerySectionReaderMethods;
  if (reader->node >= 0) DiskRelease(GetDiskManager_(), &reader->node);
  reader->node = -1;
  if (reader->reader != nullptr) DeleteBinaryReader(reader->reader, 3);
  reader->reader = nullptr;
  SectionReaderInterface_dtor(&reader->base, flags);
}

// ---- RM2 ----

RM2_Item* CreateRM2(RM2_Item* item, ChunkEntry* entry) {
  ForgetLoadFailure(item);
  InitItemInterface(&item->base);
  CopyToString(&item->name, entry != nullptr ? TextOf(&entry->name) : nullptr);
  // resources and objects are set before InitCodeItem, which is handed both. A missing entry or
  // table leaves resources 0.
  item->resources = entry != nullptr && entry->table != nullptr ? entry->table->resources : 0;
  item->objects = entry != nullptr ? entry->object_ids : nullptr;
  InitGraphicsItem(&item->graphics);
  InitCodeItem(&item->code, GuestPointer<GameResourcesPrototype>(item->resources), item->objects);
  item->entry = entry;
  item->flags = kRm2ChunkFlags;
  // A failed allocation is tolerated: the holder stays null and ReadRM2 then skips the collision
  // sub-section.
  item->collision = QR_NEW(u32, "CreateRM2");
  if (item->collision != nullptr) {
    // The holder starts with the collision data the chunk has now, or with null when the entry
    // names no chunk or the chunk has none yet.
    ChunkData* chunk = entry != nullptr ? HolderChunk(&entry->data) : nullptr;
    ConstructCollisionHolder(
        item->collision,
        chunk != nullptr ? GuestPointer<CollisionData>(chunk->collision_data) : nullptr);
  }
  ClearSlots(item);
  item->base.table = qr::guest::kRM2ItemMethods;
  return item;
}

RM2_Item* CreateDefaultRM2(RM2_Item* item, const GameString* name, u32 resources,
                           ObjectIdList* table) {
  InitItemInterface(&item->base);
  CopyToString(&item->name, name != nullptr && name->text != 0 ? TextOf(name) : nullptr);
  // With no holder, a collision sub-section in the default set's file is passed over by ReadRM2.
  item->collision = nullptr;
  item->objects = table;
  item->resources = resources;
  InitGraphicsItem(&item->graphics);
  InitCodeItem(&item->code, GuestPointer<GameResourcesPrototype>(resources), table);
  ClearSlots(item);
  item->flags = kRm2DefaultFlags;
  item->entry = nullptr;
  item->base.table = qr::guest::kRM2ItemMethods;
  return item;
}

// Takes down what CreateRM2 or CreateDefaultRM2 built, and DestroyItem comes last because `flags`
// may free the whole block.
void DestroyRM2(RM2_Item* item, u32 flags) {
  item->base.table = qr::guest::kRM2ItemMethods;
  // Frees the 4-byte holder only, not the CollisionData it names.
  if (item->collision != nullptr) MemoryDeallocate2_(item->collision);
  item->collision = nullptr;
  DestroyRm2InstanceSections(item);
  // The code and graphics items are members of this block, so they are unloaded with 2 and their
  // memory goes with the RM2 itself.
  UnloadCode(&item->code, 2);
  UnloadGraphics(&item->graphics, 2);
  StringDelete(&item->name);
  DestroyItem(&item->base, flags);
}

u32 GetSubSectionsAmount_RM2(RM2_Item*) { return kRm2SubSections; }

SectionReaderInterface* GetRm2ItemSectionReader(RM2_Item* item, u32, ItemRecord* record,
                                                u32* size) {
  if (*size == 0) return nullptr;
  // Queued sub-sections are read for their header only; a shorter one is read as it is, never past
  // its end.
  const u32 section_bytes = *size;
  // The full size was saved first because *size may shrink here. A collision sub-section of 3,000
  // bytes is read for 20, yet the source remembers 3,000 for QueueCollisionSection.
  const u32 bytes = QueuedBytes(record->word);
  if (bytes != 0 && *size > bytes) *size = bytes;
  auto* reader = QR_NEW(Rm2Reader, "GetRm2ItemSectionReader");
  if (reader == nullptr) return nullptr;
  reader->section_bytes = section_bytes;
  reader->base.table = GuestAddress(kRm2ReaderTable);
  reader->kind = record->word;
  reader->offset = record->offset;
  reader->item = item;
  return &reader->base;
}

// The BinaryReader covers only the bytes delivered, which for a clamped kind is just the header,
// so the full length is passed beside it.
void LoadRM2(Rm2Reader* reader, u32 data, u32 size, u32*) {
  OverBytes(data, size, [&](BinaryReader* r) {
    ReadRM2(reader->item, reader->kind, reader->offset, r, reader->section_bytes);
  });
}

void ReadRM2(RM2_Item* item, u32 kind, u32 offset, BinaryReader* reader, u32 section_bytes) {
  // Tested ahead of the switch so that `kind` is known to be below 8 when it is used as an index
  // into the slot arrays.
  if (kind < kRm2InstanceSlots) {
    ReadInstanceSection(item, kind, offset);
    return;
  }
  switch (kind) {
    case kRm2Particles:
      // Of the kinds handled in this switch, particles are the one read directly from the
      // delivered bytes; the others are queued by offset.
      ReadParticleData(item, reader);
      break;
    case kRm2Collision:
      if (item->collision != nullptr) {
        // An empty name is passed as null rather than as an empty text.
        QueueCollisionSection(item->collision, offset, section_bytes,
                              item->name.text != 0 ? TextOf(&item->name) : nullptr);
      }
      break;
    case kRm2Code:
      AddSectionToLoadQueue(&item->code.base, offset);
      break;
    case kRm2Graphics:
      AddSectionToLoadQueue(&item->graphics.base, offset);
      break;
    default:
      // Kinds above 11 are unknown: read and ignored, never an instance-section slot.
      break;
  }
}

void DestroyRm2Reader(Rm2Reader* reader, u32 flags) {
  SectionReaderInterface_dtor(&reader->base, flags);
}

// ---- the default resource set ----

void LoadDefault(ChunkManager* manager, const GameString* name) {
  ChunkTable* table = &manager->base;
  // The counters start from zero for each default set, before anything is queued or loaded.
  memset(table->counters, 0, sizeof(table->counters));
  // A second load replaces the first set rather than losing it.
  if (table->owned_object != 0)
    CallClassTable(GuestPointer<void>(table->owned_object), kDestructorSlot, 3u);
  // The old RM2 is destroyed before its id list, because the RM2 holds a pointer to that list in
  // `objects`.
  if (table->owned_block != 0) MemoryDeallocate2_(GuestPointer<void>(table->owned_block));
  // Cleared before the new allocations, so running out of memory below leaves the manager with no
  // set instead of addresses of freed blocks.
  table->owned_object = 0;
  table->owned_block = 0;

  // Room for a 4-byte head and kMostChunkObjectIds ids of two bytes each. Only the count is
  // initialised, so ids past it hold nothing meaningful.
  auto* items = static_cast<ObjectIdList*>(QR_ALLOCATE(4 + 2 * kMostChunkObjectIds, "LoadDefault"));
  auto* rm2 = QR_NEW(RM2_Item, "LoadDefault");
  if (items == nullptr || rm2 == nullptr) {
    Say("[quillrun] chunk files: no room for the level's default resource set\n");
    if (items != nullptr) MemoryDeallocate2_(items);
    if (rm2 != nullptr) MemoryDeallocate2_(rm2);
    return;
  }
  // The list must be empty and owned by the table before the RM2 is built on it, as
  // CreateDefaultRM2 passes it on to the code item.
  items->count = 0;
  table->owned_block = GuestAddress(items);
  CreateDefaultRM2(rm2, name, table->resources, items);
  table->owned_object = GuestAddress(rm2);

  // The manager's flag decides where the default effects come from: InitDefaultEffects before
  // queueing, or LoadParticles_. The last argument of AddRm2ToLoadQueue and the one given to
  // InitShadows differ between the two branches as well, so they have to be changed together.
  if ((table->flags & kManagerDefaultFromFile) != 0) {
    InitDefaultEffects();
    AddRm2ToLoadQueue(&rm2->base, 1, 1);
    InitShadows(false);
  } else {
    InitShadows(true);
    LoadParticles_(0);
    AddRm2ToLoadQueue(&rm2->base, 1, 0);
  }
  if ((table->flags & kManagerSkipDefaultObjects) == 0)
    LoadObjectResourcesOfList(table->resources, items);
  // The level's resources may be 0, so the call through their class table is made only when they
  // exist.
  if (table->resources != 0) {
    CallClassTableAt(GuestPointer<void>(table->resources), GameResourcesPrototype::kTableWord,
                     kSetRegisterCodeModelsSlot, u32{0});
  }
}

// ---- class tables ----

namespace {

// The scenery source is never filled by a read of its own: LoadScenery has already copied the
// bytes. Its loaded and failed entries therefore do nothing, and destroying it is the step that
// matters.
void* SceneryNothing(ScenerySectionReader* reader) { return reader; }
void SceneryDataFailed(ScenerySectionReader*, u32, u32, u32*) {}
void SceneryDataLoaded(ScenerySectionReader*, u32, u32, u32*) {}
// Neither item type has a field for a count, so both tables drop it here.
void IgnoreCount(void*, u32) {}

// Sm2Reader_Destroy, Sm2Reader_SectionType, Sm2Reader_CanRead and Sm2Reader_Finish belong to the
// item despite their names; the source's own destroy is Sm2SectionReader_Destroy in the next
// table.
const ClassTableSlot kSm2ItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &Sm2Reader_Destroy),
    QR_SLOT_METHOD(owner_slot::kAnswersOne, 0, &Sm2Reader_SectionType),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &Sm2Reader_CanRead),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetSm2ItemSectionReader),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &IgnoreCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &Sm2Reader_Finish),
};
QR_CLASS_TABLE(SM2Item, qr::guest::kSM2ItemMethods, kSm2ItemSlots);

const ClassTableSlot kSm2ReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &Sm2SectionReader_Destroy),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadSM2),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &SourceNothing),
};
QR_CLASS_TABLE(SM2Reader, qr::guest::kSM2ReaderMethods, kSm2ReaderSlots);

const ClassTableSlot kScenerySectionReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &DestroyScenerySectionReader),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &SceneryDataLoaded),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &SceneryDataFailed),
    // Entry 4 answers the reader itself here, where the sources' entry takes a failure's
    // arguments (source_slot::kAfterFailure); the fill keeps the reader's own method.
    {source_slot::kAfterFailure, 0, ClassMethod(&SceneryNothing)},
};
QR_CLASS_TABLE(ScenerySectionReader, qr::guest::kScenerySectionReaderMethods,
               kScenerySectionReaderSlots);

// Differs from the SM2 item's table in two slots: kRelease is filled here and not there, while
// kAnswersOne is filled there and not here.
const ClassTableSlot kRm2ItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &DestroyRM2),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &Rm2AcceptsVersion),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetRm2ItemSectionReader),
    QR_SLOT_METHOD(owner_slot::kRelease, 0, &ReleaseRm2Resources),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &IgnoreCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &CommitRm2Load),
};
QR_CLASS_TABLE(RM2_Item, qr::guest::kRM2ItemMethods, kRm2ItemSlots);

}  // namespace
