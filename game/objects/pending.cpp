// Stand-ins of the objects and resources services (game/platform/pending.h).
#include "game/objects/code_model.h"
#include "game/objects/object_resources.h"
#include "game/objects/sound_resources.h"
#include "game/platform/pending.h"

// No code models exist yet: nothing to destroy.
QR_PENDING_STAND_IN(ReleaseCodeModelItem);
void ReleaseCodeModelItem(CodeModel*, u32) { QR_NOT_BUILT_YET(ReleaseCodeModelItem); }

// No object's resources are loaded yet: nothing to release.
QR_PENDING_STAND_IN(ReleaseObjectResourcesOfList);
void ReleaseObjectResourcesOfList(u32, ObjectIdList*) { QR_NOT_BUILT_YET(ReleaseObjectResourcesOfList); }

// No sound table takes items yet: every sound item is skipped.
QR_PENDING_STAND_IN(GetSoundItemSectionReader);
SectionReaderInterface* GetSoundItemSectionReader(CodeSfxItem*, u32, ItemRecord*, u32*) {
  QR_NOT_BUILT_YET(GetSoundItemSectionReader);
  return nullptr;
}

QR_PENDING_STAND_IN(LoadSound);
void LoadSound(SoundSectionReader*, u32, u32, u32*) { QR_NOT_BUILT_YET(LoadSound); }
