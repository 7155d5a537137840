// Recording fakes of the game's sound services not built yet.
#include "game/sound/music.h"
#include "game/sound/music_emitters.h"
#include "game/testkit/qtest.h"

void UpdateMusicEmitters() { qt::NeighbourCall("UpdateMusicEmitters", 0); }
void StopMusicEmitters() { qt::NeighbourCall("StopMusicEmitters", 0); }
void UpdatePlayingSounds(bool paused, f32 dt) {
  qt::NeighbourCall("UpdatePlayingSounds", 0, static_cast<u32>(paused),
                    __builtin_bit_cast(u32, dt));
}
// A player has no work left unless the test queued answers.
s32 UpdateMusic(MusicPlayer* player, bool paused, f32 dt) {
  return static_cast<s32>(qt::NeighbourCall("UpdateMusic", 0, player, static_cast<u32>(paused),
                                            __builtin_bit_cast(u32, dt)));
}
s32 PlayMusicRequest(s32 slot, const MusicRequest* request) {
  return static_cast<s32>(qt::NeighbourCall("PlayMusicRequest", 0, slot, request));
}

#include "game/sound/music_streams.h"
#include "game/sound/sound_core.h"
// The request is recorded by its contents (channel, word, the two volumes' and the fade's bits):
// callers hand over a record on their stack.
s32 RequestMusicStream(s32 channel, MusicRequest* r) {
  return static_cast<s32>(qt::NeighbourCall("RequestMusicStream", 1, channel, r->word,
                                            __builtin_bit_cast(u32, r->left),
                                            __builtin_bit_cast(u32, r->right),
                                            __builtin_bit_cast(u32, r->fade_time)));
}
void BeginObjectMusic(InstanceContext* context, MusicRequest* r, f32 value) {
  qt::NeighbourCall("BeginObjectMusic", 0, context, r->word, __builtin_bit_cast(u32, r->left),
                    __builtin_bit_cast(u32, r->right), __builtin_bit_cast(u32, r->fade_time),
                    __builtin_bit_cast(u32, value));
}
void FadeMusicChannel(s32 channel, f32 seconds) {
  qt::NeighbourCall("FadeMusicChannel", 0, channel, __builtin_bit_cast(u32, seconds));
}
