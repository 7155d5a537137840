// The sphere volume's answers to the query-volume family's questions (query_volume.h gives the
// family, the record and its construction). Segment modes: 0 the line, 1 the ray from the start,
// 2 or more the segment. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/world/query_volume.h"

// The contact record as far as the sphere writes it.
struct SphereContact {
  Vector4 vector;  // sphere-sphere: centre minus the other's (w 1); sphere-box: the face plane
  u32 kind;
};
static_assert(offsetof(SphereContact, kind) == 16);
inline constexpr u32 kSphereContactSpheres = 2;
inline constexpr u32 kSphereContactBox = 1;

s32 SphereVolumeTestPoint(const SphereVolume* sphere, const Vector4* point);
s32 SphereVolumeTestSphere(const SphereVolume* sphere, f32 radius, const Vector4* centre);
s32 SphereVolumeNone9(const SphereVolume* sphere);
s32 SphereVolumeTestSegment(const SphereVolume* sphere, const Vector4* segment, s32 mode);
// 2 and the first crossing's fraction in `out`; otherwise `out` 0 and 1 (both ends inside) or 0.
s32 SphereVolumeSegmentCrossing(const SphereVolume* sphere, const Vector4* segment, s32 mode,
                                f32* out);
// As SegmentCrossing, with `out` 0 when the start lies inside or on the sphere.
s32 SphereVolumeSegmentFirstInside(const SphereVolume* sphere, const Vector4* segment, s32 mode,
                                   f32* out);
s32 SphereVolumeTestSphereVolume(const SphereVolume* sphere, const QueryVolume* other);
// -1 for a type code it has no answer for.
s32 SphereVolumeTestVolume(const SphereVolume* sphere, const QueryVolume* other);
// 1 and the contact against a sphere or box volume; 0 apart or for other kinds.
s32 SphereVolumeContact(const SphereVolume* sphere, const QueryVolume* other, SphereContact* out);
// 0 when the heap refuses.
SphereVolume* SphereVolumeTransformedCopy(const SphereVolume* sphere, const Matrix4x4* matrix);
// Moved (not rotated) by the translation into a destination of the same type: 1; else 0.
s32 SphereVolumeTransformInto(const SphereVolume* sphere, const Matrix4x4* matrix,
                              QueryVolume* dest);
