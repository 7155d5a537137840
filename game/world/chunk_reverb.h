// A chunk's two acoustic settings (the default one and the one of its sound zones) as scripts set
// them from a 16-byte reverb block. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct ChunkData;

struct ReverbBlock {
  u32 word;    // bits 0-7 reverb type, bit 8 `first` given, bit 9 `second` given
  f32 first;
  f32 second;
  f32 depth;
};
static_assert(sizeof(ReverbBlock) == 16);

// The setting's word takes the block's bits 0-7, 8 and 9 (the rest kept); its three further words
// the block's floats.
// Also known as `SetChunkDefaultReverb` and `SetChunkZoneReverb`.
void SetChunkReverb(ChunkData* chunk, const ReverbBlock* block);  // chunk +360
void SetChunkBoxReverb(ChunkData* chunk, const ReverbBlock* block);  // chunk +384
