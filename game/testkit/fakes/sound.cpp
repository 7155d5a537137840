// Recording fakes of the game's sound services.
#include "game/core/heap.h"
#include "game/loading/stream.h"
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
