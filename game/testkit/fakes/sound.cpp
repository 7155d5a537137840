// Recording fakes of the game's sound services not built yet.
#include "game/objects/game_object.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/music.h"
#include "game/sound/music_emitters.h"
#include "game/testkit/qtest.h"

// The kit's game objects keep their sound ids in their `sounds` array.
void GetSoundID_FromObject(u16* out, const GameObject* object, u32 slot) {
  u16 id = 0xFFFF;
  if (object != nullptr && slot < object->sounds.count && object->sounds.items != 0) {
    id = GuestPointer<u16>(object->sounds.items)[slot];
  }
  *out = static_cast<u16>(qt::NeighbourCall("GetSoundID_FromObject", id, object, slot));
}
u8 PlayInstanceSound(u32 sound, u32 zero, InstanceContext* instance, u32 acoustic, u32 zero2, f32 a,
                     f32 b) {
  return static_cast<u8>(qt::NeighbourCall("PlayInstanceSound", kNoVoice, sound, zero, instance,
                                           acoustic, zero2, __builtin_bit_cast(u32, a),
                                           __builtin_bit_cast(u32, b)));
}
void PlaySound_(u32 sound, u32 zero, ChunkData* chunk, const Vector4* position, u32 acoustic,
                s32 minus_one, f32 a, f32 b) {
  qt::NeighbourCall("PlaySound_", 0, sound, zero, chunk, position, acoustic, minus_one,
                    __builtin_bit_cast(u32, a), __builtin_bit_cast(u32, b));
}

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
