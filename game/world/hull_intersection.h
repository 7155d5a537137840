// Whether a convex hull meets another hull, a sphere or an ellipsoid, and by how much a sphere or
// an ellipsoid must move to leave it. The hull tests are separating-axis tests on face normals and
// on cross products of edge directions; the sphere test classifies the centre against the hull's
// faces, edges and corners and gives a push-out vector (w 1). Nothing allocates: the scratch holds
// 64 points and 64 faces (the limit of built and stored hulls); larger counts are cut to it. Game
// fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/world/collision_hull.h"

inline constexpr u32 kHullScratch = 64;

// 1 when the hull's points and the given points do not overlap along the axis; else 0, with the
// signed overlap in `overlap` (when not null).
s32 HullsSeparatedAlongAxis(const CollisionHull* hull, const Vector4* axis, const Vector4* points,
                            s32 count, f32* overlap);
// 1 when no separating axis is found between A and B (B's local frame taken into A's by
// `relative`).
s32 HullsIntersect(const CollisionHull* a, const CollisionHull* b, const Matrix4x4* relative);
// 1 when the hulls, each placed by its matrix, meet (the placements rigid).
// Also FUN_00200b00.
u8 HullsTouch(const CollisionHull* a, const Matrix4x4* place_a, const CollisionHull* b,
              const Matrix4x4* place_b);
// 1 and the push when the sphere meets the hull given by its planes and points (arrays laid out as
// the hull's; the face lists and edges are the hull's own), else 0. A hull without faces answers 0.
s32 SphereInPlanes(const CollisionHull* hull, const Vector4* centre, const Vector4* planes,
                   const Vector4* points, Vector4* push, f32 radius);
// The same with the hull's own planes and points (the centre in the hull's frame).
// Also FUN_00201020.
s32 SphereInHull(const CollisionHull* hull, const Vector4* centre, Vector4* push, f32 radius);
// 1 when the ellipsoid (the unit sphere scaled by `radii` in the frame `ellipsoid`) meets the hull
// placed by `place`, with the world-space push that takes the ellipsoid out and the unit contact
// normal from the hull towards it; else 0.
// Also FUN_001fd908.
s32 EllipsoidTouchesHull(const CollisionHull* hull, const Matrix4x4* ellipsoid,
                         const Vector4* radii, const Matrix4x4* place, Vector4* push,
                         Vector4* normal);
