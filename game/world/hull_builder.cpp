/*
 * Builds convex collision hulls and packs each into one block addressed by offsets. A build runs
 * BeginHullBuild, then the point and face additions, EndHullPoints and FinishHullBuild, which
 * derives edges, directions, planes and normals before packing. The tables and counts are shared
 * by all builds, so a build must be finished before the next begins. An addition past a table does
 * not fail at once: it sets a flag that makes FinishHullBuild refuse the hull. BuildBoxHull
 * bypasses the tables and writes its fixed layout directly.
 */
#include "game/world/hull_builder.h"

#include "game/core/checked_alloc.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"

namespace {

constexpr u32 kListBytes = 256;         // the packed vertex lists are addressed by a byte
constexpr f32 kSamePoint = 1e-4f;       // distance below which two points are one
constexpr f32 kSameDirection = 0.001f;  // distance below which two directions are one
constexpr f32 kOnPlane = 0.001f;        // distance within which a point lies on a face plane

// Set by an addition past a table; FinishHullBuild refuses the build.
bool g_past_capacity = false;

Vector4* Points() { return reinterpret_cast<Vector4*>(qr::guest::HullBuilderPoints()); }
Vector4* Planes() { return reinterpret_cast<Vector4*>(qr::guest::HullBuilderPlanes()); }
Vector4* Directions() { return reinterpret_cast<Vector4*>(qr::guest::HullBuilderEdgeDirections()); }
Vector4* Normals() { return reinterpret_cast<Vector4*>(qr::guest::HullBuilderFaceNormals()); }
u8* Face(u32 k) { return qr::guest::HullBuilderFaces() + kHullBuilderCorners * k; }
u8* Edge(u32 k) { return qr::guest::HullBuilderEdges() + 2 * k; }
s32& PointCount() { return qr::guest::HullBuilderPointCount(); }
s32& FaceCount() { return qr::guest::HullBuilderCounts()[0]; }
s32& DirectionCount() { return qr::guest::HullBuilderCounts()[1]; }
s32& NormalCount() { return qr::guest::HullBuilderCounts()[2]; }
s32& EdgeCount() { return qr::guest::HullBuilderCounts()[3]; }
u32 FaceSize(u32 k) { return qr::guest::HullBuilderFaceSizes()[k]; }

f32 Distance(f32 dx, f32 dy, f32 dz) { return gm::Sqrt((dx * dx + dy * dy) + dz * dz); }

bool SamePoint(const Vector4* a, const Vector4* b) {
  return Distance(a->x - b->x, a->y - b->y, a->z - b->z) < kSamePoint;
}

// Opposite vectors count as one direction, so the sides of a box built from quads give 3
// directions, not 6. The fixed distance suits vectors of unit length, so callers normalise first.
bool SameDirection(const Vector4* a, const Vector4* b) {
  return Distance(a->x - b->x, a->y - b->y, a->z - b->z) < kSameDirection ||
         Distance(a->x + b->x, a->y + b->y, a->z + b->z) < kSameDirection;
}

// x, y, z times the inverse length (0 for a length not above the floor), w 1.
void Normalise(Vector4* v) {
  const f32 k = RSQRT_n32(v, gm::kNormaliseEps);
  v->x = v->x * k;
  v->y = v->y * k;
  v->z = v->z * k;
  v->w = 1.0f;
}

// Appends `v` to a list of distinct directions unless it (or its negation) is there.
bool AddDistinct(Vector4* list, s32* count, u32 capacity, const Vector4* v) {
  // The search comes before the capacity test, so a full list still accepts a direction it already
  // holds; false means that a new one found no room.
  for (s32 i = 0; i < *count; ++i) {
    if (SameDirection(&list[i], v)) return true;
  }
  if (static_cast<u32>(*count) >= capacity) return false;
  list[(*count)++] = *v;
  return true;
}

bool HasEdge(u8 a, u8 b) {
  for (s32 i = 0; i < EdgeCount(); ++i) {
    const u8* e = Edge(static_cast<u32>(i));
    // Edges have no direction: neighbouring faces usually run along a shared side in opposite
    // order, and it must be stored once.
    if ((e[0] == a && e[1] == b) || (e[0] == b && e[1] == a)) return true;
  }
  return false;
}

// The build's points measured against a plane: whether some lie in front, some behind.
void MeasurePoints(const Vector4* plane, bool* front, bool* behind) {
  *front = false;
  *behind = false;
  for (s32 i = 0; i < PointCount(); ++i) {
    const Vector4& p = Points()[i];
    const f32 s = plane->w + ((plane->x * p.x + plane->y * p.y) + plane->z * p.z);
    // A point within the tolerance sets neither flag, so a face's own corners do not count against
    // it despite rounding.
    if (s > kOnPlane) *front = true;
    if (s < -kOnPlane) *behind = true;
  }
}

void ReverseFace(u32 k) {
  u8* c = Face(k);
  const u32 n = FaceSize(k);
  // Corners 0, 1, 2, 3 become 3, 2, 1, 0; with an odd count the middle corner stays where it is.
  for (u32 j = 0; j < n / 2; ++j) {
    const u8 t = c[j];
    c[j] = c[n - 1 - j];
    c[n - 1 - j] = t;
  }
}

u32 ListBytes() {
  u32 bytes = 0;
  // One byte for the corner count plus one per corner: a triangle takes 4, a quad 5.
  for (s32 k = 0; k < FaceCount(); ++k) bytes += 1 + FaceSize(static_cast<u32>(k));
  return bytes;
}

void SayPastCapacity() {
  static bool said = false;
  SayOnce("[quillrun] hull builder: a hull past the builder's tables is not built\n", &said);
}

}  // namespace

void BeginHullBuild() {
  qr::guest::HullBuilderActive() = 1;
  // Only the counts are reset; entries of an earlier build stay in the tables, so nothing at or
  // past a count may be read.
  for (u32 i = 0; i < 4; ++i) qr::guest::HullBuilderCounts()[i] = 0;
  PointCount() = 0;
  g_past_capacity = false;
}

void EndHullPoints() { qr::guest::HullBuilderActive() = 0; }

u32 AddHullPoint(const Vector4* point) {
  // The first point within 1e-4 wins and its index is returned, so corners shared by several faces
  // get one index. The stored point is not moved towards the new one.
  for (s32 i = 0; i < PointCount(); ++i) {
    if (SamePoint(&Points()[i], point)) return static_cast<u32>(i);
  }
  if (static_cast<u32>(PointCount()) >= kHullBuilderPoints) {
    g_past_capacity = true;
    // This 0 is no real match; the flag set above keeps the build from being packed with it.
    return 0;
  }
  Points()[PointCount()] = *point;
  return static_cast<u32>(PointCount()++);
}

void AddHullFace(const u8* indices, u32 count) {
  // Faces with fewer than three corners or with a repeated corner are dropped quietly. This comes
  // before the capacity test, so such a face does not spoil the build even when the table is full.
  if (count < 3) return;
  for (u32 i = 0; i < count; ++i) {
    for (u32 j = i + 1; j < count; ++j) {
      if (indices[i] == indices[j]) return;
    }
  }
  if (static_cast<u32>(FaceCount()) >= kHullBuilderFaces || count > kHullBuilderCorners) {
    g_past_capacity = true;
    return;
  }
  const u32 k = static_cast<u32>(FaceCount()++);
  qr::guest::HullBuilderFaceSizes()[k] = static_cast<u8>(count);
  memcpy(Face(k), indices, count);
}

void AddHullTriangleFace(u32 a, u32 b, u32 c) {
  // Corner indices are kept as bytes, so callers must pass values up to 255; 256 would turn into
  // 0.
  const u8 f[3] = {static_cast<u8>(a), static_cast<u8>(b), static_cast<u8>(c)};
  AddHullFace(f, 3);
}

void AddHullQuadFace(u32 a, u32 b, u32 c, u32 d) {
  const u8 f[4] = {static_cast<u8>(a), static_cast<u8>(b), static_cast<u8>(c), static_cast<u8>(d)};
  AddHullFace(f, 4);
}

void AddHullTriangle(const Vector4* a, const Vector4* b, const Vector4* c) {
  // Corners closer than 1e-4 merge into one index, and AddHullFace then drops the face while its
  // points remain.
  const u32 ia = AddHullPoint(a), ib = AddHullPoint(b), ic = AddHullPoint(c);
  AddHullTriangleFace(ia, ib, ic);
}

void AddHullQuad(const Vector4* a, const Vector4* b, const Vector4* c, const Vector4* d) {
  const u32 ia = AddHullPoint(a), ib = AddHullPoint(b), ic = AddHullPoint(c), id = AddHullPoint(d);
  AddHullQuadFace(ia, ib, ic, id);
}

s32 CollectHullEdges() {
  EdgeCount() = 0;
  for (s32 k = 0; k < FaceCount(); ++k) {
    const u8* c = Face(static_cast<u32>(k));
    const u32 n = FaceSize(static_cast<u32>(k));
    for (u32 i = 0; i < n; ++i) {
      // The remainder closes the loop from the last corner to the first. Six quads of a box have
      // 24 sides, of which 12 are stored.
      const u8 a = c[i], b = c[(i + 1) % n];
      if (HasEdge(a, b)) continue;
      if (static_cast<u32>(EdgeCount()) >= kHullBuilderEdges) {
        g_past_capacity = true;
        return 0;
      }
      u8* e = Edge(static_cast<u32>(EdgeCount()++));
      e[0] = a;
      e[1] = b;
    }
  }
  return 1;
}

s32 CollectHullEdgeDirections() {
  DirectionCount() = 0;
  for (s32 k = 0; k < FaceCount(); ++k) {
    const u8* c = Face(static_cast<u32>(k));
    const u32 n = FaceSize(static_cast<u32>(k));
    for (u32 i = 0; i < n; ++i) {
      const Vector4& a = Points()[c[i]];
      // Walks the sides of the faces rather than the edge table, so a shared side comes up more
      // than once; AddDistinct absorbs the repeats, whichever way the side runs.
      const Vector4& b = Points()[c[(i + 1) % n]];
      Vector4 d{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
      Normalise(&d);
      if (!AddDistinct(Directions(), &DirectionCount(), kHullBuilderDirections, &d)) {
        g_past_capacity = true;
        return 0;
      }
    }
  }
  return 1;
}

s32 CollectHullPlanesAndNormals() {
  NormalCount() = 0;
  for (s32 k = 0; k < FaceCount(); ++k) {
    const u32 face = static_cast<u32>(k);
    const u8* c = Face(face);
    Vector4 plane;
    // The first three corners fix the plane, so they must not lie on one line.
    PlaneFromTriangle(&plane, &Points()[c[0]], &Points()[c[1]], &Points()[c[2]]);
    bool front = false, behind = false;
    MeasurePoints(&plane, &front, &behind);
    // Points on both sides mean that the hull is not convex at this face. The build is then given
    // up without a message, unlike one past capacity.
    if (front && behind) return 0;
    // The other points must end up behind each plane. With plane (0, -1, 0, 2) and a point at y 0
    // the value is 2, in front, so the plane becomes (0, 1, 0, -2) and the value -2. The corners
    // are reversed with it to keep the winding in step. A flat hull sets neither flag and keeps
    // its planes as computed.
    if (front) {
      plane = Vector4{-plane.x, -plane.y, -plane.z, -plane.w};
      ReverseFace(face);
    }
    Planes()[face] = plane;
    // A copy is normalised because Normalise sets w to 1, which would destroy the plane's
    // distance.
    Vector4 normal = plane;
    Normalise(&normal);
    // The result needs no check: at most one normal is added per face, and the face count never
    // passes the same capacity.
    AddDistinct(Normals(), &NormalCount(), kHullBuilderFaces, &normal);
  }
  return 1;
}

namespace {

// The builder's tables packed into a block laid out at the given offsets.
void CopyTables(u8* data, u32 planes_at, u32 directions_at, u32 normals_at, u32 table_at,
                u32 lists_at, u32 edges_at) {
  const u32 faces = static_cast<u32>(FaceCount());
  memcpy(data, Points(), 16 * static_cast<u32>(PointCount()));
  memcpy(data + planes_at, Planes(), 16 * faces);
  memcpy(data + directions_at, Directions(), 16 * static_cast<u32>(DirectionCount()));
  memcpy(data + normals_at, Normals(), 16 * static_cast<u32>(NormalCount()));
  u32 position = 0;
  for (u32 k = 0; k < faces; ++k) {
    // The face table holds the byte offset of each list, relative to the first list. Two triangles
    // give offsets 0 and 4.
    data[table_at + k] = static_cast<u8>(position);
    data[lists_at + position] = static_cast<u8>(FaceSize(k));
    memcpy(data + lists_at + position + 1, Face(k), FaceSize(k));
    position += 1 + FaceSize(k);
  }
  memcpy(data + edges_at, qr::guest::HullBuilderEdges(), 2 * static_cast<u32>(EdgeCount()));
}

}  // namespace

s32 PackBuiltHull(CollisionHull* hull) {
  const u32 points = static_cast<u32>(PointCount()), faces = static_cast<u32>(FaceCount());
  const u32 directions = static_cast<u32>(DirectionCount()),
            normals = static_cast<u32>(NormalCount());
  const u32 edges = static_cast<u32>(EdgeCount());
  // The 16-byte vectors come first, so their offsets are multiples of 16, and the byte tables
  // follow. A triangle hull with 3 points, 2 faces, 3 directions, 1 normal and 3 edges has planes
  // at 48, directions at 80, normals at 128, the face table at 144, lists at 146 and edges at 154,
  // 160 bytes in all.
  const u32 planes_at = 16 * points, directions_at = planes_at + 16 * faces;
  const u32 normals_at = directions_at + 16 * directions, table_at = normals_at + 16 * normals;
  const u32 lists_at = table_at + faces, edges_at = lists_at + ListBytes();
  const u32 size = edges_at + 2 * edges;
  // An empty build has no block: the heap answers 0 for 0 bytes.
  u8* data = size == 0 ? nullptr : static_cast<u8*>(QR_ALLOCATE2(size, "PackBuiltHull"));
  // Returns before the header is written, so a failed allocation leaves the hull as it was.
  if (size != 0 && data == nullptr) return 0;
  if (data != nullptr) {
    CopyTables(data, planes_at, directions_at, normals_at, table_at, lists_at, edges_at);
  }
  hull->point_count = static_cast<u16>(points);
  hull->edge_count = static_cast<u16>(edges);
  hull->face_count = static_cast<u16>(faces);
  hull->edge_direction_count = static_cast<u16>(directions);
  hull->face_normal_count = static_cast<u16>(normals);
  // Offsets are stored in 16 bits, so the start of the edges, the largest of them, must stay below
  // 65536.
  hull->plane_offset = static_cast<u16>(planes_at);
  hull->edge_direction_offset = static_cast<u16>(directions_at);
  hull->face_normal_offset = static_cast<u16>(normals_at);
  hull->face_table_offset = static_cast<u16>(table_at);
  hull->face_vertex_offset = static_cast<u16>(lists_at);
  hull->edge_offset = static_cast<u16>(edges_at);
  hull->data_size = size;
  hull->data = GuestAddress(data);
  return 1;
}

s32 FinishHullBuild(CollisionHull* hull) {
  // The collecting steps answer 0 only for a table they would run past.
  const bool collected =
      !g_past_capacity && CollectHullEdges() != 0 && CollectHullEdgeDirections() != 0;
  // By list size alone, 64 triangles fill exactly 256 bytes and pass. Checking here keeps the byte
  // offsets that CopyTables writes from wrapping.
  if (!collected || ListBytes() > kListBytes) {
    SayPastCapacity();
    return 0;
  }
  // Runs after the checks and before packing, since it may reverse the corners that are about to
  // be copied.
  if (CollectHullPlanesAndNormals() == 0) return 0;
  return PackBuiltHull(hull);
}

namespace {

// The box hull's constant tables: the face vertex lists and the edges.
const u8 kBoxFaceLists[30] = {4, 0, 1, 2, 3, 4, 0, 4, 5, 1, 4, 1, 5, 6, 2,
                              4, 3, 2, 6, 7, 4, 3, 7, 4, 0, 4, 5, 4, 7, 6};
const u8 kBoxEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 4, 5, 5, 1, 5, 6, 6, 2, 6, 7, 7, 3, 7, 4};
constexpr u32 kBoxHullBytes = 380;

// The offsets follow from the counts: 8 points end at 128, 6 planes at 224, 3 directions at 272, 3
// normals at 320, 6 table bytes at 326, 30 list bytes at 356 and 24 edge bytes at 380. A change to
// one table moves everything behind it.
void SetBoxHeader(CollisionHull* hull, u32 data) {
  hull->point_count = 8;
  hull->edge_count = 12;
  hull->face_count = 6;
  hull->edge_direction_count = 3;
  hull->face_normal_count = 3;
  hull->plane_offset = 128;
  hull->edge_direction_offset = 224;
  hull->face_normal_offset = 272;
  hull->face_table_offset = 320;
  hull->face_vertex_offset = 326;
  hull->edge_offset = 356;
  hull->data_size = kBoxHullBytes;
  hull->data = data;
}

}  // namespace

void BuildBoxHull(CollisionHull* hull, const Vector4* lo, const Vector4* hi) {
  u8* data = static_cast<u8*>(QR_ALLOCATE2(kBoxHullBytes, "BuildBoxHull"));
  // The hull is left untouched here, and the caller gets no answer about it.
  if (data == nullptr) return;
  const f32 x0 = lo->x, y0 = lo->y, z0 = lo->z, x1 = hi->x, y1 = hi->y, z1 = hi->z;
  // Holds 8 corners, 6 planes, 3 edge directions and 3 face normals, in the order of the packed
  // block. Planes stand in the order of the face lists and face outwards: with y0 = 1 a point at y
  // 2 gives -2 + 1 = -1, behind the lower face. This needs lo no greater than hi on each axis.
  const Vector4 vectors[20] = {
      {x0, y0, z0, 1.0f},        {x1, y0, z0, 1.0f},        {x1, y0, z1, 1.0f},
      {x0, y0, z1, 1.0f},        {x0, y1, z0, 1.0f},        {x1, y1, z0, 1.0f},
      {x1, y1, z1, 1.0f},        {x0, y1, z1, 1.0f},        {0.0f, -1.0f, 0.0f, y0},
      {0.0f, 0.0f, -1.0f, z0},   {1.0f, 0.0f, 0.0f, -x1},   {0.0f, 0.0f, 1.0f, -z1},
      {-1.0f, 0.0f, 0.0f, x0},   {0.0f, 1.0f, 0.0f, -y1},   {-1.0f, 0.0f, 0.0f, 1.0f},
      {0.0f, 0.0f, -1.0f, 1.0f}, {0.0f, -1.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f, 1.0f},
      {0.0f, 0.0f, -1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f},
  };
  memcpy(data, vectors, sizeof vectors);
  // Each list is 5 bytes long, a count and four corners, hence the steps of 5.
  const u8 table[6] = {0, 5, 10, 15, 20, 25};
  memcpy(data + 320, table, sizeof table);
  memcpy(data + 326, kBoxFaceLists, sizeof kBoxFaceLists);
  memcpy(data + 356, kBoxEdges, sizeof kBoxEdges);
  SetBoxHeader(hull, GuestAddress(data));
}

s32 BuildTriangleHull(CollisionHull* hull, const Vector4* t) {
  BeginHullBuild();
  Points()[0] = t[0];
  PointCount() = 1;
  const bool second = !SamePoint(&t[1], &Points()[0]);
  if (second) Points()[PointCount()++] = t[1];
  // Slot 1 is compared only if this build filled it; otherwise it may still hold a point of an
  // earlier build.
  if (!SamePoint(&t[2], &Points()[0]) && !(second && SamePoint(&t[2], &Points()[1]))) {
    Points()[PointCount()++] = t[2];
  }
  // The same corners in both orders give a flat hull with two opposed planes and a single shared
  // normal. If two corners merge, both faces are dropped and a hull of points alone is packed,
  // still answering 1.
  AddHullTriangle(&t[0], &t[1], &t[2]);
  AddHullTriangle(&t[0], &t[2], &t[1]);
  EndHullPoints();
  return FinishHullBuild(hull);
}

s32 BuildPyramidHull(CollisionHull* hull, const Vector4* p) {
  BeginHullBuild();
  // Adding the points first gives p[i] index i, as long as no two of them merge.
  for (u32 i = 0; i < 5; ++i) AddHullPoint(&p[i]);
  // p[0] is the apex, shared by four triangles over the base p[1] to p[4]. The winding given here
  // need not be right, as CollectHullPlanesAndNormals turns faces round, but a base corner bulging
  // away from the apex by more than the plane tolerance makes the build fail.
  AddHullTriangle(&p[0], &p[2], &p[1]);
  AddHullTriangle(&p[0], &p[1], &p[4]);
  AddHullTriangle(&p[0], &p[4], &p[3]);
  AddHullTriangle(&p[0], &p[3], &p[2]);
  AddHullQuad(&p[1], &p[2], &p[3], &p[4]);
  EndHullPoints();
  return FinishHullBuild(hull);
}

QR_RETAIL_PORT(0x001FAF60, CollectHullEdges);
QR_RETAIL_PORT(0x001FB0C8, CollectHullEdgeDirections);
QR_RETAIL_PORT(0x001FB380, CollectHullPlanesAndNormals);
QR_RETAIL_PORT(0x001FB740, PackBuiltHull);
QR_RETAIL_PORT(0x001FB988, AddHullTriangle);
QR_RETAIL_PORT(0x001FBBE0, AddHullQuad);
QR_RETAIL_PORT(0x001FBEF8, BuildBoxHull);
QR_RETAIL_PORT(0x001FC2B0, BuildTriangleHull);
QR_RETAIL_PORT(0x001FC4D0, BuildPyramidHull);
QR_RETAIL_PORT(0x00200690, BeginHullBuild);
QR_RETAIL_PORT(0x002006B0, EndHullPoints);
QR_RETAIL_PORT(0x002006B8, FinishHullBuild);
QR_RETAIL_PORT(0x00200710, AddHullPoint);
QR_RETAIL_PORT(0x002007D0, AddHullTriangleFace);
QR_RETAIL_PORT(0x00200808, AddHullQuadFace);
QR_RETAIL_PORT(0x00200848, AddHullFace);
