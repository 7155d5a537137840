// A path of a chunk's instance section (LayoutPath, 80 bytes; class table at +8): a PointList (the
// count and the points) with the two tables the camera's path code reads, the arc lengths and the
// scan steps, indexed like the segments, read from a path item; and the scratch of the
// nearest-point search (game/camera/paths.h). Items come from discs and mods:
// a point or value count that needs more bytes than the item has left reads nothing more (no
// array, the stream at its end), and both value arrays always have room for every point, so a file
// whose value count is below its point count cannot send a reader past them. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct Matrix4x4;
struct Stream;

struct LayoutPath {
  static constexpr u32 kTableWord = 8;

  u32 point_count;
  u32 points;         // +4 point_count Vector4s, 0 until read (and for no points)
  u32 table;          // +8 class table
  u32 first_values;   // +12 the lengths: the block of both tables, 0 when none
  u32 second_values;  // +16 the steps: first_values + 4 x the tables' room
  u32 words_14[3];
  Vector4 target;     // +32 the point searched for
  Vector4 best;       // +48 the best point so far in the segment searched
  f32 best_distance;  // +64 its squared distance to the target
  f32 best_t;         // +68 its parameter in the segment
  s32 segment;        // +72 the segment searched, -1 when made
  u32 reserved;       // +76 not used
};
static_assert(offsetof(LayoutPath, table) == LayoutPath::kTableWord);
static_assert(offsetof(LayoutPath, second_values) == 16);
static_assert(offsetof(LayoutPath, target) == 32);
static_assert(offsetof(LayoutPath, best_distance) == 64);
static_assert(offsetof(LayoutPath, segment) == 72);
static_assert(sizeof(LayoutPath) == 80);

// A path with no points or values: its class table, segment -1.
LayoutPath* InitLayoutPath(LayoutPath* path);
// Reads the point count and the points (16 bytes each) into a new block.
void ReadPathPoints(LayoutPath* path, Stream* stream);
// ReadPathPoints, then the value count N and the N first and N second values.
void ReadPath(LayoutPath* path, Stream* stream);
// The destructor (class-table slot 1): frees the tables, takes the PointList class table, frees the
// points, and frees the path when bit 0 of `flags` is set.
void DestroyLayoutPath(LayoutPath* path, u32 flags);
// The PointList destructor: frees the points, and the list when bit 0 of `flags` is set.
void DestroyPointList(LayoutPath* list, u32 flags);
// Every control point p becomes MultiplyMatrixByVector(m, p); the tables are left as they are.
void TransformPointList(LayoutPath* list, const Matrix4x4* m);
// The class ids: 5393 for a PointList, 5394 for a LayoutPath.
s32 PointListClassId(LayoutPath* list);
s32 LayoutPathClassId(LayoutPath* path);
// The address of the PointList class table (the module's own: no retail address is known).
u32 PointListTable();

// The path classes' entries after the destructor (kDestructorSlot); the point list fills the first
// three.
namespace path_slot {
inline constexpr ClassSlot<16, s32()> kClassId{};
inline constexpr ClassSlot<24, void(Stream*)> kRead{};
inline constexpr ClassSlot<32, void(const Matrix4x4*)> kTransform{};
inline constexpr ClassSlot<40, s32(f32*, f32*)> kRefineNearest{};  // (t, d): the layout path's
}  // namespace path_slot
