// The contact set: the convex volumes in a moving hull's configuration space that a collision pass
// of the character or a ride gathers around its hull (one per nearby static triangle, placed hull
// or moving body's sphere), in two lists of 32: list A the solid volumes every query reads, list B
// the touch-only ones. A volume is a list of planes (unit normal out, offset) allocated from the
// game heap; a point is inside when no plane has it at or above the margin. Also the ring of 64
// recently built triangle volumes that gathering reuses. One global set; the records are the game's
// layouts. Game fiber only; one pass at a time.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"
#include "game/world/collision_data.h"

struct CollisionHull;
struct InstanceContext;

// Kind bits of a volume.
inline constexpr u32 kVolumeHull = 0x0001;  // a placed instance's hull (with kVolumeSphere: a body)
inline constexpr u32 kVolumeTriangle = 0x0002;     // a static triangle
inline constexpr u32 kVolumePushed = 0x0004;       // a recording resolution pushed out of it
inline constexpr u32 kVolumeNoSlide = 0x0008;      // left out of the slide's candidate test
inline constexpr u32 kVolumeCrossed = 0x0010;      // slid against, above the step test, or hit
inline constexpr u32 kVolumeStepInside = 0x0020;   // the step test point is still inside
inline constexpr u32 kVolumeStoodOn = 0x0040;      // always with kVolumeGround
inline constexpr u32 kVolumeDetectOnly = 0x0080;   // marked, never pushed out of
inline constexpr u32 kVolumeDetected = 0x0100;     // a detect-only volume held the point
inline constexpr u32 kVolumeGround = 0x0200;
inline constexpr u32 kVolumeSharedPush = 0x0400;   // the owner took a share of a push
inline constexpr u32 kVolumeSphere = 0x0800;       // a sized body's sphere: no planes
inline constexpr u32 kVolumeProbeStart = 0x1000;   // holds the probe's start; the probe ignores it
inline constexpr u32 kVolumeKeptKinds = 0x0873;    // what a new query round keeps

inline constexpr u32 kVolumesPerList = 32;
inline constexpr u32 kTriangleCacheEntries = 64;

struct ContactVolume {
  s32 plane_count;
  u32 planes;      // guest address of plane_count Vector4s (nx, ny, nz, d)
  u32 owner;       // InstanceContext of a hull or sphere volume; 0 for list B's triangles
  s32 hull_index;  // in the owner's collision information (0 for a sphere)
  u32 kind;        // kVolume* bits
  s32 remembered;  // the plane that last had a point outside
  u32 unused_24[2];
  Vector4 shared_push;  // +32 displacement recorded for the owner this pass
  f32 centre[3];        // +48 sphere volumes only
  f32 radius;           // +60
  Vector4 half_push;    // +64 the sphere push-out's share, w 1
};
static_assert(offsetof(ContactVolume, kind) == 16);
static_assert(offsetof(ContactVolume, shared_push) == 32);
static_assert(offsetof(ContactVolume, half_push) == 64);
static_assert(sizeof(ContactVolume) == 80);

struct VolumeList {
  ContactVolume volumes[kVolumesPerList];
  CollisionTriangle triangles[kVolumesPerList];  // the source of a triangle volume of the same slot
  s32 count;
  u32 pad[3];
};
static_assert(offsetof(VolumeList, triangles) == 2560);
static_assert(offsetof(VolumeList, count) == 4608);
static_assert(sizeof(VolumeList) == 4624);

struct ContactSet {
  Vector4 box_min;  // the gathering box
  Vector4 box_max;
  VolumeList a;  // solid
  VolumeList b;  // touch only
};
static_assert(offsetof(ContactSet, a) == 32);
static_assert(offsetof(ContactSet, b) == 4656);
static_assert(sizeof(ContactSet) == 9280);

// One entry of the triangle volume ring (guest_map.h: HullPlaneCache, cursor HullPlaneCacheNext).
struct TriangleVolumeCacheEntry {
  s32 plane_count;
  u32 planes;
  u32 unused_8[2];
  Vector4 points[3];  // +16
  u32 hull;           // +64 the moving hull the planes were built for
  u32 unused_68[3];
};
static_assert(offsetof(TriangleVolumeCacheEntry, points) == 16);
static_assert(offsetof(TriangleVolumeCacheEntry, hull) == 64);
static_assert(sizeof(TriangleVolumeCacheEntry) == 80);

ContactSet* GlobalContactSet();
TriangleVolumeCacheEntry* TriangleVolumeCache();
inline Vector4* VolumePlanes(const ContactVolume* v) { return GuestPointer<Vector4>(v->planes); }
// ((nx·px + ny·py) + nz·pz) + d.
inline f32 PlaneValue(const Vector4* plane, const Vector4* p) {
  return ((plane->x * p->x + plane->y * p->y) + plane->z * p->z) + plane->w;
}

// Starts a pass on the global set: the pass flag 1, both lists emptied, list A's shared pushes
// cleared; plane arrays stay. Also FUN_00288818.
ContactSet* BeginContacts();
// The pass flag 0. Also FUN_002888b0.
void EndContacts();
// Both lists emptied and list A's 32 shared pushes (0, 0, 0, 1); the flag untouched.
ContactSet* FUN_002888b8(ContactSet* set);
// Every slot of both lists without planes, then emptied as FUN_002888b8.
ContactSet* FUN_00288608(ContactSet* set);
// The static step: the global set made for (1, 0xFFFF) only.
void FUN_00288158(u32 initialise, u32 priority);
// The start-up constructor of the global set.
void FUN_00288930();
// ORs `bits` into list A's volume i + n for the first hull volume i of `instance` whose slot i + n
// exists and has the same owner.
ContactSet* FUN_002886e8(ContactSet* set, InstanceContext* instance, s32 n, u32 bits);
// The first sphere volume of list A pushed downward (half push y below 0) gets kVolumeGround; its
// index, or -1.
s32 FUN_00288778(ContactSet* set);
// Every kind of list A AND kVolumeKeptKinds.
ContactSet* FUN_002887e0(ContactSet* set);
// The plane array address of a plane list.
u32 FUN_002881c0(const ContactVolume* list);

// Whether the point lies inside the plane list with the margin: the remembered plane first, then
// plane 0, 1, ...; the first plane that has it outside is remembered. Also PointInsidePlanes.
s32 PointInsidePlanes(const ContactVolume* list, const Vector4* point, s32* remembered, f32 margin);
// The least-penetration push out of the plane list: true with depth × normal (w 1) when the point
// is inside every plane by more than 0.00005, else the zero push and false. Also
// PushOutOfSpaceAgain.
s32 PushOutOfSpaceAgain(const ContactVolume* list, const Vector4* point, Vector4* push);
// The same routine's second copy.
s32 FUN_00283d60(const ContactVolume* list, const Vector4* point, Vector4* push);
// The point against one volume of a set-wide query (its own remembered plane).
inline bool VolumeHolds(ContactVolume* v, const Vector4* point, f32 margin) {
  return PointInsidePlanes(v, point, &v->remembered, margin) != 0;
}

// The volume's plane array rebuilt for `count` planes (22 or 23 take 384 bytes): the old one freed.
// False, the volume without planes, when the heap refuses it (count 0 allocates nothing).
bool ReallocateVolumePlanes(ContactVolume* v, s32 count);

// Cache entry: no planes, the three points (0, 0, 0, 1).
TriangleVolumeCacheEntry* FUN_00288368(TriangleVolumeCacheEntry* entry);
// Whether the entry holds the triangle (x, y, z of the three points, exactly) for the hull.
s32 FUN_002884e8(const TriangleVolumeCacheEntry* entry, const CollisionTriangle* triangle,
                 const CollisionHull* hull);
// Stores the triangle, the hull and a copy of the volume's planes into the entry (a refused array
// leaves the entry without planes).
void FUN_00288430(TriangleVolumeCacheEntry* entry, const CollisionTriangle* triangle,
                  const CollisionHull* hull, const ContactVolume* volume);
