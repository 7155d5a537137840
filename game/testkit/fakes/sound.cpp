// Recording fakes of the game's sound services.
#include "game/core/heap.h"
#include "game/loading/stream.h"
#include "game/objects/game_object.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/sound_item.h"
#include "game/testkit/qtest.h"

// Frees what it is asked to, so that tests of the resource code see their records go.
void DestroySoundItem(SoundItem* sound, u32 flags) {
  qt::NeighbourCall("DestroySoundItem", 0, sound, flags);
  if ((flags & 1) != 0) MemoryDeallocate_(sound);
}

// The call recorded, and a record whose sound id, bank size and bank offset are the first three
// words of the item (the kit's own layout, so that tests can give sounds banks; the sound code's
// item layout is its own).
SoundItem* InitSoundItem(SoundItem* block, BinaryReader* reader) {
  qt::NeighbourCall("InitSoundItem", 0, block, reader);
  *block = SoundItem{};
  block->sound_id = -1;
  Stream* stream = reinterpret_cast<Stream*>(reader);
  StreamReadInt(stream, &block->sound_id);
  StreamReadUInt(stream, &block->bank_size);
  StreamReadUInt(stream, &block->bank_offset);
  return block;
}

// The kit's game objects keep their sound ids in their `sounds` array.
void GetSoundID_FromObject(u16* out, const GameObject* object, u32 slot) {
  u16 id = 0xFFFF;
  if (object != nullptr && slot < object->sounds.count && object->sounds.items != 0) {
    id = GuestPointer<u16>(object->sounds.items)[slot];
  }
  *out = static_cast<u16>(qt::NeighbourCall("GetSoundID_FromObject", id, object, slot));
}
u8 PlayInstanceSound(u32 sound, u32 zero, InstanceContext* instance, u32 acoustic, u32 zero2, f32 a, f32 b) {
  return static_cast<u8>(qt::NeighbourCall("PlayInstanceSound", kNoVoice, sound, zero, instance, acoustic, zero2,
                                           __builtin_bit_cast(u32, a), __builtin_bit_cast(u32, b)));
}
void PlaySound_(u32 sound, u32 zero, ChunkData* chunk, const Vector4* position, u32 acoustic, s32 minus_one, f32 a,
                f32 b) {
  qt::NeighbourCall("PlaySound_", 0, sound, zero, chunk, position, acoustic, minus_one, __builtin_bit_cast(u32, a),
                    __builtin_bit_cast(u32, b));
}

#include "game/sound/chunk_change.h"
void ResetSoundForChunkChange() { qt::NeighbourCall("ResetSoundForChunkChange", 0); }

#include "game/sound/sound_update.h"
void UpdateSound(bool paused, TimeClock* clock) {
  qt::NeighbourCall("UpdateSound", 0, static_cast<u32>(paused), clock);
}
