// Stand-ins of the game's sound services (game/platform/pending.h).
#include "game/platform/pending.h"
#include "game/sound/music.h"
#include "game/sound/music_emitters.h"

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

#include "game/sound/music_streams.h"
// No music streams yet: no request is taken, nothing begins or fades.
QR_PENDING_STAND_IN(RequestMusicStream);
s32 RequestMusicStream(s32, MusicRequest*) {
  QR_NOT_BUILT_YET(RequestMusicStream);
  return 0;
}
QR_PENDING_STAND_IN(BeginObjectMusic);
void BeginObjectMusic(InstanceContext*, MusicRequest*, f32) { QR_NOT_BUILT_YET(BeginObjectMusic); }
QR_PENDING_STAND_IN(FadeMusicChannel);
void FadeMusicChannel(s32, f32) { QR_NOT_BUILT_YET(FadeMusicChannel); }
