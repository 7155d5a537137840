// A path of a chunk's instance section (LayoutPath, 80 bytes; class table at +8): its points and
// two value arrays indexed like the points, read from a path item. Items come from discs and mods:
// a point or value count that needs more bytes than the item has left reads nothing more (no
// array, the stream at its end), and both value arrays always have room for every point, so a file
// whose value count is below its point count cannot send a reader past them. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct Stream;

struct LayoutPath {
  u32 point_count;
  u32 points;         // +4 point_count Vector4s, 0 until read (and for no points)
  u32 table;          // +8 class table
  u32 first_values;   // +12 the block of both value arrays, 0 when none
  u32 second_values;  // +16 first_values + 4 x the arrays' room
  u32 words_14[14];
  u32 end_word;       // +76 0xFFFFFFFF when made
};
static_assert(offsetof(LayoutPath, table) == 8);
static_assert(offsetof(LayoutPath, second_values) == 16);
static_assert(offsetof(LayoutPath, end_word) == 76);
static_assert(sizeof(LayoutPath) == 80);

// A path with no points or values: its class table, the end word 0xFFFFFFFF.
LayoutPath* InitLayoutPath(LayoutPath* path);
// Reads the point count and the points (16 bytes each) into a new block.
void ReadPathPoints(LayoutPath* path, Stream* stream);
// ReadPathPoints, then the value count N and the N first and N second values.
void ReadPath(LayoutPath* path, Stream* stream);
// The destructor (class-table slot 1): frees the points and the values, and the path when bit 0
// of `flags` is set.
void DestroyLayoutPath(LayoutPath* path, u32 flags);
