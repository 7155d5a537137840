// The world's walk over the instances of every loaded chunk, and its per-kind node pass: the chunk
// code resets and unloads the level's instances through them. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkList;
struct InstanceContext;

// The three words a walk or a node pass is asked with: a kind mask and two filter words.
struct ChunkWalkRequest {
  u32 kind_mask;
  u32 word_a;
  u32 word_b;
};
static_assert(sizeof(ChunkWalkRequest) == 12);

// The iterator is the world's own record; its users hold it only through these operations.
struct ChunkWalkIterator;

// Makes an iterator filtering with the two words (null when none could be made).
ChunkWalkIterator* InitChunkWalkIterator(u32 word_a, u32 word_b);
// Offers the kind mask to every loaded chunk of the list; non-zero when the walk has anything to go
// over.
s32 ChunkListAcceptRequest(ChunkList* list, ChunkWalkIterator* walk, u32 kind_mask);
void ChunkWalkIteratorFirst(ChunkWalkIterator* walk);
void ChunkWalkIteratorNext(ChunkWalkIterator* walk);
s32 ChunkWalkIteratorAtEnd(ChunkWalkIterator* walk);
InstanceContext* ChunkWalkIteratorCurrent(ChunkWalkIterator* walk);
// Releases the iterator and its filter record.
void DestroyChunkWalkIterator(ChunkWalkIterator* walk);

// Walks the chunk list's placements and runs a node operation on each instance of the asked kind.
void ForEachChunkInstanceNode(u32 word, const ChunkWalkRequest* request);
