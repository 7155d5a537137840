// Small services around collision hulls: the per-owner cache that makes a box hull once per box
// (the playable character keeps one for its hit boxes), the release of a hull a record owns, the
// reading of a hull stored with a model (outside data: mod-replaceable model files), and the
// clipping of a segment against six planes. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/world/collision_hull.h"

inline constexpr u32 kBoxHullCacheEntries = 8;

// Embedded in its owner's record. The hulls are the cache's; nothing here frees them.
struct BoxHullCache {
  Vector4 boxes[2 * kBoxHullCacheEntries];  // entry i: minimum at 2i, maximum at 2i + 1
  u32 hulls[kBoxHullCacheEntries];          // guest address of entry i's hull
  s32 count;                                // entries in use
};
static_assert(offsetof(BoxHullCache, hulls) == 256);
static_assert(offsetof(BoxHullCache, count) == 288);
static_assert(sizeof(BoxHullCache) == 292);

// An empty cache; answers it.
// Also FUN_00201168.
BoxHullCache* ConstructBoxHullCache(BoxHullCache* cache);
// The hull of the box (x, y, z of both corners compared exactly; w is not), made on first ask. A
// ninth distinct box, or a refused allocation, answers 0 (no hull) and leaves the cache as it was.
// Also FUN_001fdc30.
CollisionHull* BoxHullOf(BoxHullCache* cache, const Vector4* minimum, const Vector4* maximum);
// Frees the hull owned at the record's word +4 (its data, then the header) and clears the word.
// Also FUN_001f06b8.
void ReleaseCollisionHull(void* holder);
// 1 when part of the segment (start at +0, end at +16) lies on the inner side of all six planes,
// with that part in `out` (w as given); 0 when it is clipped away.
s32 ClipSegmentToPlanes(const Vector4* planes, const Vector4* in, Vector4* out);
// Start-up hooks of the hull code; they do nothing.
void InitHullBuilderStatics();
void HullStaticInit();
