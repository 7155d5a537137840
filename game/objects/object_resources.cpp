#include "game/objects/object_resources.h"

#include "game/animation/animation_records.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/resource_set.h"
#include "game/objects/chunk_table.h"
#include "game/objects/code_model.h"
#include "game/objects/game_object.h"
#include "game/script/script_records.h"
#include "game/sound/game_sound.h"

namespace {

constexpr u32 kLoadOrder[] = {kReferencedObjects,    kReferencedOgis,    kReferencedAnimations,
                              kReferencedCodeModels, kReferencedScripts, kReferencedSounds};
constexpr u32 kLists = sizeof(kLoadOrder) / sizeof(kLoadOrder[0]);

ResourceKind KindOfList(u32 list) {
  switch (list) {
    case kReferencedObjects: return kObjectResources;
    case kReferencedOgis: return kOgiResources;
    case kReferencedAnimations: return kAnimationResources;
    case kReferencedCodeModels: return kCodeModelResources;
    case kReferencedScripts: return kScriptResources;
    default: return kSoundResources;
  }
}

// The table an id of a list resolves in: a sound id the sound table does not hold is a voice.
GameObjectResourceTable* TableFor(const GameResourcesPrototype* set, ResourceKind kind, u32 id) {
  GameObjectResourceTable* t = set->tables[kind];
  if (kind != kSoundResources || TableRecord(t, id) != 0) return t;
  return CurrentVoiceTable(set);
}

// The empty record of a kind for an id not loaded yet (0 when the heap has no room).
u32 MakeEmpty(ResourceKind kind, u32 id) {
  u32 record = 0;
  switch (kind) {
    case kObjectResources: {
      auto* o = ZeroFilled(QR_NEW(GameObject, "MakeEmpty"));
      if (o != nullptr) InitDefaultGameObject(o);
      record = GuestAddress(o);
      break;
    }
    case kOgiResources: {
      void* r = ZeroFilled(QR_ALLOCATE(144, "MakeEmpty"), 144);
      if (r != nullptr) InitOGI(r);
      record = GuestAddress(r);
      break;
    }
    case kAnimationResources: {
      void* r = ZeroFilled(QR_ALLOCATE(36, "MakeEmpty"), 36);
      if (r != nullptr) InitAnimation(r);
      record = GuestAddress(r);
      break;
    }
    case kCodeModelResources: {
      auto* m = ZeroFilled(QR_NEW(CodeModel, "MakeEmpty"));
      if (m != nullptr) InitDefaultCodeModel(m);
      record = GuestAddress(m);
      break;
    }
    case kScriptResources:
      if ((id & 1) != 0) {
        auto* s = ZeroFilled(QR_NEW(MajorScript, "MakeEmpty"));
        if (s != nullptr) {
          InitGenericScriptInfo(&s->base);
          s->base.table = qr::guest::kMajorScriptMethods;
          s->data = 0;
        }
        record = GuestAddress(s);
      } else {
        auto* s = ZeroFilled(QR_NEW(HeaderScript, "MakeEmpty"));
        if (s != nullptr) InitHeaderScript(s);
        record = GuestAddress(s);
      }
      break;
    default: record = GuestAddress(ZeroFilled(QR_NEW(GameSound, "MakeEmpty"))); break;
  }
  if (record != 0) GuestPointer<u32>(record)[1] = id & ~0x8000u;
  return record;
}

void Acquire(GameObjectResourceTable* t, ResourceKind kind, u32 id) {
  u32* slot = TableSlot(t, id);
  if (slot == nullptr) return;  // no slot for the id in this table
  u32 record = *slot;
  if (record == 0) record = MakeEmpty(kind, id);
  if (record == 0) return;
  u32& word = *GuestPointer<u32>(record);
  word = (word & ~(kResourceUsers | kResourceAskedAgain)) | ((word + 1) & kResourceUsers);
  *slot = record;
}

void Release(GameObjectResourceTable* t, ResourceKind kind, u32 id) {
  u32* slot = TableSlot(t, id);
  if (slot == nullptr || *slot == 0) return;
  const u32 record = *slot;
  u32& word = *GuestPointer<u32>(record);
  const u32 before = word;
  word = (word & ~kResourceUsers) | ((word - 1) & kResourceUsers);
  if ((before & kResourceAskedAgain) != 0 || (before & kResourceUsers) != 1) return;
  *slot = 0;
  // A full ring cannot take the record: it is destroyed at once.
  if (t->ring == nullptr || !PushDeletion(t->ring, record)) DestroyResourceRecord(kind, record);
}

template <typename Step>
void WalkList(const GameResourcesPrototype* set, const ResourceReferences* references, u32 list,
              u32 own, Step step) {
  const ResourceKind kind = KindOfList(list);
  IdChain* head = references->lists[list];
  if (head == nullptr || set->tables[kind] == nullptr || head->link == 0) return;
  IdChainIterator it;
  InitIdChainIterator(&it, head);
  for (IdChainIteratorFirst(&it); !IdChainIteratorIsDone(&it); IdChainIteratorNext(&it)) {
    const u32 id = *GetNextObjectElemIdAddress(&it);
    if (id == kNoResourceId) continue;
    if (kind == kObjectResources && id == own) continue;
    GameObjectResourceTable* t = TableFor(set, kind, id);
    if (t != nullptr) step(t, kind, id);
  }
}

GameObject* ListedObject(const GameResourcesPrototype* set, u16 id) {
  if (id == kNoResourceId) return nullptr;
  return GuestPointer<GameObject>(TableRecord(set->tables[kObjectResources], id));
}

}  // namespace

void LoadObjectResources(ResourceReferences* references, const u16* own_id,
                         GameResourcesPrototype* set) {
  const u32 own = *own_id;
  if (references != nullptr) {
    for (u32 i = 0; i < kLists; ++i) WalkList(set, references, kLoadOrder[i], own, &Acquire);
  }
  if (own != kNoResourceId && set->tables[kObjectResources] != nullptr) {
    Acquire(set->tables[kObjectResources], kObjectResources, own);
  }
}

void UnloadObjectResources(ResourceReferences* references, const u16* own_id,
                           GameResourcesPrototype* set) {
  const u32 own = *own_id;
  if (references != nullptr) {
    for (u32 i = kLists; i > 0; --i) WalkList(set, references, kLoadOrder[i - 1], own, &Release);
  }
  if (own != kNoResourceId && set->tables[kObjectResources] != nullptr) {
    Release(set->tables[kObjectResources], kObjectResources, own);
  }
}

void LoadObjectResourcesOfList(u32 resources, ObjectIdList* list) {
  auto* set = GuestPointer<GameResourcesPrototype>(resources);
  if (set == nullptr || list == nullptr) return;
  const u32 n = list->count < kMostChunkObjectIds ? list->count : kMostChunkObjectIds;
  for (u32 i = 0; i < n; ++i) {
    if (GameObject* object = ListedObject(set, list->ids[i]))
      LoadObjectResources(object->references, &list->ids[i], set);
  }
}

void ReleaseObjectResourcesOfList(u32 resources, ObjectIdList* list) {
  auto* set = GuestPointer<GameResourcesPrototype>(resources);
  if (set == nullptr || list == nullptr) return;
  const u32 n = list->count < kMostChunkObjectIds ? list->count : kMostChunkObjectIds;
  for (u32 i = 0; i < n; ++i) {
    if (GameObject* object = ListedObject(set, list->ids[i]))
      UnloadObjectResources(object->references, &list->ids[i], set);
  }
}
