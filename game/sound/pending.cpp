// Stand-ins of the game's sound services (game/platform/pending.h).
#include "game/platform/pending.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/music.h"
#include "game/sound/music_emitters.h"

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

// No music emitters exist yet: nothing to update or stop.
QR_PENDING_STAND_IN(UpdateMusicEmitters);
void UpdateMusicEmitters() { QR_NOT_BUILT_YET(UpdateMusicEmitters); }
QR_PENDING_STAND_IN(StopMusicEmitters);
void StopMusicEmitters() { QR_NOT_BUILT_YET(StopMusicEmitters); }

// No music player runs yet: nothing to step, a player has no work left, a request starts nothing.
QR_PENDING_STAND_IN(UpdatePlayingSounds);
void UpdatePlayingSounds(bool, f32) { QR_NOT_BUILT_YET(UpdatePlayingSounds); }
QR_PENDING_STAND_IN(UpdateMusic);
s32 UpdateMusic(MusicPlayer*, bool, f32) {
  QR_NOT_BUILT_YET(UpdateMusic);
  return 0;
}
QR_PENDING_STAND_IN(PlayMusicRequest);
s32 PlayMusicRequest(s32, const MusicRequest*) {
  QR_NOT_BUILT_YET(PlayMusicRequest);
  return 0;
}
