// A body's contact list (80 bytes, made by its holder): the static collision triangles of the
// holder's chunk inside a region around it, kept between frames in a chain of 528-byte blocks of
// eight triangles. A refresh searches the chunk again only when the holder's box leaves the
// region, which it then grows by the margin. One walk at a time: a refresh or a cast restarts the
// iteration. A refused block leaves the list empty. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_data.h"

struct InstanceContext;

inline constexpr u32 kContactBlockTriangles = 8;
inline constexpr u32 kMostListedTriangles = 1024;

struct ContactBlock {
  u32 next;  // the next block, 0 at the end
  u32 unused[3];
  CollisionTriangle triangles[kContactBlockTriangles];
};
static_assert(offsetof(ContactBlock, triangles) == 16);
static_assert(sizeof(ContactBlock) == 528);

struct ContactList {
  u32 owner;  // InstanceContext; its chunk (+160) is searched
  u32 unused_4[3];
  Vector4 region_min;  // +16
  Vector4 region_max;  // +32
  f32 margin;          // +48 added on every side of a refreshed region
  u32 mask;            // +52 surface flags a triangle must share
  u16 count;           // +56
  u16 cursor;          // +58
  u32 current;         // +60 the block of the cursor's triangle
  u32 first;           // +64 the first ContactBlock
  u32 unused_68[3];
};
static_assert(offsetof(ContactList, region_min) == 16);
static_assert(offsetof(ContactList, margin) == 48);
static_assert(offsetof(ContactList, count) == 56);
static_assert(offsetof(ContactList, current) == 60);
static_assert(offsetof(ContactList, first) == 64);
static_assert(sizeof(ContactList) == 80);

// An empty list for the owner with the surface mask: region at the origin (w 0), margin 1.0,
// cursor 0xFFFF. Also InitContactList and ConstructCollisionCache.
ContactList* ConstructCollisionCache(ContactList* list, InstanceContext* owner, u32 mask);
// Frees the block chain; bit 0 of `flags` frees the list too. Also FreeContactBlocks.
void FUN_00292f70(ContactList* list, u32 flags);
// Frees the block chain; the count stays.
void FUN_00292fb8(ContactList* list);
// The block chain freed, then `blocks` fresh blocks chained in allocation order (only their next
// words set): the last block, or 0 for none. A block the heap refuses frees the new chain too.
ContactBlock* FUN_00290c58(ContactList* list, u32 blocks);
// 0 when the box lies inside the region; else the region becomes the box grown by the margin, the
// triangles inside it are listed again (the first 1,024) and 1 is answered.
s32 FUN_00293048(ContactList* list, const BoundingBox* box);
// The first triangle (the iteration restarted), or 0 for an empty list.
CollisionTriangle* FUN_00293298(ContactList* list);
// The next triangle, or 0 past the last.
CollisionTriangle* FUN_002932c0(ContactList* list);
// The segment against every listed triangle: true for a hit, with the least parameter (1e30 for
// none), its point and the triangle's copy (points and both u16s) for the outputs given.
s32 FUN_00293140(ContactList* list, const Vector4* start, const Vector4* end, f32* parameter,
                 Vector4* point, CollisionTriangle* triangle);
