// The world's load walls (a chunk link's doorway: a quadrilateral opening with its face plane and
// four edge planes) and the plane sets of the view through an opening. The corners come from chunk
// files: the planes are derived from them, never read. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"

struct Stream;

// 144 bytes. The edge planes are stored component-wise, so the four edge distances of a point are
// one row vector times the 4x4 block at +80 (column k is edge plane k).
struct LoadWall {
  Vector4 corners[4];  // c0..c3 in order around the opening
  Vector4 face;        // through c0, c2, c1
  f32 edge_x[4];
  f32 edge_y[4];
  f32 edge_z[4];
  f32 edge_d[4];
};
static_assert(offsetof(LoadWall, face) == 64);
static_assert(offsetof(LoadWall, edge_x) == 80);
static_assert(offsetof(LoadWall, edge_d) == 128);
static_assert(sizeof(LoadWall) == 144);

inline constexpr u32 kLoadWallCornerBytes = 64;

// Side codes of a point against a plane.
inline constexpr s32 kInFront = 1, kOnPlane = 2, kBehind = 3;

// 1 in front (n . p + d > 0), 3 behind, 2 on the plane (a NaN gives 2 too).
s32 PlaneSideOf(const Vector4* plane, const Vector4* p);

LoadWall* LoadWallConstruct(LoadWall* wall);  // nothing to set up
// Frees the wall when bit 0 of `flags` is set.
void LoadWallDestroy(LoadWall* wall, u32 flags);
// Reads the four corners and builds the wall from them.
void ReadLoadWall(LoadWall* wall, Stream* reader);
// The face plane from c0, c2, c1, the corners copied in (`corners` may be the wall itself), and the
// edge planes through each edge along the face normal, each turned to hold the wall's centre on its
// positive side. Answers the side code of the centre against edge plane 3 before any turning.
// Also known as `BuildWallFromCorners`.
s32 BuildLoadWall(LoadWall* wall, const Vector4* corners);
// True for a point strictly in front of the opening, less than 2 units from its plane, and on the
// inner side of (or on) all four edges.
bool LoadWallHolds(const LoadWall* wall, const Vector4* p);
// The middle of the opening: the corners' average, w 1.
void WallMiddle(const LoadWall* wall, Vector4* out);

// The six clip planes of the view from `eye` through the opening of four corners: plane 0 the
// opening's own, planes 1-4 through the eye and each edge, each turned to hold the opening's centre
// in front; plane 5 through the eye, c3 and c0 again, as built.
void PortalPlanes(const Vector4* corners, Vector4* out, const Vector4* eye);
// Plane k of a set from three consecutive points.
void PlaneOfCorners(Vector4* planes, u32 k, const Vector4* points);
// Plane k negated when the point lies behind it; answers the side code before that.
s32 FacePlaneTowards(Vector4* planes, u32 k, const Vector4* p);
// Each of the six planes moved by the rigid matrix.
void TransformPlanes(Vector4* planes, const Matrix4x4* m);
// Plane k := `source` moved by the rigid matrix.
void TransformPlaneOf(Vector4* planes, u32 k, const Vector4* source, const Matrix4x4* m);
