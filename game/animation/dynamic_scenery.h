// The data blocks of a chunk's dynamic scenery: the 12-byte block in the chunk's holder and its
// 80-byte parts (hulls and a float key block), read from the scenery stream (disc or mods: the hull
// count and key block are bounded by the bytes left). The world builds instances from them. Game
// fiber only.
#pragma once

#include <stddef.h>

#include "game/animation/animation_data.h"
#include "game/platform/module.h"

struct Stream;

struct DynamicSceneryBlock {
  u32 header;  // 0x00010009 when made
  u16 part_count;
  u16 unused;
  u32 parts;  // counted DynamicSceneryPart array
};
static_assert(sizeof(DynamicSceneryBlock) == 12);

struct DynamicSceneryPart {
  u32 first_word;  // the part's first stream word, -1 when made; not read
  u32 hull_count;
  u32 hulls;       // CollisionHull[hull_count] (counted), 0 none
  u32 frame_count;  // +12 frames of the part's track
  AnimationDataInformation keys;  // float keys; node -1 none
  u8 flag;
  u8 unused29[3];
  u32 model_id;                   // +32 the id of its model, -1 when made
  u8 unused36[12];
  u8 first[16];
  u8 second[16];
};
static_assert(offsetof(DynamicSceneryPart, keys) == 16);
static_assert(offsetof(DynamicSceneryPart, flag) == 28);
static_assert(offsetof(DynamicSceneryPart, first) == 48);
static_assert(sizeof(DynamicSceneryPart) == 80);

// Also known as `ConstructDynamicSceneryData`.
void InitDynamicSceneryBlock(DynamicSceneryBlock* block);
void InitDynamicSceneryPart(DynamicSceneryPart* part);
// Reads one part; a hull count beyond the bytes left is refused (no hulls, the stream at its end,
// one line).
void ReadDynamicSceneryPart(DynamicSceneryPart* part, Stream* s);
void DestroyDynamicSceneryPart(DynamicSceneryPart* part, u32 flags);
// Destroys the parts last to first and frees their array; frees the block on bit 0 of `flags`.
// Also known as `DestroyDynamicSceneryData`.
void DestroyDynamicSceneryBlock(DynamicSceneryBlock* block, u32 flags);
