// Stand-ins of the game's sound services (game/platform/pending.h).
#include "game/libc/string.h"
#include "game/platform/pending.h"
#include "game/sound/instance_sounds.h"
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

// No game sound plays yet: no voice.
QR_PENDING_STAND_IN(GetSoundID_FromObject);
void GetSoundID_FromObject(u16* out, const GameObject*, u32) {
  QR_NOT_BUILT_YET(GetSoundID_FromObject);
  *out = 0xFFFF;
}
QR_PENDING_STAND_IN(PlayInstanceSound);
u8 PlayInstanceSound(u32, u32, InstanceContext*, u32, u32, f32, f32) {
  QR_NOT_BUILT_YET(PlayInstanceSound);
  return kNoVoice;
}
QR_PENDING_STAND_IN(PlaySound_);
void PlaySound_(u32, u32, ChunkData*, const Vector4*, u32, s32, f32, f32) { QR_NOT_BUILT_YET(PlaySound_); }

#include "game/sound/chunk_change.h"
// No voices play yet: nothing to stop.
QR_PENDING_STAND_IN(ResetSoundForChunkChange);
void ResetSoundForChunkChange() { QR_NOT_BUILT_YET(ResetSoundForChunkChange); }

#include "game/sound/sound_update.h"
// No sound to update yet.
QR_PENDING_STAND_IN(UpdateSound);
void UpdateSound(bool, TimeClock*) { QR_NOT_BUILT_YET(UpdateSound); }
