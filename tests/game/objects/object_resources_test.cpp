// Acquiring and releasing a game object's resources: every kind's list, the own id, empty records
// for ids not loaded yet, use counts across instances, the kept-by-section bit, sounds against
// voices by speech language, full rings, and ids that name no slot.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/loading/resource_set.h"
#include "game/objects/chunk_table.h"
#include "game/objects/code_model.h"
#include "game/objects/game_object.h"
#include "game/objects/object_resources.h"
#include "game/script/script_records.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"

namespace {

GameObjectResourceTable* T(GameResourcesPrototype* set, ResourceKind k) { return set->tables[k]; }

void Load(GameObject* o, GameResourcesPrototype* set) {
  const u16 own = static_cast<u16>(o->id);
  LoadObjectResources(o->references, &own, set);
}
void Unload(GameObject* o, GameResourcesPrototype* set) {
  const u16 own = static_cast<u16>(o->id);
  UnloadObjectResources(o->references, &own, set);
}

}  // namespace

QT_TEST(ObjectResources, AnObjectThatNamesItselfIsAcquiredOnce) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  GameObject* o = qt::GameObjectSpec(2).Reference(kReferencedObjects, 2).Reference(kReferencedObjects, 4)
                      .Register(set);
  Load(o, set);
  QT_EXPECT_EQ(qt::ResourceUsers(T(set, kObjectResources), 2), 1);
  // An object not loaded yet gets a default record under its id.
  auto* made = GuestPointer<GameObject>(TableRecord(T(set, kObjectResources), 4));
  QT_ASSERT_TRUE(made != nullptr);
  QT_EXPECT_EQ(made->id, 4);
  QT_EXPECT_EQ(made->flags, 0x0FFFF000u);
  QT_EXPECT_EQ(qt::ResourceUsers(T(set, kObjectResources), 4), 1);
  Unload(o, set);
  QT_EXPECT_EQ(set->rings[kObjectResources]->count, 2u);
}

QT_TEST(ObjectResources, TwoInstancesCountTwoAndTheSecondReleaseQueues) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  GameObject* o = qt::GameObjectSpec(1)
                      .Reference(kReferencedOgis, 3)
                      .Reference(kReferencedAnimations, 4)
                      .Reference(kReferencedCodeModels, 5)
                      .Reference(kReferencedScripts, 6)
                      .Reference(kReferencedSounds, 7)
                      .Reference(kReferencedUnused, 8)
                      .Register(set);
  qt::PutResourceRecord(T(set, kSoundResources), 7, 44);
  Load(o, set);
  Load(o, set);
  const struct {
    const char* label;
    ResourceKind kind;
    u16 id;
  } held[] = {{"OGI model", kOgiResources, 3},  {"animation", kAnimationResources, 4},
              {"code model", kCodeModelResources, 5}, {"script", kScriptResources, 6},
              {"sound", kSoundResources, 7},     {"the object", kObjectResources, 1}};
  for (const auto& h : held) QT_EXPECT_EQ(qt::ResourceUsers(T(set, h.kind), h.id), 2);
  QT_EXPECT_EQ(TableRecord(T(set, kAnimationResources), 8), 0u);  // the unused list takes no part
  Unload(o, set);
  for (const auto& h : held) QT_EXPECT_EQ(qt::ResourceUsers(T(set, h.kind), h.id), 1);
  for (u32 k = 0; k < kResourceKinds; ++k) QT_EXPECT_EQ(set->rings[k]->count, 0u);
  // A record a later section asked for again stays when its count reaches 0.
  *GuestPointer<u32>(TableRecord(T(set, kAnimationResources), 4)) |= kResourceAskedAgain;
  Unload(o, set);
  for (const auto& h : held) {
    const bool kept = h.kind == kAnimationResources;
    QT_EXPECT_EQ(TableRecord(T(set, h.kind), h.id) != 0, kept);
    QT_EXPECT_EQ(set->rings[h.kind]->count, kept ? 0u : 1u);
  }
  QT_EXPECT_EQ(qt::ResourceUsers(T(set, kAnimationResources), 4), 0);
  // The rings hand them to their destructors.
  const u32 items = qt::HeapItemsInUse();
  while (ResourcesStep(set) != 0) {
  }
  QT_EXPECT_LT(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(qt::Calls("orve_audio_release_sound"), 1u);
  QT_EXPECT_NE(TableRecord(T(set, kAnimationResources), 4), 0u);  // kept, not destroyed
}

QT_TEST(ObjectResources, AnAcquireClearsTheAskedAgainBitAndCountsWrap) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  GameObject* o = qt::GameObjectSpec(1).Reference(kReferencedOgis, 3).Register(set);
  const u32 ogi = qt::PutResourceRecord(T(set, kOgiResources), 3, 144);
  *GuestPointer<u32>(ogi) = 0x00F2FFFFu;  // bit 17 set, 0xFFFF users, other bits kept
  Load(o, set);
  QT_EXPECT_EQ(*GuestPointer<u32>(ogi), 0x00F00000u);
  // Releasing a record whose count is 0 wraps it and frees nothing.
  Unload(o, set);
  QT_EXPECT_EQ(*GuestPointer<u32>(ogi), 0x00F0FFFFu);
  QT_EXPECT_EQ(TableRecord(T(set, kOgiResources), 3), ogi);
}

QT_TEST(ObjectResources, SoundsResolveInTheSoundTableElseInTheCurrentLanguagesVoices) {
  const struct {
    const char* label;
    u32 language;
    bool voice_made;
  } cases[] = {{"language 0", 0, true}, {"language 1", 1, true}, {"past the voice tables", 2, false}};
  for (const auto& c : cases) {
    GameResourcesPrototype* set = qt::NewResourceSet();  // two voice tables
    qr::guest::CurrentLanguageIndex() = c.language;
    GameObject* o = qt::GameObjectSpec(1).Reference(kReferencedSounds, 7).Reference(kReferencedSounds, 8).Register(set);
    qt::PutResourceRecord(T(set, kSoundResources), 7, 44);
    Load(o, set);
    QT_EXPECT_EQ(qt::ResourceUsers(T(set, kSoundResources), 7), 1);
    QT_EXPECT_EQ(TableRecord(T(set, kSoundResources), 8), 0u);
    for (u32 v = 0; v < 2; ++v) {
      const bool here = c.voice_made && v == c.language;
      QT_EXPECT_EQ(qt::ResourceUsers(VoiceTable(set, v), 8), here ? 1 : -1);
    }
    Unload(o, set);
    QT_EXPECT_EQ(set->rings[kSoundResources]->count, 1u);
    if (c.voice_made) {
      QT_EXPECT_EQ(VoiceRing(set, c.language)->count, 1u);
      QT_EXPECT_EQ(TableRecord(VoiceTable(set, c.language), 8), 0u);
    }
  }
}

QT_TEST(ObjectResources, PlaceholderScriptsByTheIdsLowBit) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  GameObject* o = qt::GameObjectSpec(1).Reference(kReferencedScripts, 5).Reference(kReferencedScripts, 4).Register(set);
  Load(o, set);
  auto* major = GuestPointer<MajorScript>(TableRecord(T(set, kScriptResources), 5));
  auto* header = GuestPointer<HeaderScript>(TableRecord(T(set, kScriptResources), 4));
  QT_ASSERT_TRUE(major != nullptr && header != nullptr);
  QT_EXPECT_EQ(major->base.table, qr::guest::kMajorScriptMethods);
  QT_EXPECT_EQ(major->data, 0u);
  QT_EXPECT_EQ(major->base.item, 5);
  QT_EXPECT_EQ(header->base.table, qr::guest::kHeaderScriptMethods);
  QT_EXPECT_EQ(header->base.item, 4);
  QT_EXPECT_EQ(header->base.resource & kResourceUsers, 1u);
  // Both are destroyed through their own class tables when released.
  const u32 items = qt::HeapItemsInUse();
  Unload(o, set);
  while (ResourcesStep(set) != 0) {
  }
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 5);  // the two scripts; the object, its references and its list
}

QT_TEST(ObjectResources, IdsThatNameNoSlotAreNeverAcquired) {
  GameResourcesPrototype* set = qt::NewResourceSet();  // capacity 16 everywhere
  GameObject* o = qt::GameObjectSpec(1)
                      .Reference(kReferencedOgis, 0xFFFF)
                      .Reference(kReferencedOgis, 16)
                      .Reference(kReferencedOgis, 0x8003)  // bit 15 is not part of the slot
                      .Register(set);
  Load(o, set);
  auto* ogi = GuestPointer<u32>(TableRecord(T(set, kOgiResources), 3));
  QT_ASSERT_TRUE(ogi != nullptr);
  QT_EXPECT_EQ(ogi[1], 3u);  // made with bit 15 of its id cleared
  u32 filled = 0;
  for (u32 i = 0; i < 16; ++i) filled += TableRecord(T(set, kOgiResources), i) != 0 ? 1 : 0;
  QT_EXPECT_EQ(filled, 1u);
  Unload(o, set);
  // An own id past the table, or none at all, acquires nothing of the object itself.
  const u16 far = 40, none = 0xFFFF;
  LoadObjectResources(nullptr, &far, set);
  LoadObjectResources(nullptr, &none, set);
  filled = 0;
  for (u32 i = 0; i < 16; ++i) filled += TableRecord(T(set, kObjectResources), i) != 0 ? 1 : 0;
  QT_EXPECT_EQ(filled, 0u);  // the object itself went to its ring with the release
  QT_EXPECT_EQ(set->rings[kObjectResources]->count, 1u);
}

QT_TEST(ObjectResources, AReleaseIntoAFullRingDestroysTheRecordAtOnce) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  GameObject* o = qt::GameObjectSpec(1).Reference(kReferencedCodeModels, 2).Register(set);
  set->rings[kCodeModelResources]->count = kRingEntries;
  Load(o, set);
  const u32 items = qt::HeapItemsInUse();
  Unload(o, set);
  QT_EXPECT_EQ(TableRecord(T(set, kCodeModelResources), 2), 0u);
  QT_EXPECT_EQ(set->rings[kCodeModelResources]->count, kRingEntries);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);  // the code model went; the object went to its ring
  QT_EXPECT_EQ(set->rings[kObjectResources]->count, 1u);
}

QT_TEST(ObjectResources, AChunksListAcquiresAndReleasesEachListedObject) {
  GameResourcesPrototype* set = qt::NewResourceSet();
  qt::GameObjectSpec(3).Reference(kReferencedOgis, 9).Register(set);
  qt::GameObjectSpec(4).Reference(kReferencedOgis, 9).Register(set);
  auto* list = static_cast<ObjectIdList*>(MemoryAllocate(4 + 2 * 4));
  list->count = 4;
  u16* ids = list->ids;
  ids[0] = 3;
  ids[1] = 0xFFFF;
  ids[2] = 4;
  ids[3] = 11;  // not loaded: names none
  LoadObjectResourcesOfList(GuestAddress(set), list);
  QT_EXPECT_EQ(qt::ResourceUsers(T(set, kOgiResources), 9), 2);
  QT_EXPECT_EQ(qt::ResourceUsers(T(set, kObjectResources), 3), 1);
  QT_EXPECT_EQ(TableRecord(T(set, kObjectResources), 11), 0u);
  ReleaseObjectResourcesOfList(GuestAddress(set), list);
  QT_EXPECT_EQ(TableRecord(T(set, kOgiResources), 9), 0u);
  QT_EXPECT_EQ(set->rings[kObjectResources]->count, 2u);
  ReleaseObjectResourcesOfList(0, list);
  ReleaseObjectResourcesOfList(GuestAddress(set), nullptr);
}
