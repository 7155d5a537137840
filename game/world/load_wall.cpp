/*
 * Derives a wall's planes from its four corners and tests points against them. PlaneSideOf
 * supplies the sign that the builders use to turn a plane, so a centre point ends up on the
 * positive side; LoadWallHolds then relies on that sign for the edge planes. The plane-set
 * functions work on a caller's array instead of a LoadWall, and the caller picks the index k.
 */
#include "game/world/load_wall.h"

#include "game/core/heap.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/loading/stream.h"
#include "game/platform/ports.h"

namespace {

void Negate(Vector4* plane) {
  plane->x = -plane->x;
  plane->y = -plane->y;
  plane->z = -plane->z;
  plane->w = -plane->w;
}

// The corners' average in x, y and z; w as given.
Vector4 CentreOf(const Vector4* c, f32 w) {
  const f32 quarter = 0.25f;
  return Vector4{(((c[0].x + c[1].x) + c[2].x) + c[3].x) * quarter,
                 (((c[0].y + c[1].y) + c[2].y) + c[3].y) * quarter,
                 (((c[0].z + c[1].z) + c[2].z) + c[3].z) * quarter, w};
}

// The plane from three points, turned to hold `centre` in front unless it lies on it.
void PlaneHolding(Vector4* out, const Vector4* a, const Vector4* b, const Vector4* c,
                  const Vector4* centre) {
  // Negating all four components keeps the same plane and flips the sign of every distance. A
  // centre exactly on the plane gives kOnPlane, and the plane stays as built.
  PlaneFromTriangle(out, a, b, c);
  if (PlaneSideOf(out, centre) == kBehind) Negate(out);
}

}  // namespace

s32 PlaneSideOf(const Vector4* plane, const Vector4* p) {
  const f32 d = ((plane->w + plane->x * p->x) + plane->y * p->y) + plane->z * p->z;
  if (d > 0.0f) return kInFront;
  if (d < 0.0f) return kBehind;
  return kOnPlane;
}

LoadWall* LoadWallConstruct(LoadWall* wall) { return wall; }

void LoadWallDestroy(LoadWall* wall, u32 flags) {
  if ((flags & 1u) != 0) MemoryDeallocate2_(wall);
}

void ReadLoadWall(LoadWall* wall, Stream* reader) {
  StreamReadBytes(reader, wall->corners, kLoadWallCornerBytes, 1);
  BuildLoadWall(wall, wall->corners);
}

s32 BuildLoadWall(LoadWall* wall, const Vector4* corners) {
  Vector4 face;
  // The face plane is worked out before the corners are stored, and the edge planes below need its
  // normal.
  PlaneFromTriangle(&face, &corners[0], &corners[2], &corners[1]);
  wall->face = face;
  // ReadLoadWall passes the wall's own corners, which are already in place.
  if (corners != wall->corners) {
    for (u32 k = 0; k < 4; ++k) wall->corners[k] = corners[k];
  }
  const Vector4* c = wall->corners;
  const Vector4 centre = CentreOf(c, 1.0f);
  const Vector4 n{face.x, face.y, face.z, 1.0f};
  s32 last_side = kOnPlane;
  for (u32 k = 0; k < 4; ++k) {
    Vector4 edge{0.0f, 0.0f, 0.0f, 0.0f};
    // The & 3 closes the loop: for k = 3 the edge runs from corner 3 back to corner 0.
    PlaneThroughEdge(&edge, &c[k], &c[(k + 1) & 3], &n);
    const s32 side = PlaneSideOf(&edge, &centre);
    if (side == kBehind) Negate(&edge);
    last_side = side;
    wall->edge_x[k] = edge.x;
    wall->edge_y[k] = edge.y;
    wall->edge_z[k] = edge.z;
    wall->edge_d[k] = edge.w;
  }
  return last_side;
}

bool LoadWallHolds(const LoadWall* wall, const Vector4* p) {
  const Vector4& f = wall->face;
  // The face distance takes the point's w as 1, while the edge distances below multiply by p->w,
  // so the two tests use the same point only when w is 1.
  const f32 d = ((f.x * p->x + f.y * p->y) + f.z * p->z) + f.w;
  // Written as a negated test so that a NaN distance is refused. A distance of 1.5 passes; 0 and 2
  // do not.
  if (!(d > 0.0f && d < 2.0f)) return false;
  for (u32 k = 0; k < 4; ++k) {
    const f32 e = ((wall->edge_x[k] * p->x + wall->edge_y[k] * p->y) + wall->edge_z[k] * p->z) +
                  wall->edge_d[k] * p->w;
    if (!(e >= 0.0f)) return false;
  }
  return true;
}

void WallMiddle(const LoadWall* wall, Vector4* out) { *out = CentreOf(wall->corners, 1.0f); }

void PortalPlanes(const Vector4* corners, Vector4* out, const Vector4* eye) {
  const Vector4 centre = CentreOf(corners, corners[0].w);
  PlaneHolding(&out[0], &corners[0], &corners[1], &corners[2], &centre);
  for (u32 k = 0; k < 4; ++k)
    PlaneHolding(&out[k + 1], eye, &corners[k], &corners[(k + 1) & 3], &centre);
  // Uses the same three points as plane 4 but is never turned, so it may face the other way. It
  // fills the sixth entry, which TransformPlanes also reads.
  PlaneFromTriangle(&out[5], eye, &corners[3], &corners[0]);
}

void PlaneOfCorners(Vector4* planes, u32 k, const Vector4* points) {
  PlaneFromTriangle(&planes[k], &points[0], &points[1], &points[2]);
}

s32 FacePlaneTowards(Vector4* planes, u32 k, const Vector4* p) {
  // The code is taken before any turning, so kBehind tells the caller that the plane was negated.
  const s32 side = PlaneSideOf(&planes[k], p);
  if (side == kBehind) Negate(&planes[k]);
  return side;
}

void TransformPlanes(Vector4* planes, const Matrix4x4* m) {
  for (u32 k = 0; k < 6; ++k) TransformPlaneInPlace(&planes[k], m);
}

void TransformPlaneOf(Vector4* planes, u32 k, const Vector4* source, const Matrix4x4* m) {
  TransformPlane(source, m, &planes[k]);
}

QR_RETAIL_PORT(0x0018D968, PlaneSideOf);
QR_RETAIL_PORT(0x001F14C0, LoadWallConstruct);
QR_RETAIL_PORT(0x001F14F0, LoadWallDestroy);
QR_RETAIL_PORT(0x001F1518, ReadLoadWall);
QR_RETAIL_PORT(0x001EC470, BuildLoadWall);
QR_RETAIL_PORT(0x001EC858, LoadWallHolds);
QR_RETAIL_PORT(0x001F1568, WallMiddle);
QR_RETAIL_PORT(0x001EC6C8, PortalPlanes);
QR_RETAIL_PORT(0x00201698, PlaneOfCorners);
QR_RETAIL_PORT(0x00201628, FacePlaneTowards);
QR_RETAIL_PORT(0x002015A8, TransformPlanes);
QR_RETAIL_PORT(0x00201600, TransformPlaneOf);
