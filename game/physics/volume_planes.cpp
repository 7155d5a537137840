/*
 * Finds how convex shapes overlap, for two hulls or a triangle and a hull, by projecting all
 * vertex differences (first minus second) on candidate axes. FUN_002829a0 and FUN_00282c30 gather
 * the axes: face normals and edge cross products, each tagged with its origin. The contact tests
 * FUN_00282fd0 and FUN_00283470 give them to LeastOverlap and use the winner's tag to choose how
 * the contact point is found. FUN_00284278 and FUN_002843a8 instead store two planes per axis in a
 * ContactVolume. Pairs over the fixed array limits are refused before those arrays are filled.
 */
#include "game/physics/volume_planes.h"

#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/physics/body_math.h"
#include "game/libc/string.h"
#include "game/physics/contact_set.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/collision_hull.h"
#include "game/world/triangle_contacts.h"

namespace {

constexpr f32 kShortestCross = 1e-8f;
constexpr f32 kParallel = 0.0001f;
constexpr s32 kTriangleHullPoints = 8;

Vector4 Sub(const Vector4& a, const Vector4& b) {
  return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
}
// The tag's bits are stored in w as they are, so w of an axis is not a number to calculate with;
// TagOf reads them back.
Vector4 Tagged(const Vector4& v, f32 k, u32 tag) {
  return Vector4{v.x * k, v.y * k, v.z * k, __builtin_bit_cast(f32, tag)};
}
u32 TagOf(const Vector4& axis) { return __builtin_bit_cast(u32, axis.w); }

Vector4 Direction(const Vector4* v, const Matrix4x4* m) {
  Vector4 out = *v;
  if (m != nullptr) TransformVector_(m, v, &out);
  return out;
}

// The cross product as an axis when longer than 1e-8 (squared).
bool AppendCross(const Vector4& a, const Vector4& b, Vector4* axes, s32* count) {
  Vector4 c = physics::Cross(a, b);
  // Nearly parallel edges give no usable axis and leave count alone. Written as a negated test so
  // that a NaN length is refused too.
  if (!(gm::LengthSquared3(&c) > kShortestCross)) return false;
  axes[(*count)++] = Tagged(c, RSQRT_n32(&c, gm::kNormaliseEps), kAxisEdgeCross);
  return true;
}

bool Refuse(const char* line, bool* said) {
  SayOnce(line, said);
  return false;
}

bool DifferencesFit(s32 a, s32 b) {
  static bool said_many = false, said_points = false;
  // An empty hull is refused here as well, so callers can rely on at least one difference. Two
  // hulls of 16 points pass with 256 differences and 32 points; 20 and 13 points give only 260
  // differences but fail the next test with 33 points.
  if (a < 1 || b < 1 || a * b > kMostDifferences) {
    return Refuse("[quillrun] contact pair: more than 512 differences, no contact\n", &said_many);
  }
  if (a + b > kMostTransformedPoints) {
    return Refuse("[quillrun] contact pair: more than 32 points, no contact\n", &said_points);
  }
  return true;
}

bool AxesFit(s32 count) {
  static bool said = false;
  return count <= kMostAxes ||
         Refuse("[quillrun] contact pair: more than 256 axes, no contact\n", &said);
}

// The pair's differences (first - second) with their scratch.
struct Differences {
  Vector4 points[kMostDifferences];
  Vector4 transformed[kMostTransformedPoints];
};

void MakeDifferences(Differences* d, const Matrix4x4* ma, const Vector4* pa, s32 na,
                     const Matrix4x4* mb, const Vector4* pb, s32 nb) {
  VertexDifferences block{GuestAddress(ma),
                          GuestAddress(pa),
                          na,
                          GuestAddress(mb),
                          GuestAddress(pb),
                          nb,
                          GuestAddress(d->points),
                          GuestAddress(d->transformed)};
  FUN_0029345c(&block);
}

// The last axis repeated up to a multiple of four.
s32 PadAxes(Vector4* axes, s32 count) {
  // 13 axes become 16, with entries 13 to 15 copies of entry 12. The copies carry its tag, so an
  // index that falls in the padding still leads to the right contact case. A count of 0 stays 0.
  s32 padded = count;
  while (count > 0 && (padded & 3) != 0) axes[padded++] = axes[count - 1];
  return padded;
}

}  // namespace

void FUN_0029345c(VertexDifferences* block) {
  orve_vu0_make_vertex_differences(GuestAddress(block));
}
void FUN_00293540(Vector4* points, s32 groups) {
  orve_vu0_group_points(GuestAddress(points), static_cast<u32>(groups));
}
void GroupsRange(const void* groups, s32 count, const Vector4* axis, f32* out2) {
  orve_vu0_groups_range(GuestAddress(groups), static_cast<u32>(count), GuestAddress(axis),
                        GuestAddress(out2));
}
void SixteenGroupsRange(const void* groups, const Vector4* axis, f32* out2) {
  orve_vu0_sixteen_groups_range(GuestAddress(groups), GuestAddress(axis), GuestAddress(out2));
}
// Loads the state that FUN_002938bc works from: that call receives only an axis, so this one has
// to come first for each new triangle and hull.
void FUN_002936d8(const CollisionTriangle* triangle, const Vector4* hull_points) {
  orve_vu0_load_triangle_hull_support(GuestAddress(triangle), GuestAddress(hull_points));
}
void FUN_002938bc(const Vector4* axis, f32* out2) {
  orve_vu0_triangle_hull_support_range(GuestAddress(axis), GuestAddress(out2));
}

s32 FUN_00282c30(const CollisionTriangle* triangle, const CollisionHull* hull,
                 const Matrix4x4* matrix, Vector4* axes) {
  const s32 faces = hull->face_normal_count, edges = hull->edge_direction_count;
  // Checks the largest possible count before anything is written: 4 face normals and 3 edge
  // directions need up to 1 + 4 + 9 = 14 entries. Parallel edges can make the returned count
  // smaller.
  if (!AxesFit(1 + faces + 3 * edges)) return 0;
  const Vector4* p = triangle->points;
  const Vector4 sides[3] = {Sub(p[1], p[0]), Sub(p[2], p[1]), Sub(p[0], p[2])};
  Vector4 n = physics::Cross(sides[0], Sub(p[2], p[0]));
  s32 count = 0;
  axes[count++] = Tagged(n, RSQRT_n32(&n, gm::kNormaliseEps), kAxisFirstFace);
  for (s32 k = 0; k < faces; ++k) {
    // Hull normals go in at their stored length, with scale 1; only the cross products and the
    // triangle's normal are normalised here.
    axes[count++] = Tagged(Direction(&HullFaceNormals(hull)[k], matrix), 1.0f, kAxisSecondFace);
  }
  for (s32 k = 0; k < edges; ++k) {
    const Vector4 e = Direction(&HullEdgeDirections(hull)[k], matrix);
    for (const Vector4& side : sides) AppendCross(side, e, axes, &count);
  }
  return count;
}

s32 FUN_002829a0(const CollisionHull* a, const Matrix4x4* ma, const CollisionHull* b,
                 const Matrix4x4* mb, Vector4* axes) {
  const s32 ea = a->edge_direction_count, eb = b->edge_direction_count;
  if (!AxesFit(a->face_normal_count + b->face_normal_count + ea * eb)) return 0;
  s32 count = 0;
  for (s32 k = 0; k < a->face_normal_count; ++k) {
    axes[count++] = Tagged(Direction(&HullFaceNormals(a)[k], ma), 1.0f, kAxisFirstFace);
  }
  for (s32 k = 0; k < b->face_normal_count; ++k) {
    axes[count++] = Tagged(Direction(&HullFaceNormals(b)[k], mb), 1.0f, kAxisSecondFace);
  }
  for (s32 i = 0; i < ea; ++i) {
    const Vector4 da = Direction(&HullEdgeDirections(a)[i], ma);
    for (s32 j = 0; j < eb; ++j)
      AppendCross(da, Direction(&HullEdgeDirections(b)[j], mb), axes, &count);
  }
  return count;
}

s32 FUN_00284278(ContactVolume* volume, const CollisionTriangle* triangle,
                 const CollisionHull* hull) {
  static bool said = false;
  // FUN_002936d8 is given an address and no point count, so the count has to be checked before it
  // is called. A refusal also asks for zero planes, so the volume does not keep those of an
  // earlier pair.
  if (hull->point_count < kTriangleHullPoints) {
    ReallocateVolumePlanes(volume, 0);
    Refuse("[quillrun] triangle volume: a moving hull of fewer than 8 points, no contact\n", &said);
    return 0;
  }
  FUN_002936d8(triangle, HullVertex(hull, 0));
  Vector4 axes[kMostAxes];
  // The null matrix leaves the hull's directions untransformed, so the triangle has to be given in
  // the hull's own frame.
  const s32 count = FUN_00282c30(triangle, hull, nullptr, axes);
  if (count == 0 || !ReallocateVolumePlanes(volume, 2 * count)) {
    ReallocateVolumePlanes(volume, 0);
    return 0;
  }
  Vector4* planes = VolumePlanes(volume);
  for (s32 k = 0; k < count; ++k) {
    const Vector4& a = axes[k];
    f32 range[2];
    FUN_002938bc(&a, range);
    // A pair of planes encloses the range along one axis, and a point is inside when both give
    // zero or less. For a range of 2 to 5 the planes are (-n, 2) and (n, -5): a point at 3 gives
    // -1 and -2, while one at 6 gives 1 on the second.
    planes[2 * k] = Vector4{-a.x, -a.y, -a.z, range[0]};
    planes[2 * k + 1] = Vector4{a.x, a.y, a.z, -range[1]};
  }
  return 1;
}

s32 FUN_002843a8(ContactVolume* volume, const CollisionHull* placed, const Matrix4x4* placed_matrix,
                 const CollisionHull* moving, const Matrix4x4* moving_matrix) {
  const s32 m = placed->point_count, h = moving->point_count;
  if (!DifferencesFit(m, h)) {
    ReallocateVolumePlanes(volume, 0);
    return 0;
  }
  Differences d;
  MakeDifferences(&d, placed_matrix, HullVertex(placed, 0), m, moving_matrix, HullVertex(moving, 0),
                  h);
  // FUN_002840d8 works in groups of four and would drop a remainder. 6 x 5 = 30 differences are
  // filled up to 32 with copies of the last one, which cannot widen a range. The limit of 512 is
  // itself a multiple of four, so the filling stays inside the array.
  const s32 e = (m * h + 3) & ~3;
  for (s32 k = m * h; k < e; ++k) d.points[k] = d.points[m * h - 1];
  Vector4 axes[kMostAxes];
  const s32 f = FUN_002829a0(placed, placed_matrix, moving, moving_matrix, axes);
  if (f == 0 || !ReallocateVolumePlanes(volume, 2 * f)) {
    ReallocateVolumePlanes(volume, 0);
    return 0;
  }
  // FUN_002840d8 appends at plane_count, so it has to start from zero in the newly sized array.
  volume->plane_count = 0;
  return FUN_002840d8(volume, VolumePlanes(volume), d.points, e, axes, f);
}

s32 FUN_002840d8(ContactVolume* volume, Vector4* planes, Vector4* points, s32 point_count,
                 const Vector4* axes, s32 axis_count) {
  const s32 groups = point_count / 4;
  FUN_00293540(points, groups);
  for (s32 k = 0; k < axis_count; ++k) {
    Vector4 n = axes[k];
    // A skipped axis writes no planes, so plane_count can end below twice axis_count.
    if (!(gm::LengthSquared3(&n) > kShortestCross)) continue;
    const f32 r = RSQRT_n32(&n, gm::kNormaliseEps);
    // Setting w to 0 drops the tag before the axis is used for projection.
    n = Vector4{n.x * r, n.y * r, n.z * r, 0.0f};
    f32 range[2];
    GroupsRange(points, groups, &n, range);
    planes[volume->plane_count] = Vector4{-n.x, -n.y, -n.z, range[0]};
    planes[volume->plane_count + 1] = Vector4{n.x, n.y, n.z, -range[1]};
    volume->plane_count += 2;
  }
  return 1;
}

namespace {

Vector4 Negated(const Vector4& v) { return Vector4{-v.x, -v.y, -v.z, v.w}; }

Matrix4x4 Moved(const Matrix4x4* m, const Vector4& push) {
  Matrix4x4 out = *m;
  out.m[12] += push.x;
  out.m[13] += push.y;
  out.m[14] += push.z;
  return out;
}

}  // namespace

s32 FUN_00282fd0(const CollisionHull* a, const Matrix4x4* ma, const CollisionHull* b,
                 const Matrix4x4* mb, Vector4* push, Vector4* contact) {
  const s32 na = a->point_count, nb = b->point_count;
  if (!DifferencesFit(na, nb)) return 0;
  Differences d;
  MakeDifferences(&d, ma, HullVertex(a, 0), na, mb, HullVertex(b, 0), nb);
  Vector4 axes[kMostAxes + 4];
  const s32 count = PadAxes(axes, FUN_002829a0(a, ma, b, mb, axes));
  // Differences past the last full group are not projected.
  const s32 groups = na * nb / 4;
  FUN_00293540(d.points, groups);
  Vector4 plane;
  s32 index = -1;
  // The flag is 1 only for exactly 64 differences, as from two hulls of eight points, which make
  // 16 full groups.
  if (LeastOverlap(d.points, groups, na * nb == 64 ? 1 : 0, axes, count, push, &plane, &index) == 0)
    return 0;
  // The pair touches but no axis was chosen: the result is 1 and contact is not written.
  if (index < 0) return 1;
  const Vector4 n{plane.x, plane.y, plane.z, 1.0f};
  // push moves the second hull only, so its support features are looked up at the pushed place
  // while the first hull stays where it is.
  const Matrix4x4 moved = Moved(mb, *push);
  const Vector4 down = Negated(n);
  // The side that owns the face does not supply the point: for a face of b it is a's support point
  // along n, for a face of a it is b's along -n. For an edge cross the point comes from the two
  // support edges.
  switch (TagOf(axes[index])) {
    case kAxisEdgeCross: {
      Vector4 a0, a1, b0, b1;
      HullSupportEdge(a, ma, &n, &a0, &a1);
      HullSupportEdge(b, &moved, &down, &b0, &b1);
      FUN_00283e98(&a0, &a1, &b0, &b1, contact);
      break;
    }
    case kAxisSecondFace:
      HullSupportPoint(a, ma, &n, contact);
      break;
    default:
      HullSupportPoint(b, &moved, &down, contact);
      break;
  }
  return 1;
}

namespace {

// The edge of the triangle opposite its lowest vertex along n.
void TopEdge(const Vector4* p, const Vector4& n, const Vector4** e0, const Vector4** e1) {
  const f32 a = physics::Dot3(p[0], n), b = physics::Dot3(p[1], n), c = physics::Dot3(p[2], n);
  if (a < b && a < c) {
    *e0 = &p[1];
    *e1 = &p[2];
  } else if (b < a && b < c) {
    *e0 = &p[0];
    *e1 = &p[2];
  } else {
    *e0 = &p[0];
    *e1 = &p[1];
  }
}

const Vector4* HighestVertex(const Vector4* p, const Vector4& n) {
  const Vector4* best = &p[0];
  // Strictly greater, so the earlier vertex wins a tie: heights 2, 5, 5 give p[1].
  for (s32 k = 1; k < 3; ++k) {
    if (physics::Dot3(p[k], n) > physics::Dot3(*best, n)) best = &p[k];
  }
  return best;
}

}  // namespace

s32 FUN_00283470(const CollisionTriangle* triangle, const CollisionHull* hull,
                 const Matrix4x4* matrix, Vector4* push, Vector4* contact) {
  Vector4 tplane;
  PlaneThroughTriangle(&tplane, &triangle->points[0], &triangle->points[1], &triangle->points[2]);
  // A hull wholly on one side of the triangle's plane cannot touch it, so this cheap test comes
  // before the differences are built. push and contact are left unwritten.
  if (HullSideOfPlane(hull, matrix, &tplane) != 0) return 0;
  *contact = Vector4{-gm::kLargeFloat, -gm::kLargeFloat, -gm::kLargeFloat, 1.0f};
  const s32 h = hull->point_count;
  if (!DifferencesFit(3, h)) return 0;
  Matrix4x4 identity;
  // The triangle's points are already in the space that matrix takes the hull into, so they need
  // no transform of their own.
  InitIdentityMatrix(&identity);
  Differences d;
  MakeDifferences(&d, &identity, triangle->points, 3, matrix, HullVertex(hull, 0), h);
  const s32 groups = 3 * h / 4;
  FUN_00293540(d.points, groups);
  Vector4 axes[kMostAxes + 4];
  const s32 count = PadAxes(axes, FUN_00282c30(triangle, hull, matrix, axes));
  Vector4 plane;
  s32 index = -1;
  if (LeastOverlap(d.points, groups, 0, axes, count, push, &plane, &index) == 0) return 0;
  // Contact still holds the large negative values set above, which mark it as not found. A hull
  // without faces leaves them in the second-face case below too.
  if (index < 0) return 1;
  const Vector4 n{plane.x, plane.y, plane.z, 1.0f};
  const Vector4 down = Negated(n);
  const Matrix4x4 moved = Moved(matrix, *push);
  switch (TagOf(axes[index])) {
    case kAxisFirstFace:
      HullSupportPoint(hull, &moved, &down, contact);
      break;
    case kAxisSecondFace:
      if (hull->face_count != 0) *contact = *HighestVertex(triangle->points, n);
      break;
    default: {
      const Vector4 *t0, *t1;
      TopEdge(triangle->points, n, &t0, &t1);
      Vector4 h0, h1;
      HullSupportEdge(hull, &moved, &down, &h0, &h1);
      FUN_00283e98(t0, t1, &h0, &h1, contact);
      break;
    }
  }
  return 1;
}

void FUN_00283e98(const Vector4* p0, const Vector4* p1, const Vector4* q0, const Vector4* q1,
                  Vector4* out) {
  // Finds the point of edge q nearest to the line through p. For p from (0,0,0) to (2,0,0) and q
  // from (1,1,-1) to (1,1,3), a = 4, b = 0, e = 16 and den = 64, so t = 4 * 4 / 64 = 0.25 and out
  // is (1,1,0). Only t is clamped to its edge; the position along p is not limited.
  const Vector4 d1 = Sub(*p1, *p0), d2 = Sub(*q1, *q0), r = Sub(*p0, *q0);
  const f32 a = physics::Dot3(d1, d1), b = physics::Dot3(d1, d2), e = physics::Dot3(d2, d2);
  const f32 den = a * e - b * b;
  f32 t = 0.5f;
  // den is near zero for parallel edges and for an edge of no length. The division is then skipped
  // and the middle of q is used.
  if (!(gm::Abs(den) < kParallel)) t = (a * physics::Dot3(r, d2) - physics::Dot3(d1, r) * b) / den;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  *out = Vector4{q0->x + d2.x * t, q0->y + d2.y * t, q0->z + d2.z * t, 1.0f};
}

QR_RETAIL_PORT(0x002829A0, FUN_002829a0);
QR_RETAIL_PORT(0x00282C30, FUN_00282c30);
QR_RETAIL_PORT(0x00282FD0, FUN_00282fd0);
QR_RETAIL_PORT(0x00283470, FUN_00283470);
QR_RETAIL_PORT(0x00283E98, FUN_00283e98);
QR_RETAIL_PORT(0x002840D8, FUN_002840d8);
QR_RETAIL_PORT(0x00284278, FUN_00284278);
QR_RETAIL_PORT(0x002843A8, FUN_002843a8);
QR_RETAIL_PORT(0x0029345C, FUN_0029345c);
QR_RETAIL_PORT(0x00293540, FUN_00293540);
QR_RETAIL_PORT(0x0029359C, GroupsRange);
QR_RETAIL_PORT(0x00293624, SixteenGroupsRange);
QR_RETAIL_PORT(0x002936D8, FUN_002936d8);
QR_RETAIL_PORT(0x002938BC, FUN_002938bc);
