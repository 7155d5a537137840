// Destruction of resource records: the tables' own operations, the set's destructor and the
// per-frame step of deferred deletion over the set's rings and the nine graphics rings.
#include "game/animation/animation_records.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/graphics/graphics_deletes.h"
#include "game/guest_map.h"
#include "game/loading/chunk_strings.h"
#include "game/loading/resource_set.h"
#include "game/loading/sound_section.h"
#include "game/platform/ports.h"
#include "game/objects/code_model.h"
#include "game/objects/game_object.h"
#include "game/script/script_records.h"
#include "game/sound/game_sound.h"

namespace {

constexpr u32 kBaseTableOffset = 48;
constexpr u32 kKindTables[kResourceKinds] = {
    qr::guest::kObjectTableMethods,    qr::guest::kScriptTableMethods,
    qr::guest::kAnimationTableMethods, qr::guest::kOgiTableMethods,
    qr::guest::kCodeModelTableMethods, qr::guest::kSoundTableMethods,
};

void ReleaseGameObject(void* record) { DestroyGameObject(static_cast<GameObject*>(record), 3); }
void ReleaseScript(void* record) {
  CallClassTableAt(record, GenericScriptInfo::kTableWord, kScriptDestroySlot, 3u);
}
void ReleaseAnimation(void* record) { DestroyAnimation(record, 3); }
void ReleaseOgi(void* record) { DestroyOGI(record, 3); }

using Deleter = void (*)(void*);
Deleter KindDeleter(u32 kind) {
  switch (kind) {
    case kObjectResources: return &ReleaseGameObject;
    case kScriptResources: return &ReleaseScript;
    case kAnimationResources: return &ReleaseAnimation;
    case kOgiResources: return &ReleaseOgi;
    case kCodeModelResources: return &ReleaseCodeModel;
    case kSoundResources: return &ReleaseSound;
    default: return nullptr;
  }
}

void DeleteRigidModelRecord(void* record) {
  Platform::Graphics::DeleteRigidModel(static_cast<RigidModel*>(record));
}
void DeleteMeshRecord(void* record) {
  Platform::Graphics::DeleteMesh(static_cast<RigidModel*>(record));
}

// Destroys every record of a table of the kind and clears its slot; the capacity is read again
// after each destruction (one record's destruction may release others).
void ReleaseEntries(GameObjectResourceTable* t, u32 kind) {
  const Deleter deleter = KindDeleter(kind);
  if (deleter == nullptr || t->records == 0) return;
  for (u32 i = 0; i < TableCapacity(t); ++i) {
    u32* slot = TableRecords(t) + i;
    if (*slot == 0) continue;
    const u32 record = *slot;
    *slot = 0;
    deleter(GuestPointer<void>(record));
  }
}

void FreeRing(DeletionQueue* ring, u32 kind) {
  if (ring == nullptr) return;
  DrainDeletions(ring, KindDeleter(kind));
  MemoryDeallocate2_(ring);
}

// A kind's base class table lies 48 bytes after its derived one.
u32 BaseTableOf(u32 table) {
  for (u32 k = 0; k < kResourceKinds; ++k) {
    if (table == kKindTables[k]) return table + kBaseTableOffset;
  }
  return table;
}

}  // namespace

void DestroyResourceRecord(ResourceKind kind, u32 record) {
  const Deleter deleter = KindDeleter(kind);
  if (deleter != nullptr && record != 0) deleter(GuestPointer<void>(record));
}

void DestroyResourceTable(GameObjectResourceTable* t, u32 flags) {
  const ResourceKind kind = TableKind(t);
  if (kind < kResourceKinds) t->table = BaseTableOf(t->table);
  ReleaseEntries(t, kind);
  if (t->records != 0) MemoryDeallocate_(GuestPointer<void>(t->records));
  if (t->ids != 0) MemoryDeallocate_(GuestPointer<void>(t->ids));
  t->records = 0;
  t->ids = 0;
  if ((flags & 1) != 0) MemoryDeallocate2_(t);
}

void ReleaseAllTableResources(GameObjectResourceTable* t) { ReleaseEntries(t, TableKind(t)); }

void ResolveTableScripts(GameObjectResourceTable* t, u32 count) {
  if (t->ids == 0) return;
  const u32 n = count < TableCapacity(t) ? count : TableCapacity(t);
  for (u32 i = 0; i < n; ++i) {
    const u32 script = TableRecord(t, TableIds(t)[i]);
    if (script != 0)
      CallClassTableAt(GuestPointer<void>(script), GenericScriptInfo::kTableWord, kScriptLinkSlot,
                       GuestAddress(t));
  }
}

// The scripts' section end: the link step over the scripts the section just loaded (its handed-out
// items, listed first in the id array). The pre-read pass of the next scripts section links the
// same ids; a header script links once (its resolved bit), so only the time differs: without
// this, the header scripts of a chunk's one scripts section stay unlinked, and start nothing,
// until some later section of scripts is read.
void LinkSectionScripts(GameObjectResourceTable* t, u32 handed_out, u32, u32) {
  ResolveTableScripts(t, handed_out);
}

void QueueSoundDataReaders(GameObjectResourceTable* t, u32 count, u32, u32 base) {
  if (t->ids == 0) return;
  const u32 n = count < TableCapacity(t) ? count : TableCapacity(t);
  for (u32 i = 0; i < n; ++i) {
    const u32 sound = TableRecord(t, TableIds(t)[i]);
    if (sound != 0) QueueSoundBank(GuestPointer<GameSound>(sound), base);
  }
}

void ReleaseAllCodeResources(GameResourcesPrototype* set) {
  for (GameObjectResourceTable* t : set->tables) {
    if (t != nullptr)
      CallClassTableAt(t, GameObjectResourceTable::kTableWord, table_slot::kReleaseAll);
  }
  for (u32 i = 0; i < set->voice_count; ++i) {
    if (GameObjectResourceTable* t = VoiceTable(set, i))
      CallClassTableAt(t, GameObjectResourceTable::kTableWord, table_slot::kReleaseAll);
  }
}

void DestroyGameResourcesPrototype(GameResourcesPrototype* set, u32 flags) {
  set->table = qr::guest::kGameResourcesPrototypeMethods;
  for (u32 k = 0; k < kResourceKinds; ++k) {
    if (set->tables[k] != nullptr) DestroyResourceTable(set->tables[k], 3);
    set->tables[k] = nullptr;
  }
  for (u32 k = 0; k < kResourceKinds; ++k) {
    FreeRing(set->rings[k], k);
    set->rings[k] = nullptr;
  }
  if (set->voices != 0) {
    for (u32 i = 0; i < set->voice_count; ++i) {
      auto* t = GuestPointer<GameObjectResourceTable>(GuestPointer<u32>(set->voices)[i]);
      if (t != nullptr) DestroyResourceTable(t, 3);
    }
    MemoryDeallocate_(GuestPointer<void>(set->voices));
    set->voices = 0;
  }
  if (set->voice_rings != 0) {
    for (u32 i = 0; i < set->voice_count; ++i) {
      FreeRing(GuestPointer<DeletionQueue>(GuestPointer<u32>(set->voice_rings)[i]),
               kSoundResources);
    }
    MemoryDeallocate_(GuestPointer<void>(set->voice_rings));
    set->voice_rings = 0;
  }
  if (qr::guest::GameResourcesObjectPointer() == GuestAddress(set))
    qr::guest::GameResourcesObjectPointer() = 0;
  if ((flags & 1) != 0) MemoryDeallocate2_(set);
}

void DestroyGameResources(GameResourcesPrototype* set, u32 flags) {
  set->table = qr::guest::kGameResourcesMethods;
  DestroyGameResourcesPrototype(set, flags);
}

s32 ResourcesStep(GameResourcesPrototype* set) {
  for (u32 k = 0; k < kResourceKinds; ++k) {
    if (DeleteOldest(set->rings[k], KindDeleter(k)) != 0) return 1;
  }
  bool any = false;
  for (u32 i = 0; i < set->voice_count && set->voice_rings != 0; ++i) {
    if (DeleteOldest(VoiceRing(set, i), &ReleaseSound) != 0) any = true;
  }
  if (any) return 1;
  // Each graphics ring gives up its oldest record in the same step.
  s32 found = 0;
  found |= DeleteOldestGraphics<MaterialResource>(GraphicsRing(0));
  found |= DeleteOldestGraphics<GameTexture>(GraphicsRing(1));
  found |= DeleteOldestGraphics<RigidModelData>(GraphicsRing(2));
  found |= DeleteOldest(GraphicsRing(3), &DeleteRigidModelRecord);
  found |= DeleteOldestGraphics<Skin>(GraphicsRing(4));
  found |= DeleteOldestGraphics<BlendSkin>(GraphicsRing(5));
  found |= DeleteOldestGraphics<Sky>(GraphicsRing(6));
  found |= DeleteOldest(GraphicsRing(7), &DeleteMeshRecord);
  found |= DeleteOldestGraphics<Lod>(GraphicsRing(8));
  return found != 0 ? 1 : 0;
}

namespace {

void SetStep(GameResourcesPrototype* set, u32) { ResourcesStep(set); }

const ClassTableSlot kPrototypeSlots[] = {
    QR_SLOT_METHOD(kSetDestroySlot, 0, &DestroyGameResourcesPrototype),
    QR_SLOT_METHOD(kSetStepSlot, 0, &SetStep),
};
QR_CLASS_TABLE(GameResourcesPrototype, qr::guest::kGameResourcesPrototypeMethods, kPrototypeSlots);
// Its slot 2 is the code models' registration (game/loading/resource_hooks.cpp).
const ClassTableSlot kGameResourcesSlots[] = {
    QR_SLOT_METHOD(kSetDestroySlot, 0, &DestroyGameResources),
};
QR_CLASS_TABLE(GameResources, qr::guest::kGameResourcesMethods, kGameResourcesSlots);

void NoResolve(GameObjectResourceTable*, u32) {}
void NoQueue(GameObjectResourceTable*, u32, u32, u32) {}

// Derived and base class tables of each kind (the base's entries serve a table being destroyed).
#define QR_TABLE_SLOTS(name, resolve, queue)                                                   \
  const ClassTableSlot k##name##Slots[] = {                                                    \
      QR_SLOT_METHOD(table_slot::kDestroy, 0, &DestroyResourceTable),                          \
      QR_SLOT_METHOD(table_slot::kReleaseAll, 0, &ReleaseAllTableResources),                   \
      QR_SLOT_METHOD(table_slot::kItemCount, 0, resolve),                                      \
      QR_SLOT_METHOD(table_slot::kSectionEnd, 0, queue),                                       \
      {kBaseTableOffset + table_slot::kDestroy, 0, ClassMethod(&DestroyResourceTable)},        \
      {kBaseTableOffset + table_slot::kReleaseAll, 0, ClassMethod(&ReleaseAllTableResources)}, \
  }

QR_TABLE_SLOTS(ObjectTable, &NoResolve, &NoQueue);
QR_CLASS_TABLE(ObjectTable, qr::guest::kObjectTableMethods, kObjectTableSlots);
QR_TABLE_SLOTS(ScriptTable, &ResolveTableScripts, &LinkSectionScripts);
QR_CLASS_TABLE(ScriptTable, qr::guest::kScriptTableMethods, kScriptTableSlots);
QR_TABLE_SLOTS(AnimationTable, &NoResolve, &NoQueue);
QR_CLASS_TABLE(AnimationTable, qr::guest::kAnimationTableMethods, kAnimationTableSlots);
QR_TABLE_SLOTS(OgiTable, &NoResolve, &NoQueue);
QR_CLASS_TABLE(OgiTable, qr::guest::kOgiTableMethods, kOgiTableSlots);
QR_TABLE_SLOTS(CodeModelTable, &NoResolve, &NoQueue);
QR_CLASS_TABLE(CodeModelTable, qr::guest::kCodeModelTableMethods, kCodeModelTableSlots);
QR_TABLE_SLOTS(SoundTable, &NoResolve, &QueueSoundDataReaders);
QR_CLASS_TABLE(SoundTable, qr::guest::kSoundTableMethods, kSoundTableSlots);

}  // namespace

// The frame housekeeping's step of the old resource set's teardown (ResourcesStep).
QR_RETAIL_PORT(0x002651A0, ResourcesStep);
