// Recording fakes of the objects and resources services.
#include "game/core/heap.h"
#include "game/objects/code_model.h"
#include "game/objects/object_resources.h"
#include "game/objects/sound_resources.h"
#include "game/testkit/qtest.h"

// Frees what it is asked to, so that tests of the ring steps see their records go.
void DestroyCodeModel(CodeModel* model, u32 flags) {
  qt::NeighbourCall("DestroyCodeModel", 0, model, flags);
  if ((flags & 1) != 0) MemoryDeallocate_(model);
}

void ReleaseObjectResourcesOfList(u32 resources, ObjectIdList* list) {
  qt::NeighbourCall("ReleaseObjectResourcesOfList", 0, resources, list);
}

void UnloadObjectResources(ResourceReferences* references, const u16* own_id, GameResourcesPrototype* set) {
  qt::NeighbourCall("UnloadObjectResources", 0, references, own_id, set);
}

SectionReaderInterface* GetSoundItemSectionReader(CodeSfxItem* owner, u32 index, ItemRecord* record, u32* size) {
  return GuestPointer<SectionReaderInterface>(
      static_cast<u32>(qt::NeighbourCall("GetSoundItemSectionReader", 0, owner, index, record, size)));
}

void LoadSound(SoundSectionReader* source, u32 data, u32 size, u32* insert_list) {
  qt::NeighbourCall("LoadSound", 0, source, data, size, insert_list);
}
