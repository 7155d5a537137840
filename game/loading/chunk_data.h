// ChunkData: the record of one loaded chunk (496 bytes). The chunk loaders build and tear it down;
// this header gives the fields that other subsystems reach today, the rest of the record stays
// opaque until its builder lands here. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct ChunkNodeLists;
struct TimeClock;

struct ChunkData {
  u32 reference;              // the chunk's ReferenceRecord, 0 until the first reference
  u8 world_and_matrix[284];   // world words, the placement matrix, world data
  u32 flags;                  // bits 18 to 21: the visibility state (0 hidden .. 3 released)
  u8 lists_and_names[48];     // RM2 count, owning list, file name, name, scenery, list links
  TimeClock* clocks;          // the chunk's clock set of 8, or 0 for the game clocks
  u32 update_mask;            // bit n: node class n is updated each frame (-1: all)
  ChunkNodeLists* node_lists; // made on first use; 0 while the chunk has none
  u8 rest[144];
};
static_assert(offsetof(ChunkData, flags) == 288);
static_assert(offsetof(ChunkData, clocks) == 340);
static_assert(offsetof(ChunkData, update_mask) == 344);
static_assert(offsetof(ChunkData, node_lists) == 348);
static_assert(sizeof(ChunkData) == 496);
