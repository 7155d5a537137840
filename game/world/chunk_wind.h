// A chunk's wind (ChunkData +472): a 16-sample cosine wave whose phase moves with the frame time.
// Game fiber only.
#pragma once

#include "game/platform/module.h"

// Advances the wind by the clock controller's frame time.
void UpdateChunkWind(u32 wind, u32 controller);
// Destroys the wind; flags bit 0 frees it.
void DestroyChunkWind(u32 wind, u32 flags);
