/*
 * Copies a script's reverb block into either of a chunk's two settings through one shared helper.
 */
#include "game/world/chunk_reverb.h"

#include "game/loading/chunk_data.h"
#include "game/platform/ports.h"

namespace {

void SetReverb(ChunkSettingsGroup* setting, const ReverbBlock* block) {
  constexpr u32 kTaken = 0x3FFu;
  // A setting word of 0x1C05 and a block word of 0x0102 give 0x1D02: the upper bits stay, the low
  // ten are replaced.
  setting->word = (setting->word & ~kTaken) | (block->word & kTaken);
  setting->a = __builtin_bit_cast(u32, block->first);
  setting->b = __builtin_bit_cast(u32, block->second);
  setting->scale = block->depth;
}

}  // namespace

void SetChunkReverb(ChunkData* chunk, const ReverbBlock* block) {
  SetReverb(&chunk->settings_a, block);
}
void SetChunkBoxReverb(ChunkData* chunk, const ReverbBlock* block) {
  SetReverb(&chunk->settings_b, block);
}

QR_RETAIL_PORT(0x001F2500, SetChunkReverb);
QR_RETAIL_PORT(0x001F2560, SetChunkBoxReverb);
