// Stand-ins of the game's sound services (game/platform/pending.h).
#include "game/libc/string.h"
#include "game/platform/pending.h"
#include "game/sound/sound_item.h"

// No sound items exist yet: nothing to destroy.
QR_PENDING_STAND_IN(DestroySoundItem);
void DestroySoundItem(SoundItem*, u32) { QR_NOT_BUILT_YET(DestroySoundItem); }

// Until the sound code exists a sound item is an empty record: no bank, no name, id -1.
QR_PENDING_STAND_IN(InitSoundItem);
SoundItem* InitSoundItem(SoundItem* block, BinaryReader*) {
  QR_NOT_BUILT_YET(InitSoundItem);
  memset(block, 0, sizeof(SoundItem));
  block->sound_id = -1;
  return block;
}
