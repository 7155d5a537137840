// Linked-chunk streaming: the one ChunkLoadingManager walks the links from the focus chunk every
// step to give each loader its two depths, steps every loader's sub-loaders, counts the wanted
// loaders that are done, destroys the loaders no longer busy (mode 5) and advances the load queue
// by one step. Game flow makes the manager, names the focus instance every frame and steps it.
// Game fiber only.
#pragma once

#include "game/loading/chunk_loader.h"

struct ChunkTable;
struct InstanceContext;

// Manager modes (bits 24 to 27): 0 no traversal; 1 traversal without new loaders, queued start at
// once, blocking steps repeat; 2 the same with new loaders; 3 as 2 without repeating; 4 queued
// start through waiting; 5 as 4 and loaded chunks unload and idle loaders are destroyed; 6-15 as 4.
inline u32 ManagerMode(const ChunkLoadingManager* m) {
  return (m->flags >> kManagerModeShift) & 15u;
}

// Also known as `InitChunkLoadingManager`.
ChunkLoadingManager* ConstructChunkLoadingManager(ChunkLoadingManager* block, TimeClock* clock,
                                                  u32 mode);
// One step; 0 when every wanted loader is done, else whether the read step left more reading.
// Also known as `StepChunkLoading`.
s32 UpdateChunkLoading(ChunkLoadingManager* manager, u32 blocking, u8* more_reading);
// Steps one loader's two sub-loaders and keeps its chunk's show state; the busy answer.
s32 UpdateChunkLoader(ChunkLoader* loader, u32 pass, u32 blocking);
// The depth traversal from one loader.
void LoadLinkedChunks(ChunkLoader* loader, u32 pass, u32 keep_depth, u32 depth);
// Names the focus instance (and the loader of its chunk as the focus loader, when there is one).
void SetChunkLoadingFocus(ChunkLoadingManager* manager, InstanceContext* instance);
ChunkLoader* FindChunkLoaderOfInstance(ChunkLoadingManager* manager, InstanceContext* instance);
// Every link names a target loader whose sub-loaders are loaded (or want unloading).
// Also known as `AreLinkedChunksReady`.
s32 LinkedChunksLoaded(ChunkLoader* loader, u32 pending_unload);
// Unloads every chunk: the focus goes; with `full`, every loader is stepped out (in mode 5 for the
// duration) and, with a table, every chunk entry goes too.
// Also known as `UnloadAllChunkLoaders`.
void UnloadEverything(ChunkLoadingManager* manager, u32 full, ChunkTable* table);
