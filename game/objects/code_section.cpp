/*
 * Turns the items of a chunk's code section into records in the resource tables, in two stages
 * joined by the load queue. GetCodeSubSectionReader first hands out a reader that notes type and
 * file position, and once its data arrives LoadCodeSubSection queues that position for the
 * matching sub-reader. The sub-reader then makes one ResourceSectionReader per wanted item, whose
 * load function builds the record through LoadItem and Register. InitCodeItem must run before any
 * of this, since it binds the sub-readers to their tables. Control reaches these functions mainly
 * through the class tables at the end.
 */
#include "game/objects/code_section.h"

#include "game/animation/animation_records.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/reader_storage.h"
#include "game/loading/sound_section.h"
#include "game/objects/code_model.h"
#include "game/objects/game_object.h"
#include "game/objects/sound_resources.h"
#include "game/platform/imports.h"
#include "game/platform/say.h"
#include "game/script/script_records.h"
#include "game/sound/sound_item.h"

namespace {

constexpr u32 kSubSectionVersion = 1;
constexpr u32 kSubSectionHeaderRead = 12;

// The sub-reader of a sub-section type, null for type 5 and types above 12.
CodeSubReader* SubReaderOf(CodeSectionItemReader* reader, u32 type) {
  // The sub-reader array has no entry for type 5, so later types sit one place lower: type 4 gives
  // subs[4], type 6 gives subs[5], type 7 gives subs[6] and type 12 gives subs[11], the last one.
  if (type < kUnreadSubSection) return &reader->subs[type];
  if (type == kUnreadSubSection || type > kLastVoiceSubSection) return nullptr;
  return &reader->subs[type - 1];
}

// Keeps the address of the resource table, not of the set's pointer to it, so a table put into the
// set later is not noticed by the sub-reader.
void InitSubReader(CodeSubReader* sub, u32 table, GameObjectResourceTable* resource_table,
                   u32 id_list) {
  sub->base.table = table;
  sub->resource_table = GuestAddress(resource_table);
  sub->id_list = id_list;
}

// The reader of one item of a sub-reader's table, or 0: no table, an id naming no slot of it, or
// an id already loaded (that record is marked asked for again).
SectionReaderInterface* NewItemReader(CodeSubReader* sub, u32 index, const ItemRecord* entry,
                                      u32 reader_table) {
  if (sub->resource_table == 0) return nullptr;
  const u32 id = entry->word;
  // Only the low 16 bits are compared, so the sentinel is recognised whatever the upper half of
  // the word holds.
  if ((id & 0xFFFFu) == kNoResourceId) return nullptr;
  u32* slot = TableSlot(GuestPointer<GameObjectResourceTable>(sub->resource_table), id);
  if (slot == nullptr) return nullptr;
  // A filled slot means the record is there already. The mark goes into the record's first word,
  // and returning no reader keeps the item from being built a second time.
  if (*slot != 0) {
    *GuestPointer<u32>(*slot) |= kResourceAskedAgain;
    return nullptr;
  }
  auto* r = QR_NEW(ResourceSectionReader, "NewItemReader");
  if (r == nullptr) return nullptr;
  r->base.table = reader_table;
  // The whole id word is kept, not just the masked id, because Register writes it into the record
  // and LoadScript tests its lowest bit.
  r->id_word = id;
  r->load_index = index;
  // Table and id list are copied from the sub-reader, so loading the item needs only this reader
  // and not the sub-reader that made it.
  r->resource_table = sub->resource_table;
  r->id_list = sub->id_list;
  return &r->base;
}

// Registers a made record under the reader's id (steps 3 to 5 of every load); a record whose slot
// is gone is destroyed again.
void Register(ResourceSectionReader* reader, u32 record, ResourceKind kind) {
  // A record of 0 means that the make step could not allocate. Nothing is registered then, and
  // neither the id array nor the object list gets an entry.
  if (record == 0) return;
  auto* t = GuestPointer<GameObjectResourceTable>(reader->resource_table);
  // Word 1 of every record kind takes the id word, replacing whatever the make step left there,
  // such as the all-ones value of animations and OGI records.
  GuestPointer<u32>(record)[1] = reader->id_word;
  u32* slot = TableSlot(t, reader->id_word);
  // NewItemReader made the same test, but time passes between handing out a reader and loading it.
  // If one section names an id twice, both readers can exist before either loads; the first to
  // register keeps the slot and the second record is destroyed here.
  if (slot == nullptr || *slot != 0) {
    DestroyResourceRecord(kind, record);
    return;
  }
  *slot = record;
  const u16 id = static_cast<u16>(reader->id_word & kResourceIdMask);
  // The id array is indexed by the item's place in its section, not by its slot. A place at or
  // past the capacity is left out, though the record itself stays registered: with a capacity of
  // 100, place 99 is written and place 100 is not.
  if (reader->load_index < TableCapacity(t)) TableIds(t)[reader->load_index] = id;
  if (reader->id_list == 0) return;
  auto* list = GuestPointer<ObjectIdList>(reader->id_list);
  // Tested before the write, so the highest index ever written is kMostChunkObjectIds - 1. An
  // object past the limit is still in its table and only missing from the list.
  if (list->count >= kMostChunkObjectIds) {
    Say("[quillrun] code section: a chunk lists more than 512 objects; the rest are not listed\n");
    return;
  }
  list->ids[list->count] = id;
  list->count += 1;
}

// Loads one item: a BinaryReader over its bytes on the stack, the record made by `make`.
template <typename Make>
void LoadItem(ResourceSectionReader* reader, u32 data, u32 size, ResourceKind kind, Make make) {
  // The reader lives on the stack, so `make` must take all it needs from the stream before it
  // returns and must not keep the pointer.
  BinaryReader br;
  CreateBinReader(&br, GuestPointer<void>(data), size, 0, 64);
  Register(reader, make(&br), kind);
  // Runs whether or not a record was made. The 2 leaves bit 0 clear, the bit by which the
  // destructors in this code free the object's memory, which would be wrong for a stack object.
  DeleteBinaryReader(&br, 2);
}

}  // namespace

// ---- the code-section item reader ----

CodeSectionItemReader* InitCodeItem(CodeSectionItemReader* reader, GameResourcesPrototype* set,
                                    ObjectIdList* id_list) {
  // `reader` is storage supplied by the caller; every field is written here, so it need not be
  // cleared first. `set` is read at once and must not be null.
  reader->base.table = qr::guest::kCodeSectionItemReaderMethods;
  reader->set = set;
  // Objects are the one kind given an id list. The other sub-readers pass 0, which makes Register
  // stop after filling the table.
  InitSubReader(&reader->subs[0], qr::guest::kObjectsItemFunctionsMethods,
                set->tables[kObjectResources], GuestAddress(id_list));
  InitSubReader(&reader->subs[1], qr::guest::kBehavioursItemReaderMethods,
                set->tables[kScriptResources], 0);
  InitSubReader(&reader->subs[2], qr::guest::kAnimationItemReaderMethods,
                set->tables[kAnimationResources], 0);
  InitSubReader(&reader->subs[3], qr::guest::kOgiItemReaderMethods, set->tables[kOgiResources], 0);
  InitSubReader(&reader->subs[4], qr::guest::kCodeModelItemReaderMethods,
                set->tables[kCodeModelResources], 0);
  InitSubReader(&reader->subs[5], qr::guest::kCodeSfxItemMethods, set->tables[kSoundResources], 0);
  // Runs for languages 0 to 5 (12 - 7 + 1 = 6 rounds) and fills subs[6] to subs[11]. This has to
  // match SubReaderOf: language 2 is type 9, and 9 - 1 = 8 = 6 + 2.
  for (u32 language = 0; language < kLastVoiceSubSection - kFirstVoiceSubSection + 1; ++language) {
    InitSubReader(&reader->subs[6 + language], qr::guest::kCodeSfxItemMethods,
                  VoiceTable(set, language), 0);
  }
  return reader;
}

// One more than the number of sub-readers, because type 5 counts as a sub-section but has none.
u32 GetSubSectionsAmount(CodeSectionItemReader*) { return kCodeSubSections; }

// `size` is both input and output: it comes in as the sub-section's length and goes out as the
// number of bytes to fetch. For types that have a sub-reader it is cut to 12, since the fetched
// bytes are not looked at and the content is loaded later from the queued position.
SectionReaderInterface* GetCodeSubSectionReader(CodeSectionItemReader* reader, u32,
                                                ItemRecord* entry, u32* size) {
  if (*size == 0) return nullptr;
  const u32 type = entry->word;
  if (type >= kFirstVoiceSubSection && type <= kLastVoiceSubSection) {
    // Only the voices of the current speech language are ever read.
    if (type != kFirstVoiceSubSection + qr::guest::CurrentLanguageIndex()) {
      *size = 0;
      return nullptr;
    }
    *size = kSubSectionHeaderRead;
  } else if (type < kUnreadSubSection || type == kUnreadSubSection + 1) {
    *size = kSubSectionHeaderRead;
  }
  // Type 5 and types above 12 also get here, with their size unchanged. They receive a reader, but
  // LoadCodeSubSection finds no sub-reader for them and queues nothing.
  auto* r = QR_NEW(CodeSubSectionReader, "GetCodeSubSectionReader");
  if (r == nullptr) return nullptr;
  r->base.table = qr::guest::kCodeSubSectionReaderMethods;
  r->type = type;
  // The position is kept because it is all that the second stage needs in order to find the
  // sub-section again.
  r->position = entry->offset;
  r->reader = reader;
  return &r->base;
}

// Only queues the work: no item has been loaded when this returns. The sub-reader is embedded in
// `reader`, so `reader` must stay alive until the queue is done with it.
void LoadCodeSubSection(CodeSectionItemReader* reader, u32 type, u32 position) {
  CodeSubReader* sub = SubReaderOf(reader, type);
  if (sub != nullptr) AddSectionToLoadQueue(&sub->base, position);
}

// Goes through the set, so it releases the set's code resources whichever reader loaded them. A
// null set makes it a no-op.
void ReleaseCodeItemResources(CodeSectionItemReader* reader) {
  if (reader->set != nullptr) ReleaseAllCodeResources(reader->set);
}

// Bit 0 of `flags` asks for the memory to be freed as well; a reader embedded in another record
// must be passed with that bit clear. Records are left alone, so a caller that wants them gone
// calls ReleaseCodeItemResources first, while `set` can still be reached.
void UnloadCode(CodeSectionItemReader* reader, u32 flags) {
  reader->base.table = qr::guest::kItemInterfaceMethods;
  for (CodeSubReader& sub : reader->subs) sub.base.table = qr::guest::kItemInterfaceMethods;
  if ((flags & 1) != 0) MemoryDeallocate2_(reader);
}

// ---- sub-readers ----

u32 GetSubItemsAmount(CodeSubReader* sub) {
  if (sub->resource_table == 0) return 0;
  auto* t = GuestPointer<GameObjectResourceTable>(sub->resource_table);
  u32 n = 0;
  for (u32 i = 0; i < TableCapacity(t); ++i) n += TableRecords(t)[i] != 0 ? 1 : 0;
  return n;
}

// This and the makers below differ only in the class table they pass on, and that table decides
// which load function runs when the bytes arrive. None of them touches the size, so it stays as
// the caller set it.
SectionReaderInterface* GetObjectSectionReader(CodeSubReader* sub, u32 index, ItemRecord* entry,
                                               u32*) {
  return NewItemReader(sub, index, entry, qr::guest::kObjectsSectionReaderMethods);
}
SectionReaderInterface* GetScriptSectionItemReader(CodeSubReader* sub, u32 index, ItemRecord* entry,
                                                   u32*) {
  return NewItemReader(sub, index, entry, qr::guest::kScriptSubItemReaderMethods);
}
SectionReaderInterface* GetAnimationItemReader(CodeSubReader* sub, u32 index, ItemRecord* entry,
                                               u32*) {
  return NewItemReader(sub, index, entry, qr::guest::kAnimationSectionReaderMethods);
}
SectionReaderInterface* GetOgiItemReader(CodeSubReader* sub, u32 index, ItemRecord* entry, u32*) {
  return NewItemReader(sub, index, entry, qr::guest::kOgiReaderMethods);
}
SectionReaderInterface* GetCodeModelSectionReader(CodeSubReader* sub, u32 index, ItemRecord* entry,
                                                  u32*) {
  return NewItemReader(sub, index, entry, qr::guest::kCodeModelSectionReaderMethods);
}
SectionReaderInterface* GetSoundItemSectionReader(CodeSfxItem* owner, u32 index, ItemRecord* entry,
                                                  u32*) {
  // The cast relies on CodeSfxItem and CodeSubReader having the same layout; a field added to one
  // must be added to the other.
  return NewItemReader(reinterpret_cast<CodeSubReader*>(owner), index, entry,
                       qr::guest::kSoundSectionReaderMethods);
}

// ---- load functions ----

void LoadObject(ResourceSectionReader* reader, u32 data, u32 size, u32*) {
  LoadItem(reader, data, size, kObjectResources, [](BinaryReader* br) -> u32 {
    auto* object = QR_NEW(GameObject, "LoadObject");
    if (object == nullptr) return 0;
    // CreateGameObject reads this word before it clears the object and keeps most of its bits, so
    // it must hold a known value by then.
    object->resource = 0;
    return GuestAddress(CreateGameObject(object, AsStream(br)));
  });
}

void LoadScript(ResourceSectionReader* reader, u32 data, u32 size, u32*) {
  // The lowest id bit selects the class: id 7 becomes a MajorScript, id 8 a HeaderScript. It is
  // read before the lambda, which sees only the stream.
  const bool major = (reader->id_word & 1) != 0;
  LoadItem(reader, data, size, kScriptResources, [major](BinaryReader* br) -> u32 {
    if (major) {
      auto* script = QR_NEW(MajorScript, "LoadScript");
      if (script == nullptr) return 0;
      script->base.resource = 0;
      InitGenericScriptInfo(&script->base);
      // Written after the shared initialiser, so the table of the concrete class is in place when
      // the stream is read.
      script->base.table = qr::guest::kMajorScriptMethods;
      script->data = 0;
      ReadMainScript(script, AsStream(br));
      return GuestAddress(script);
    }
    auto* script = QR_NEW(HeaderScript, "LoadScript");
    if (script == nullptr) return 0;
    script->base.resource = 0;
    InitGenericScriptInfo(&script->base);
    script->base.table = qr::guest::kHeaderScriptMethods;
    ReadHeaderScript(script, AsStream(br));
    return GuestAddress(script);
  });
}

void LoadAnimation(ResourceSectionReader* reader, u32 data, u32 size, u32*) {
  LoadItem(reader, data, size, kAnimationResources, [](BinaryReader* br) -> u32 {
    auto* w = static_cast<u32*>(QR_ALLOCATE(36, "LoadAnimation"));
    if (w == nullptr) return 0;
    // The record is handled as nine plain words. All start at 0 except words 1, 5 and 8, which
    // start as all ones before ReadAnimation fills the record.
    memset(w, 0, 36);
    w[1] = w[5] = w[8] = 0xFFFFFFFFu;
    ReadAnimation(w, br);
    return GuestAddress(w);
  });
}

void LoadOgi(ResourceSectionReader* reader, u32 data, u32 size, u32*) {
  LoadItem(reader, data, size, kOgiResources, [](BinaryReader* br) -> u32 {
    auto* w = static_cast<u32*>(QR_ALLOCATE(144, "LoadOgi"));
    if (w == nullptr) return 0;
    memset(w, 0, 144);
    // A placeholder until Register stores the id word here; the other 35 words start at 0.
    w[1] = 0xFFFFFFFFu;
    ReadOgi(w, br);
    return GuestAddress(w);
  });
}

void LoadCodeModel(ResourceSectionReader* reader, u32 data, u32 size, u32*) {
  LoadItem(reader, data, size, kCodeModelResources, [](BinaryReader* br) -> u32 {
    auto* model = QR_NEW(CodeModel, "LoadCodeModel");
    if (model == nullptr) return 0;
    // Set by hand because the memory comes straight from the allocator; GameObjectBuilderBuild
    // zero-fills its model before the same initialiser instead.
    model->resource = 0;
    InitDefaultCodeModel(model);
    ReadCodeModel(model, AsStream(br));
    return GuestAddress(model);
  });
}

// The kind passed on matters only if Register has to destroy the record. The table that receives
// the sound comes from the reader.
void LoadSound(SoundSectionReader* reader, u32 data, u32 size, u32*) {
  LoadItem(reader, data, size, kSoundResources, [](BinaryReader* br) -> u32 {
    auto* sound = QR_NEW(SoundItem, "LoadSound");
    if (sound == nullptr) return 0;
    sound->header = 0;
    return GuestAddress(GameSoundConstruct(sound, AsStream(br)));
  });
}

// ---- class tables ----

namespace {

// Any version other than 1 is answered with 0, which refuses the section.
s32 AcceptsVersionOne(void*, u32 version) { return version == kSubSectionVersion ? 1 : 0; }
void IgnoreCount(void*, u32) {}
void IgnoreEnd(void*, u32, u32, u32) {}

// Ignores the bytes that were fetched and works from the type and position saved when the reader
// was made.
void LoadNamedSubSection(CodeSubSectionReader* r, u32, u32, u32*) {
  LoadCodeSubSection(r->reader, r->type, r->position);
}
// The readers hold only numbers and borrowed addresses, so the base destructor is enough for all
// of them.
void DestroyResourceSectionReader(SectionReaderInterface* source, u32 flags) {
  SectionReaderInterface_dtor(source, flags);
}
void Nothing(void*, u32, u32, u32*) {}

// The item count and the end of the section need no action here, as each sub-section is queued on
// its own.
const ClassTableSlot kCodeItemSlots[] = {
    QR_SLOT_METHOD(owner_slot::kDestroy, 0, &UnloadCode),
    QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &AcceptsVersionOne),
    QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, &GetCodeSubSectionReader),
    QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &IgnoreCount),
    QR_SLOT_METHOD(owner_slot::kEndSection, 0, &IgnoreEnd),
};
QR_CLASS_TABLE(CodeSectionItemReader, qr::guest::kCodeSectionItemReaderMethods, kCodeItemSlots);

// A failed load does nothing: the sub-section is simply not queued.
const ClassTableSlot kCodeSubSectionReaderSlots[] = {
    QR_SLOT_METHOD(source_slot::kDestroy, 0, &DestroyResourceSectionReader),
    QR_SLOT_METHOD(source_slot::kDataLoaded, 0, &LoadNamedSubSection),
    QR_SLOT_METHOD(source_slot::kDataFailed, 0, &Nothing),
    {source_slot::kDataFailed + 8, 0, ClassMethod(&Nothing)},
};
QR_CLASS_TABLE(CodeSubSectionReader, qr::guest::kCodeSubSectionReaderMethods,
               kCodeSubSectionReaderSlots);

// The sub-readers share CodeSfxItem's operations but the reader maker.
#define QR_SUB_READER(name, maker)                                                       \
  const ClassTableSlot k##name##Slots[] = {                                              \
      QR_SLOT_METHOD(owner_slot::kDestroy, 0, &DestroyCodeSfxItem),                       \
      QR_SLOT_METHOD(owner_slot::kAcceptsSectionKind, 0, &CodeSfxItemAcceptsSectionKind), \
      QR_SLOT_METHOD(owner_slot::kGetItemReader, 0, maker),                               \
      QR_SLOT_METHOD(owner_slot::kSetItemCount, 0, &CodeSfxItemSetItemCount),             \
      QR_SLOT_METHOD(owner_slot::kEndSection, 0, &CodeSfxItemEndSection),                 \
  }
QR_SUB_READER(ObjectsItemFunctions, &GetObjectSectionReader);
QR_CLASS_TABLE(ObjectsItemFunctions, qr::guest::kObjectsItemFunctionsMethods,
               kObjectsItemFunctionsSlots);
QR_SUB_READER(BehavioursItemReader, &GetScriptSectionItemReader);
QR_CLASS_TABLE(BehavioursItemReader, qr::guest::kBehavioursItemReaderMethods,
               kBehavioursItemReaderSlots);
QR_SUB_READER(AnimationItemReader, &GetAnimationItemReader);
QR_CLASS_TABLE(AnimationItemReader, qr::guest::kAnimationItemReaderMethods,
               kAnimationItemReaderSlots);
QR_SUB_READER(OgiItemReader, &GetOgiItemReader);
QR_CLASS_TABLE(OgiItemReader, qr::guest::kOgiItemReaderMethods, kOgiItemReaderSlots);
QR_SUB_READER(CodeModelItemReader, &GetCodeModelSectionReader);
QR_CLASS_TABLE(CodeModelItemReader, qr::guest::kCodeModelItemReaderMethods,
               kCodeModelItemReaderSlots);

// One table per item class, alike except for the load function. On failure the slot in the
// resource table stays empty, so a later section may still supply that id.
#define QR_ITEM_READER(name, load)                                               \
  const ClassTableSlot k##name##Slots[] = {                                      \
      QR_SLOT_METHOD(source_slot::kDestroy, 0, &DestroyResourceSectionReader),    \
      QR_SLOT_METHOD(source_slot::kDataLoaded, 0, load),                          \
      QR_SLOT_METHOD(source_slot::kDataFailed, 0, &Nothing),                      \
      {source_slot::kDataFailed + 8, 0, ClassMethod(&Nothing)},                  \
  }
QR_ITEM_READER(ObjectsSectionReader, &LoadObject);
QR_CLASS_TABLE(ObjectsSectionReader, qr::guest::kObjectsSectionReaderMethods,
               kObjectsSectionReaderSlots);
QR_ITEM_READER(ScriptSubItemReader, &LoadScript);
QR_CLASS_TABLE(ScriptSubItemReader, qr::guest::kScriptSubItemReaderMethods,
               kScriptSubItemReaderSlots);
QR_ITEM_READER(AnimationSectionReader, &LoadAnimation);
QR_CLASS_TABLE(AnimationSectionReader, qr::guest::kAnimationSectionReaderMethods,
               kAnimationSectionReaderSlots);
QR_ITEM_READER(OgiReader, &LoadOgi);
QR_CLASS_TABLE(OgiReader, qr::guest::kOgiReaderMethods, kOgiReaderSlots);
QR_ITEM_READER(CodeModelSectionReader, &LoadCodeModel);
QR_CLASS_TABLE(CodeModelSectionReader, qr::guest::kCodeModelSectionReaderMethods,
               kCodeModelSectionReaderSlots);

}  // namespace
