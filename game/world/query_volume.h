// The query volumes: convex shapes the world asks shape questions of (does this box touch that
// sphere, where does a moving sphere first touch a box). Every volume starts with its bounding
// sphere (centre x, y, z and radius: a volume's address may stand for a sphere) and keeps its class
// table at +16; each class answers the same virtual questions and names itself by a type code that
// shares its number space with the scenery cells. Classifications answer 0 (apart), 1 (wholly
// inside this volume), 2 (partial contact or on the boundary). Volumes on a caller's stack are
// dropped without Destroy; copies from the heap belong to the caller. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct Stream;
struct QueryVolume;

// Type codes (slot 14). The box codes: a record with its box min at +32 and max at +48.
inline constexpr u32 kSceneryNodeType = 0x1600;
inline constexpr u32 kBoxVolumeType = 0x1601;
inline constexpr u32 kSphereVolumeType = 0x1604;
inline constexpr u32 kSceneryLeafType = 0x1605;
inline constexpr u32 kCapsuleVolumeType = 0x1606;
inline constexpr u32 kSphereLikeType = 0x1608;
inline constexpr u32 kSceneryRootType = 0x160A;
inline bool IsBoxType(u32 type) {
  return type == kSceneryNodeType || type == kBoxVolumeType || type == kSceneryLeafType ||
         type == kSceneryRootType;
}
inline bool IsVolumeRangeType(u32 type) {
  return type >= kSceneryNodeType && type <= kSceneryRootType;
}

// Class-table entries the module calls (byte offsets: slot k at 8k).
namespace volume_slot {
inline constexpr ClassSlot<2 * 8, void(u32)> kDestroy{};
inline constexpr ClassSlot<4 * 8, s32(const Vector4*)> kTestPoint{};
inline constexpr ClassSlot<5 * 8, s32(f32, const Vector4*)> kTestSphere{};
inline constexpr ClassSlot<6 * 8, s32(const Vector4*, s32)> kTestSegment{};
inline constexpr ClassSlot<7 * 8, s32(const Vector4*, s32, f32*)> kSegmentCrossing{};
inline constexpr ClassSlot<9 * 8, s32()> kNone9{};
inline constexpr ClassSlot<10 * 8, s32(const QueryVolume*)> kTestSphereVolume{};
inline constexpr ClassSlot<14 * 8, u32()> kType{};
inline constexpr ClassSlot<16 * 8, void()> kNone16{};
}  // namespace volume_slot

struct QueryVolume {
  static constexpr u32 kTableWord = 16;

  Vector4 sphere;  // bounding sphere: centre x, y, z (world), radius
  u32 table;       // class table
  u8 unused[12];
};
static_assert(offsetof(QueryVolume, table) == QueryVolume::kTableWord);
static_assert(sizeof(QueryVolume) == 32);

struct BoxVolume {
  QueryVolume base;
  Vector4 min;
  Vector4 max;
  Vector4 half;  // half extents
};
static_assert(offsetof(BoxVolume, min) == 32);
static_assert(sizeof(BoxVolume) == 80);

struct SphereVolume {
  QueryVolume base;  // the sphere itself is the bounding sphere
  f32 radius_squared;
  u8 unused[12];
};
static_assert(offsetof(SphereVolume, radius_squared) == 32);
static_assert(sizeof(SphereVolume) == 48);

struct CapsuleVolume {
  QueryVolume base;  // centred on the midpoint of the end points; radius R + half length
  f32 radius;        // capsule radius R
  f32 radius_squared;
  f32 half_length;  // half the distance between the end points
  u32 unused;
  Vector4 first;   // end point p1
  Vector4 second;  // end point p2
};
static_assert(offsetof(CapsuleVolume, radius) == 32);
static_assert(offsetof(CapsuleVolume, half_length) == 40);
static_assert(offsetof(CapsuleVolume, first) == 48);
static_assert(offsetof(CapsuleVolume, second) == 64);
static_assert(sizeof(CapsuleVolume) == 80);

// A volume's type code, through its class table.
u32 VolumeType(const void* volume);
// The volume's slot-5 answer for a sphere (radius, centre), through its class table.
s32 VolumeTestSphere(const void* volume, f32 radius, const void* centre);

// The base class and the members several classes share.
void QueryVolumeDestroy(QueryVolume* volume, u32 flags);   // the base table, freed on bit 0
void QueryVolumeDestroy2(QueryVolume* volume, u32 flags);  // the same body at its second address
QueryVolume* QueryVolumeClone(const QueryVolume* volume);  // 0: no copy
void QueryVolumeNone16(QueryVolume* volume);
s32 QueryVolumeContact(QueryVolume* volume, const void* other, void* contact);
s32 QueryVolumeSegmentCrossing(QueryVolume* volume, const Vector4* segment, s32 mode,
                               f32* fraction);
s32 QueryVolumeSegmentFirstInside(QueryVolume* volume, const Vector4* segment, s32 mode,
                                  f32* fraction);
s32 QueryVolumeSegmentCrossingBox(QueryVolume* volume, const Vector4* segment, s32 mode,
                                  f32* fraction, const Vector4* box_min, const Vector4* box_max);
s32 QueryVolumeSegmentFirstInsideBox(QueryVolume* volume, const Vector4* segment, s32 mode,
                                     f32* fraction, const Vector4* box_min, const Vector4* box_max);
s32 QueryVolumeNone9(QueryVolume* volume);
s32 QueryVolumeNone18(QueryVolume* volume);
s32 QueryVolumeNone19(QueryVolume* volume);
QueryVolume* QueryVolumeTransformedCopy(const QueryVolume* volume, const Matrix4x4* matrix);  // 0
void QueryVolumeTransformIntoBySphere(QueryVolume* volume, const Matrix4x4* matrix,
                                      QueryVolume* dest);
// The box of the bounding sphere (w 1).
void QueryVolumeBounds(const QueryVolume* volume, Vector4* min, Vector4* max);
// Reads the 16-byte bounding sphere from the stream.
void QueryVolumeRead(QueryVolume* volume, Stream* stream);
// Reads a box volume's 64 stored bytes: the sphere, then the minimum, maximum and half extents
// (the class-table word is not read over).
void BoxVolumeRead(BoxVolume* volume, Stream* stream);

// The sphere volume: centre and radius from `centre` (its fourth word replaced by the radius).
SphereVolume* SphereVolumeConstruct(SphereVolume* sphere, const Vector4* centre, f32 radius);
SphereVolume* SphereVolumeClone(const SphereVolume* sphere);  // 0 when the heap refuses
u32 SphereVolumeType(const SphereVolume* sphere);
void SphereVolumeDestroy(SphereVolume* sphere, u32 flags);

// The box volume's set-up and face planes (built with the placement-grid queries and the box
// volume's answers).
// Copies the corners when both are given, then derives the centre, half extents and radius.
void SetBox(BoxVolume* volume, const Vector4* min, const Vector4* max);
// The plane of the box face nearest outside `point`.
void BoxFacePlane(const void* box, const Vector4* point, Vector4* plane);
