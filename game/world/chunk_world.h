// The world's operations on a chunk's instances that the instance framework calls (the chunk's
// placement grid and its ChunkNodeLists). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkData;
struct InstanceContext;

// Before an instance wakes: takes it off the chunk's dormant list and lists its nodes again, and
// puts it back into the placement grid; 0 when the instance stands in no chunk.
s32 ChunkWakeInstance(ChunkData* chunk, InstanceContext* context);
// Before an instance sleeps: takes it out of the placement grid, puts it on the chunk's dormant list
// and takes its nodes off the class lists; 0 when the instance stands in no chunk.
s32 ChunkSleepInstance(ChunkData* chunk, InstanceContext* context);
// Takes an instance out of its chunk (grid, chunk cleared, lists left) and hands it to the context
// deletion queue; 1 when it stood in a chunk and was taken out, else 0.
s32 ChunkReleaseInstance(ChunkData* chunk, InstanceContext* context);
// The chunk teardown: releases what the world hung on the chunk, clears its reference record's
// target and frees the chunk when bit 0 of `flags` is set.
void DestroyChunkData(ChunkData* chunk, u32 flags);
// Takes the context out of its chunk and into `chunk` (into its placement grid unless dormant,
// its lists joined). A chunk without node lists removes the context instead (Remove's answer).
s32 ChunkMoveContext(ChunkData* chunk, InstanceContext* context);
// With `check` set, a chunk being released (states 2 and 3) answers 0 and nothing is done; else the
// context is deactivated unless dormant, and moved from the chunk's dormant list to the homeless
// list with `flag` when the chunk has node lists. Answers 1.
s32 ChunkDismissContext(ChunkData* chunk, s32 check, s32 flag, InstanceContext* context);
// A new instance enters `chunk`: its chunk set, into the chunk's placement grid unless it is static,
// and into the chunk's lists.
void RegisterWithChunk(ChunkData* chunk, InstanceContext* context);
