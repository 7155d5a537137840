// Game sounds: construction from the item data, destruction, and the sound item builder.
#include "game/sound/game_sound.h"

#include "game/core/heap.h"
#include "game/loading/stream.h"
#include "game/platform/platform.h"

namespace {
// Both constructors start here. The header is masked, not set, so its upper 14 bits must already
// hold their value; the name is overwritten without StringDelete.
void ClearSound(GameSound* sound) {
  sound->header &= kGameSoundHeaderKept;
  sound->sound_id = -1;
  sound->flags = 0;
  sound->name = GameString{};
}
}  // namespace

GameSound* GameSoundConstructEmpty(GameSound* sound) {
  ClearSound(sound);
  sound->bank_size = 0;
  sound->bank_offset = 0;
  return sound;
}

GameSound* GameSoundConstruct(GameSound* sound, Stream* stream) {
  ClearSound(sound);
  GameSoundRead(sound, stream);
  return sound;
}

void ReadSoundParameters(u16* fields, Stream* stream) {
  for (u32 i = 0; i < 5; ++i) StreamReadShort(stream, &fields[i]);
}

void GameSoundRead(GameSound* sound, Stream* stream) {
  // Read only to move the stream past the item's first word to the parameters.
  u32 ignored = 0;
  StreamReadUInt(stream, &ignored);
  u16 fields[5] = {};
  ReadSoundParameters(fields, stream);
  sound->base_pitch = fields[0];
  sound->attack_rate = fields[1];
  // Fields 2 to 4 land in parameters[0] to parameters[2].
  for (u32 i = 0; i < 3; ++i) sound->parameters[i] = fields[2 + i];
  s32 words[2] = {};
  StreamReadInt(stream, &words[0]);
  StreamReadInt(stream, &words[1]);
  sound->bank_size = u32(words[0]);
  sound->bank_offset = u32(words[1]);
}

void GameSoundDestroy(GameSound* sound, u32 flags) {
  // A sound still at id -1 passes 0xFFFFFFFF here.
  Platform::Audio::ReleaseSound(u32(sound->sound_id));
  StringDelete(&sound->name);
  // Freed last, because the id and name are read from the record itself.
  if ((flags & 1) != 0) MemoryDeallocate_(sound);
}
