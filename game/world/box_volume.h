// The box volume's answers to the query-volume family's questions (query_volume.h gives the family
// and the record) and the box geometry that the other volumes and physics use. Box coordinates are
// relative to the box's centre, where the box spans -h..+h (h its half extents). Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/world/query_volume.h"

struct BoundingBox;

namespace box_slot {
inline constexpr ClassSlot<17 * 8, s32(f32, const Vector4*, const Vector4*, const Vector4*)>
    kTestSphereInBox{};
inline constexpr ClassSlot<18 * 8, s32()> kNone18{};
inline constexpr ClassSlot<19 * 8, s32()> kNone19{};
}  // namespace box_slot

u32 BoxVolumeType(const BoxVolume* box);
BoxVolume* BoxVolumeClone(const BoxVolume* box);  // 0 when the heap refuses
void BoxVolumeBounds(const BoxVolume* box, Vector4* min, Vector4* max);
s32 BoxVolumeTestPoint(const BoxVolume* box, const Vector4* point);
s32 BoxVolumeTestSphere(const BoxVolume* box, f32 radius, const Vector4* centre);  // slot 17
s32 BoxVolumeTestSphereInBox(const BoxVolume* box, f32 radius, const Vector4* centre,
                             const Vector4* min, const Vector4* max);
s32 BoxVolumeTestSphereVolume(const BoxVolume* box, const QueryVolume* volume);
s32 BoxVolumeTestSegment(const BoxVolume* box, const Vector4* segment, s32 mode);
// 1 inside (faces included), 0 apart, 2 when the segment meets the box from outside or leaves it.
s32 SegmentInBox(u32 unused, const Vector4* min, const Vector4* max, const Vector4* segment);
s32 BoxVolumeTestBox(const BoxVolume* box, const BoxVolume* volume);
s32 BoxVolumeTestCapsule(const BoxVolume* box, const CapsuleVolume* capsule);
// -1 for a type code it cannot test.
s32 BoxVolumeTestVolume(const BoxVolume* box, const QueryVolume* volume);
// The box's slot-5 answer (through its class table).
s32 BoxVolumeSlotSphere(const BoxVolume* box, f32 radius, const Vector4* centre);
// The box moved (not rotated) by the matrix's translation into `dest`: 1; 0 for a destination that
// is not a box (nothing written); 1 without writing for the type 0x1608.
s32 BoxVolumeTransformInto(const BoxVolume* box, const Matrix4x4* matrix, BoxVolume* dest);
// The eight corners of the box (min at +0, max at +16) placed by the matrix, in the fixed order.
void BoxCorners(const BoundingBox* box, Vector4* out, const Matrix4x4* matrix);
f32 FaceDistanceSquared(u32 unused, const Vector4* point, const Vector4* min, const Vector4* max);
// `point` in box coordinates; `out` the nearest box point.
f32 PointBoxDistanceSquared(const BoxVolume* box, const Vector4* point, Vector4* out);
// The segment in world coordinates; `out` in box coordinates.
f32 SegmentBoxDistanceSquared(const BoxVolume* box, const Vector4* segment, f32* t, Vector4* out);
f32 LocalSegmentBoxDistanceSquared(const BoxVolume* box, const Vector4* segment, f32* t,
                                   Vector4* out);
// The line through the segment's points (box coordinates): t along it (0 at the start, 1 at the
// end) and the nearest box point.
f32 LineBoxDistanceSquared(const BoxVolume* box, const Vector4* line, f32* t, Vector4* out);
void LineBoxTwoZeros(s32 i0, s32 i1, s32 i2, Vector4* p, const Vector4* d, const Vector4* e, f32* t,
                     f32* sum);
void LineBoxThreeZeros(Vector4* p, const Vector4* e, f32* t, f32* sum);
