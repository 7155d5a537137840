// The chunk list's link operations (the ChunkList record and its singleton are
// game/loading/chunk_data.h's): chunks join at the front and leave with the other chunks forgetting
// their links to them. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkData;
struct ChunkList;

// Puts the chunk first (an empty list clears its links). Also known as `AddChunkToList`.
void ChunkListAdd(ChunkList* list, ChunkData* chunk);
// The same on a head word given directly.
void ChunkListPushFront(ChunkData* chunk, ChunkData** head);
// Takes the chunk out (its links 0) and makes every chunk left in the list forget its links to it;
// the chunk's own links and the list's current chunk stay. Also known as `RemoveChunkFromList`.
void ChunkListRemove(ChunkList* list, ChunkData* chunk);
// DestroyChunkList on the singleton, without freeing it.
void DestroyChunkListAtExit();
