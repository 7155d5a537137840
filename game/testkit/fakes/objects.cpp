// Recording fakes of the objects and resources services.
#include "game/objects/code_model.h"
#include "game/objects/object_resources.h"
#include "game/objects/sound_resources.h"
#include "game/testkit/qtest.h"

void ReleaseCodeModelItem(CodeModel* model, u32 flags) { qt::NeighbourCall("ReleaseCodeModelItem", 0, model, flags); }

void ReleaseObjectResourcesOfList(u32 resources, ObjectIdList* list) {
  qt::NeighbourCall("ReleaseObjectResourcesOfList", 0, resources, list);
}

SectionReaderInterface* GetSoundItemSectionReader(CodeSfxItem* owner, u32 index, ItemRecord* record, u32* size) {
  return GuestPointer<SectionReaderInterface>(
      static_cast<u32>(qt::NeighbourCall("GetSoundItemSectionReader", 0, owner, index, record, size)));
}

void LoadSound(SoundSectionReader* source, u32 data, u32 size, u32* insert_list) {
  qt::NeighbourCall("LoadSound", 0, source, data, size, insert_list);
}
