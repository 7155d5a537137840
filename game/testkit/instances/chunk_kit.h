// The module test kit's chunk builder: a chunk made as the chunk loaders make one (CreateChunkData
// on the game heap), with empty ChunkNodeLists and a started clock set of eight, listed at the head
// of the chunk list as the world lists a loaded chunk, and bound to its entry in a chunk manager.
// Tests stand instances in it with NewContext. Areas that use it name
// game/testkit/instances/*.cpp with the chunk sources (game/loading/chunk_*.cpp,
// game/objects/chunk_*.cpp).
#pragma once

#include "game/loading/chunk_data.h"
#include "game/loading/chunk_manager.h"

namespace qt {

// A chunk manager on the game heap (no resources manager, both switches 0).
ChunkManager* NewChunkManager();
// A loaded chunk named `name` at the head of the chunk list; with a manager, its entry is bound
// (GetChunkMeta) and answered through `entry` when that is given.
ChunkData* NewLoadedChunk(const char* name, ChunkManager* manager = nullptr,
                          ChunkEntry** entry = nullptr);
// Takes a chunk out of the chunk list, as the world does before it tears the chunk down.
void UnlistChunk(ChunkData* chunk);

}  // namespace qt
