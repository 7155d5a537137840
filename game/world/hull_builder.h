// The hull builder: fixed tables in guest memory into which a caller adds points and faces, after
// which FinishHullBuild derives the edges, the distinct edge directions, the face planes (turning
// faces outward) and the distinct face normals, checks convexity and packs a CollisionHull. One
// build at a time (the tables are shared globals); game fiber only.
//
//   BeginHullBuild(); AddHullQuad(a, b, c, d); ...; EndHullPoints(); FinishHullBuild(hull);
//
// Capacities: 64 points, 64 faces of at most 24 corners, 72 edges and edge directions, 256 bytes of
// packed vertex lists. An addition past one is not made; FinishHullBuild then answers 0 with one
// line and packs nothing.
#pragma once

#include "game/core/math/vector.h"
#include "game/world/collision_hull.h"

inline constexpr u32 kHullBuilderPoints = 64;
inline constexpr u32 kHullBuilderFaces = 64;
inline constexpr u32 kHullBuilderCorners = 24;
inline constexpr u32 kHullBuilderEdges = 72;
inline constexpr u32 kHullBuilderDirections = 72;

// Clears the counts and starts taking points.
void BeginHullBuild();
// Ends taking points (a marker nothing reads).
void EndHullPoints();
// The index of the point: an earlier point less than 1e-4 away (the first), else a new one.
u32 AddHullPoint(const Vector4* point);
// The points added in order; a face of them unless two indices are equal.
void AddHullTriangle(const Vector4* a, const Vector4* b, const Vector4* c);
void AddHullQuad(const Vector4* a, const Vector4* b, const Vector4* c, const Vector4* d);
// A face of point indices, unless two are equal (or there are fewer than three).
void AddHullTriangleFace(u32 a, u32 b, u32 c);
void AddHullQuadFace(u32 a, u32 b, u32 c, u32 d);
void AddHullFace(const u8* indices, u32 count);
// 1 with the build packed into the (fresh) hull; 0 for a set that is not convex, a build past the
// tables or a refused block, the hull left as it was.
s32 FinishHullBuild(CollisionHull* hull);
// The steps of FinishHullBuild.
s32 CollectHullEdges();
s32 CollectHullEdgeDirections();
s32 CollectHullPlanesAndNormals();
// Packs the tables into the hull (a new block); 0 when the heap refuses it.
s32 PackBuiltHull(CollisionHull* hull);
