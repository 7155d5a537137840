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
