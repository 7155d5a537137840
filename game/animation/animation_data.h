// Animation resources and their keyframe blocks: the 36-byte `Animation` record (game heap), the
// 12-byte `AnimationDataInformation` describing one block in the disk-data pool, and the 20-byte
// `AnimationData` cursor that reaches the two key rows of a frame pair. The blocks come from disc
// or mods: the readers bound every block by the bytes left in the stream and refuse (no block, one
// line) what does not fit or cannot be played. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct Stream;

struct AnimationDataInformation {
  u32 header;  // bits 0-6 groups G, 7-10 channels a group K, 11-21 constants C, 22-31 values a row
               // N
  u16 rows;    // keyframe rows in the block
  u16 unused;
  s32 node;    // disk-data node of the block, -1 none
};
static_assert(sizeof(AnimationDataInformation) == 12);

// Descriptor (+8): bit 0 joint tracks, bit 1 blend-shape tracks, bits 2-17 frames, 18-22 fps.
inline constexpr u32 kAnimationJoints = 1u << 0;
inline constexpr u32 kAnimationShapes = 1u << 1;

struct Animation {
  u32 resource;  // resource word; bits 0-17 cleared at construction
  s32 id;        // resource id, -1 until the loader stores it
  u32 descriptor;
  AnimationDataInformation joints;
  AnimationDataInformation shapes;
};
static_assert(offsetof(Animation, joints) == 12);
static_assert(offsetof(Animation, shapes) == 24);
static_assert(sizeof(Animation) == 36);

inline u32 AnimationFrames(const Animation* a) { return (a->descriptor >> 2) & 0xFFFFu; }
inline u32 AnimationRate(const Animation* a) { return (a->descriptor >> 18) & 0x1Fu; }

// The cursor of one player or material animation; words 4-16 are recomputed at every frame pair
// (the pool may move blocks between frames).
struct AnimationData {
  u32 information;  // AnimationDataInformation
  u32 block;        // the group table
  u32 constants;    // block + 8 G
  u32 first_row;    // row of the pair's first frame
  u32 second_row;
};
static_assert(sizeof(AnimationData) == 20);

// One entry of a block's group table.
struct AnimationGroup {
  u8 unused;
  u8 flags;            // joints: bit 4 extra turn, bit 5 pass the parent's scale; shapes: count
  u16 constant_mask;   // bit i: channel i from the constants
  u16 first_constant;  // index in values
  u16 first_value;     // index in values within a row
};
static_assert(sizeof(AnimationGroup) == 8);

inline u32 DataGroups(u32 header) { return header & 0x7Fu; }
inline u32 DataChannels(u32 header) { return (header >> 7) & 0xFu; }
inline u32 DataConstants(u32 header) { return (header >> 11) & 0x7FFu; }
inline u32 DataValues(u32 header) { return header >> 22; }

// Reads one information record and its block of 16-bit (ReadAnimationData) or float
// (ReadFloatData) values; a block larger than the bytes left in the stream is refused: no block,
// the stream at its end, one line.
void ReadAnimationData(AnimationDataInformation* info, Stream* s);
void ReadFloatData(AnimationDataInformation* info, Stream* s);
// The 16-bit block's size in bytes (0 when the row count is 0).
u32 AnimationDataSize(const AnimationDataInformation* info);
// The size in bytes of the block the record describes with values of `value_bytes` (2 or 4): 0
// for a block without rows; computed in 64 bits, as the counts may claim more than 4 GiB.
u64 KeyBlockBytes(const AnimationDataInformation* info, u32 value_bytes);
// Points the cursor at frames a and b (16-bit rows); the block address, 0 when it has none.
u32 FindFrames(AnimationData* d, u32 a, u32 b);
// The cutscene tracks' animations: InitAnimation's stores, then the given blocks copied.
Animation* InitAnimationFromData(Animation* a, const AnimationDataInformation* joints,
                                 const AnimationDataInformation* shapes);
// Copies the block with the animated count rebuilt as K x G - C (modulo 1024).
AnimationDataInformation* CopyAnimationData(AnimationDataInformation* dst,
                                            const AnimationDataInformation* src);
// Releases the block's node when it has one and sets the id to -1.
void ReleaseAnimationBlock(AnimationDataInformation* info);
// The block's data address in the pool, 0 when it has none.
u8* AnimationBlock(AnimationDataInformation* info);
