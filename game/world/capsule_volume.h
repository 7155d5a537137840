// The capsule query volume: the points within radius R of the segment p1..p2, with its bounding
// sphere on the segment's midpoint (radius R + half length). Answers as the query volumes do
// (query_volume.h). Game fiber only.
#pragma once

#include "game/world/query_volume.h"

// A capsule of bounding radius `radius` between M·a and M·b; its half length, R = max(0, radius -
// half length) and R² are derived from the end points.
CapsuleVolume* CapsuleVolumeConstruct(CapsuleVolume* c, f32 radius, const Matrix4x4* m,
                                      const Vector4* a, const Vector4* b);
CapsuleVolume* CapsuleVolumeConstructCopy(CapsuleVolume* c, const CapsuleVolume* source);
CapsuleVolume* CapsuleVolumeClone(const CapsuleVolume* c);  // 0 when the heap refuses
void CapsuleVolumeDestroy(CapsuleVolume* c, u32 flags);
u32 CapsuleVolumeType(const CapsuleVolume* c);
s32 CapsuleVolumeTestPoint(const CapsuleVolume* c, const Vector4* point);
s32 CapsuleVolumeTestSphere(const CapsuleVolume* c, f32 radius, const Vector4* centre);
s32 CapsuleVolumeTouchesSphere(const CapsuleVolume* c, const Vector4* centre, f32 radius);
s32 CapsuleVolumeTestSphereVolume(const CapsuleVolume* c, const QueryVolume* v);
// -1 for a type it cannot test, else 0/1/2 (2 for the box codes: a box is not classified).
s32 CapsuleVolumeTestVolume(const CapsuleVolume* c, const QueryVolume* v);
s32 CapsuleVolumeTestCapsule(const CapsuleVolume* a, const CapsuleVolume* b);
s32 CapsuleVolumeTouchesCapsule(const CapsuleVolume* a, const CapsuleVolume* b);
s32 CapsuleVolumeTestBox(const CapsuleVolume* c, const QueryVolume* v);                  // always 2
s32 CapsuleVolumeTestSegment(const CapsuleVolume* c, const Vector4* segment, s32 mode);  // 0
s32 CapsuleVolumeSegmentCrossing(const CapsuleVolume* c, const Vector4* segment, s32 mode,
                                 f32* out);  // 0
s32 CapsuleVolumeSegmentFirstInside(const CapsuleVolume* c, const Vector4* segment, s32 mode,
                                    f32* out);  // 0
s32 CapsuleVolumeNone9(const CapsuleVolume* c);
// Whether the capsule touches the volume. Against a box code a sphere of radius R marches from p1
// to p2 in steps of R; the first sample the box's slot 10 accepts writes the face plane (kind 1)
// into `contact`. R <= 0 or a step count not finite or above 2^24 answers 0.
s32 CapsuleVolumeContact(const CapsuleVolume* c, const QueryVolume* v, void* contact);
// The capsule moved by M into `dest` (a capsule; another type answers 0, dest unchanged).
s32 CapsuleVolumeTransformInto(const CapsuleVolume* c, const Matrix4x4* m, CapsuleVolume* dest);
CapsuleVolume* CapsuleVolumeTransformedCopy(const CapsuleVolume* c,
                                            const Matrix4x4* m);  // 0: refused
