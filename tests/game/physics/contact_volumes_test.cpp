// The contact set's volumes: the plane-list tests, the set's resets and marks, the triangle volume
// ring, the volume appender's limits, volume planes for triangles and placed hulls, and the hull
// contacts on the host's group kernels.
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/physics/contact_gathering.h"
#include "game/physics/contact_set.h"
#include "game/physics/volume_planes.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_surface.h"
#include "game/world/triangle_contacts.h"
#include "tests/game/physics/contact_fixture.h"

using ct::P;

namespace {

CollisionHull* Box(Vector4 lo, Vector4 hi) {
  auto* hull = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull)));
  BuildBoxHull(InitHull(hull), &lo, &hi);
  return hull;
}
CollisionHull* UnitBox() { return Box(P(0, 0, 0), P(1, 1, 1)); }

Matrix4x4 At(f32 x, f32 y, f32 z) {
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// A wide triangle in y = 0, normal up; `k` moves it along x so that triangles differ.
CollisionTriangle Floor(f32 k = 0.0f) {
  CollisionTriangle t{};
  t.points[0] = P(-10 + k, 0, -10);
  t.points[1] = P(-10 + k, 0, 10);
  t.points[2] = P(10 + k, 0, 0);
  return t;
}

// The hull `box` (a box hull) with `points` points (its eight repeated, the same shape) and
// `directions` edge directions (its own repeated in turn): a new data block, the points first,
// then the box's other data, then the directions.
CollisionHull* Widened(const CollisionHull* box, u32 points, u32 directions) {
  const u32 old_points = 16u * box->point_count, rest = box->data_size - old_points;
  const u32 bytes = 16u * points + rest + 16u * directions;
  u8* data = static_cast<u8*>(MemoryAllocate(bytes));
  const u8* from = GuestPointer<const u8>(box->data);
  for (u32 i = 0; i < points; ++i) memcpy(data + 16 * i, from + 16 * (i % box->point_count), 16);
  memcpy(data + 16 * points, from + old_points, rest);
  const Vector4* own = HullEdgeDirections(box);
  auto* added = reinterpret_cast<Vector4*>(data + 16 * points + rest);
  for (u32 i = 0; i < directions; ++i) added[i] = own[i % box->edge_direction_count];
  auto* hull = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull)));
  *hull = *box;
  const u16 shift = static_cast<u16>(16u * points - old_points);
  u16* offsets[] = {&hull->plane_offset, &hull->face_normal_offset, &hull->face_table_offset,
                    &hull->face_vertex_offset, &hull->edge_offset};
  for (u16* o : offsets) *o = static_cast<u16>(*o + shift);
  hull->edge_direction_offset = static_cast<u16>(16u * points + rest);
  hull->point_count = static_cast<u16>(points);
  hull->edge_direction_count = static_cast<u16>(directions);
  hull->data = GuestAddress(data);
  hull->data_size = bytes;
  return hull;
}

bool Inside(const ContactVolume* v, Vector4 p) {
  s32 r = -1;
  return PointInsidePlanes(v, &p, &r, 0.0f) != 0;
}

}  // namespace

QT_TEST(ContactVolume, PointInsidePlanesByCase) {
  ContactSet* set = ct::FreshSet();
  ContactVolume* v = ct::AddBox(set, P(0, 0, 0), P(1, 1, 1), kVolumeTriangle);
  struct Case {
    const char* label;
    Vector4 point;
    s32 remembered;
    f32 margin;
    s32 inside;
    s32 remembered_after;
  };
  const Case cases[] = {
      {"inside", P(0.5f, 0.5f, 0.5f), -1, 0.0f, 1, -1},
      {"on a plane is outside", P(1, 0.5f, 0.5f), -1, 0.0f, 0, 1},
      {"a margin reaches in", P(0.9f, 0.5f, 0.5f), -1, -0.2f, 0, 1},
      {"the first outside plane is remembered", P(2, 2, 0.5f), -1, 0.0f, 0, 1},
      {"a remembered plane that has it outside", P(2, 2, 0.5f), 3, 0.0f, 0, 3},
      {"an out-of-range index is ignored", P(0.5f, 0.5f, 0.5f), 6, 0.0f, 1, 6},
      {"exactly on the remembered plane, outside an earlier one", P(2, 1, 0.5f), 3, 0.0f, 0, 3},
  };
  for (const Case& c : cases) {
    s32 r = c.remembered;
    if (PointInsidePlanes(v, &c.point, &r, c.margin) != c.inside || r != c.remembered_after) {
      QT_FAIL(c.label);
    }
  }
  ContactVolume empty{};
  s32 r = -1;
  const Vector4 far = P(100, 100, 100);
  QT_EXPECT_EQ(PointInsidePlanes(&empty, &far, &r, 0.0f), 1);  // no planes: every point
}

QT_TEST(ContactVolume, PushOutTakesTheFirstLeastDepth) {
  ContactSet* set = ct::FreshSet();
  ContactVolume* v = ct::AddBox(set, P(0, 0, 0), P(2, 2, 2), kVolumeTriangle);
  const Vector4 centre = P(1, 1, 1);  // depth 1 on all six planes: the first (-x) wins
  Vector4 push{};
  QT_EXPECT_EQ(PushOutOfSpaceAgain(v, &centre, &push), 1);
  QT_EXPECT_EQ(push.x, -1.0f);
  QT_EXPECT_EQ(push.y, 0.0f);
  QT_EXPECT_EQ(push.w, 1.0f);
  const Vector4 shallow = P(0.00005f, 1, 1);  // -x gives exactly -0.00005: still inside
  QT_EXPECT_EQ(PushOutOfSpaceAgain(v, &shallow, &push), 1);
  QT_EXPECT_EQ(push.x, -0.00005f);
  const Vector4 near_top = P(1, 1.9f, 1);
  QT_EXPECT_EQ(FUN_00283d60(v, &near_top, &push), 1);
  QT_EXPECT_NEAR(push.y, 0.1f, 1e-6f);
  const Vector4 outside = P(1, 2.00001f, 1);
  QT_EXPECT_EQ(PushOutOfSpaceAgain(v, &outside, &push), 0);  // within 0.00005 of a plane
  QT_EXPECT_EQ(push.w, 1.0f);
  ContactVolume empty{};
  QT_EXPECT_EQ(PushOutOfSpaceAgain(&empty, &centre, &push), 0);
  QT_EXPECT_EQ(push.x, 0.0f);
}

QT_TEST(ContactSet, MarksTheNthHullOfAnInstance) {
  // From the first hull volume of the instance whose volume n further on (within the count) is the
  // instance's too: that one is marked, and no other.
  constexpr u32 A = 0x500, B = 0x600, H = kVolumeHull, T = kVolumeTriangle;
  const struct {
    const char* label;
    u32 owners[4], kinds[4];
    s32 count, n, marked;
  } cases[] = {
      {"n 2 from the first hull", {A, B, A, A}, {H, H, H, H}, 4, 2, 2},
      {"n 1: the first hull's next only", {A, A, A, A}, {H, H, H, H}, 4, 1, 1},
      {"n 0: the first hull itself", {A, A, A, A}, {H, H, H, H}, 4, 0, 0},
      {"n -1 reaches volume 0", {A, A, B, B}, {H, H, H, H}, 2, -1, 0},
      {"another owner's next, then one that fits", {A, B, A, A}, {H, H, H, H}, 4, 1, 3},
      {"a next past the count is not taken", {A, B, A, A}, {H, H, H, H}, 3, 1, -1},
      {"a triangle of the instance is passed over", {A, A, A, A}, {T, H, H, H}, 4, 1, 2},
      {"a hull at the count is not looked at", {B, A, B, A}, {H, H, H, H}, 3, -2, -1},
  };
  for (const auto& c : cases) {
    ContactSet* set = ct::FreshSet();
    for (u32 i = 0; i < 4; ++i) {
      set->a.volumes[i].owner = c.owners[i];
      set->a.volumes[i].kind = c.kinds[i];
    }
    set->a.count = c.count;
    if (FUN_002886e8(set, GuestPointer<InstanceContext>(A), c.n, kVolumeNoSlide) != set) QT_FAIL(c.label);
    for (s32 i = 0; i < 4; ++i) {
      if (set->a.volumes[i].kind != (c.kinds[i] | (i == c.marked ? kVolumeNoSlide : 0u))) QT_FAIL(c.label);
    }
  }
}

QT_TEST(ContactSet, ResetsAndMarks) {
  ContactSet* set = ct::FreshSet();
  QT_EXPECT_EQ(qr::guest::ContactPassFlag(), 1u);
  set->a.volumes[5].shared_push = P(3, 3, 3);
  set->b.volumes[5].shared_push = P(4, 4, 4);
  ct::AddBox(set, P(0, 0, 0), P(1, 1, 1), kVolumeHull, 0x500);
  ct::AddBox(set, P(0, 0, 0), P(1, 1, 1), kVolumeHull, 0x600);
  ct::AddBox(set, P(0, 0, 0), P(1, 1, 1), kVolumeHull, 0x500);
  ct::AddBox(set, P(0, 0, 0), P(1, 1, 1), kVolumeHull, 0x500);
  set->a.volumes[1].kind |= kVolumeDetectOnly | kVolumeProbeStart | kVolumeStoodOn;
  set->a.volumes[4].kind = kVolumeHull | kVolumeDetectOnly;  // the slot at the count keeps its bits
  FUN_002887e0(set);
  QT_EXPECT_EQ(set->a.volumes[1].kind, kVolumeHull | kVolumeStoodOn);
  QT_EXPECT_EQ(set->a.volumes[4].kind, kVolumeHull | kVolumeDetectOnly);
  // Only a sphere pushed downward within the count is stood on: not a hull pushed so, nor a sphere
  // in the slot at the count.
  set->a.volumes[0].half_push.y = -1.0f;
  ContactVolume* sphere = ct::AddSphere(set, P(0, 0, 0), 1.0f);
  set->a.volumes[5].kind = kVolumeSphere | kVolumeHull;
  set->a.volumes[5].half_push.y = -1.0f;
  QT_EXPECT_EQ(FUN_00288778(set), -1);
  sphere->half_push.y = -0.5f;
  QT_EXPECT_EQ(FUN_00288778(set), 4);
  QT_EXPECT_EQ(sphere->kind & kVolumeGround, kVolumeGround);
  ct::AddSphere(set, P(0, 0, 0), 1.0f)->half_push.y = -0.5f;
  QT_EXPECT_EQ(FUN_00288778(set), 4);  // the first of them
  QT_EXPECT_EQ(set->a.volumes[5].kind & kVolumeGround, 0u);
  set->b.count = 3;
  BeginContacts();
  QT_EXPECT_EQ(set->a.count, 0);
  QT_EXPECT_EQ(set->b.count, 0);
  QT_EXPECT_EQ(set->a.volumes[5].shared_push.x, 0.0f);
  QT_EXPECT_EQ(set->a.volumes[5].shared_push.w, 1.0f);
  QT_EXPECT_EQ(set->b.volumes[5].shared_push.x, 4.0f);  // list B's stay
  QT_EXPECT_NE(set->a.volumes[0].planes, 0u);             // plane arrays stay
  EndContacts();
  QT_EXPECT_EQ(qr::guest::ContactPassFlag(), 0u);
  ct::AddSphere(set, P(0, 0, 0), 1.0f)->half_push.y = -0.5f;
  QT_EXPECT_EQ(FUN_00288778(set), 0);  // the first volume is looked at too
  // The constructor forgets both lists' plane arrays; the start-up step runs it only when told to
  // initialise at priority 0xFFFF.
  const struct {
    const char* label;
    u32 initialise, priority;
    bool constructed;
  } steps[] = {{"initialise at 0xFFFF", 1, 0xFFFF, true},
               {"no initialise", 0, 0xFFFF, false},
               {"priority 0xFFFE", 1, 0xFFFE, false},
               {"priority 0x10000", 1, 0x10000, false}};
  for (const auto& c : steps) {
    set->a.volumes[31].plane_count = 2;
    set->b.volumes[31].plane_count = 3;
    set->b.volumes[0].planes = 0x1230;
    FUN_00288158(c.initialise, c.priority);
    const bool cleared = set->a.volumes[31].plane_count == 0 && set->b.volumes[31].plane_count == 0 &&
                         set->b.volumes[0].planes == 0;
    if (cleared != c.constructed) QT_FAIL(c.label);
  }
}

QT_TEST(ContactSet, PlaneArraysBySize) {
  // count x 16 bytes, but 384 for 22 and 23 planes; none for a count of 0 or less; the old array
  // goes back first.
  ContactSet* set = ct::FreshSet();
  ContactVolume* v = &set->a.volumes[0];
  const struct {
    s32 count;
    u32 item_bytes;  // the heap's size class that holds the array
  } cases[] = {{21, 336}, {22, 400}, {23, 400}, {24, 400}, {20, 336}};
  for (const auto& c : cases) {
    QT_ASSERT_TRUE(ReallocateVolumePlanes(v, c.count));
    QT_EXPECT_EQ(v->plane_count, c.count);
    QT_EXPECT_EQ(qt::HeapItemBytes(GuestPointer<void>(v->planes)), c.item_bytes);
  }
  const u32 items = qt::HeapItemsInUse();
  QT_ASSERT_TRUE(ReallocateVolumePlanes(v, 6));
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_ASSERT_TRUE(ReallocateVolumePlanes(v, 0));
  QT_EXPECT_EQ(v->planes, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);
  QT_ASSERT_TRUE(ReallocateVolumePlanes(v, -1));
  QT_EXPECT_EQ(v->planes, 0u);
  QT_EXPECT_EQ(v->plane_count, 0);
}

QT_TEST(TriangleVolumeCache, EntriesMatchExactly) {
  ConstructHullPlaneCache();
  TriangleVolumeCacheEntry* e = &TriangleVolumeCache()[0];
  CollisionHull* hull = UnitBox();
  const CollisionTriangle t = Floor();
  ContactVolume v{};
  FUN_00284278(&v, &t, hull);
  FUN_00288430(e, &t, hull, &v);
  QT_ASSERT_EQ(e->plane_count, v.plane_count);
  for (s32 k = 0; k < v.plane_count; ++k) {
    const Vector4 a = VolumePlanes(reinterpret_cast<const ContactVolume*>(e))[k], b = VolumePlanes(&v)[k];
    if (a.x != b.x || a.y != b.y || a.z != b.z || a.w != b.w) QT_FAIL("the planes copied");
  }
  QT_EXPECT_EQ(e->points[1].y, t.points[1].y);
  struct Case {
    const char* label;
    u32 point, coordinate;
    f32 change;
    bool other_hull;
    s32 match;
  };
  const Case cases[] = {{"the same triangle and hull", 0, 0, 0.0f, false, 1},
                        {"another w still matches", 1, 3, 5.0f, false, 1},
                        {"point A's x differs", 0, 0, 0.001f, false, 0},
                        {"point C's z differs", 2, 2, 0.001f, false, 0},
                        {"another hull", 0, 0, 0.0f, true, 0}};
  for (const Case& c : cases) {
    CollisionTriangle u = t;
    (&u.points[c.point].x)[c.coordinate] += c.change;
    if (FUN_002884e8(e, &u, c.other_hull ? UnitBox() : hull) != c.match) QT_FAIL(c.label);
  }
  FUN_00288368(e);
  QT_EXPECT_EQ(e->plane_count, 0);
  QT_EXPECT_EQ(e->planes, 0u);
  for (const Vector4& p : e->points) {
    if (p.x != 0.0f || p.y != 0.0f || p.z != 0.0f || p.w != 1.0f) QT_FAIL("the points at the origin");
  }
}

QT_TEST(TriangleVolumeCache, SixtyFifthMissOverwritesTheOldest) {
  ConstructHullPlaneCache();
  CollisionHull* hull = UnitBox();
  ContactSet* set = ct::FreshSet();
  set->a.volumes[0].kind = kVolumeHull | kVolumeCrossed;  // the slot's kind from an earlier pass
  for (s32 k = 0; k < 65; ++k) {
    BeginContacts();
    const CollisionTriangle t = Floor(static_cast<f32>(k));
    AddTriangleContact(set, &t, hull, 1);
    QT_ASSERT_EQ(set->a.count, 1);
  }
  QT_EXPECT_EQ(set->a.volumes[0].kind, kVolumeTriangle);
  QT_EXPECT_EQ(qr::guest::HullPlaneCacheNext(), 1);
  QT_EXPECT_EQ(TriangleVolumeCache()[0].points[0].x, 54.0f);  // triangle 64 replaced triangle 0
  QT_EXPECT_EQ(TriangleVolumeCache()[1].points[0].x, -9.0f);
  // A hit copies the cached planes and leaves the ring alone.
  BeginContacts();
  const CollisionTriangle again = Floor(1.0f);
  AddTriangleContact(set, &again, hull, 0);
  QT_EXPECT_EQ(set->b.count, 1);
  QT_EXPECT_EQ(set->b.volumes[0].kind, kVolumeTriangle);
  QT_EXPECT_EQ(qr::guest::HullPlaneCacheNext(), 1);
  const ContactVolume* entry = reinterpret_cast<const ContactVolume*>(&TriangleVolumeCache()[1]);
  const Vector4* cached = VolumePlanes(entry);
  QT_ASSERT_EQ(set->b.volumes[0].plane_count, entry->plane_count);
  for (s32 k = 0; k < entry->plane_count; ++k) {  // every word of every plane
    const Vector4& p = VolumePlanes(&set->b.volumes[0])[k];
    if (p.x != cached[k].x || p.y != cached[k].y || p.z != cached[k].z || p.w != cached[k].w)
      QT_FAIL("a cached plane copied short");
  }
  // A hit at entry 0, appended after the volume already in list B.
  const CollisionTriangle newest = Floor(64.0f);
  AddTriangleContact(set, &newest, hull, 0);
  QT_EXPECT_EQ(set->b.count, 2);
  QT_EXPECT_EQ(set->b.volumes[1].kind, kVolumeTriangle);
  QT_EXPECT_EQ(qr::guest::HullPlaneCacheNext(), 1);
  QT_EXPECT_EQ(TriangleVolumeCache()[0].points[0].x, 54.0f);
}

QT_TEST(TriangleVolumeCache, AHitWritesNoBytePastItsPlanes) {
  // A hit copies 16 bytes a plane into its new array: here 24 planes, 384 bytes, in a heap item of
  // 400. The live item right after it in the page must keep its bytes.
  ConstructHullPlaneCache();
  CollisionHull* hull = UnitBox();
  ContactSet* set = ct::FreshSet();
  const CollisionTriangle t = Floor(2.0f);
  AddTriangleContact(set, &t, hull, 1);
  QT_ASSERT_EQ(set->a.count, 1);
  const u32 bytes = static_cast<u32>(set->a.volumes[0].plane_count) * 16u;
  u8* taken = static_cast<u8*>(MemoryAllocate(bytes));
  u8* next = static_cast<u8*>(MemoryAllocate(bytes));
  QT_ASSERT_EQ(bytes, 384u);
  QT_ASSERT_EQ(qt::HeapItemBytes(taken), 400u);
  QT_ASSERT_EQ(next, taken + 400);
  memset(next, 0x5A, bytes);
  MemoryDeallocate_(taken);
  AddTriangleContact(set, &t, hull, 0);
  QT_ASSERT_EQ(set->b.count, 1);
  QT_ASSERT_EQ(reinterpret_cast<u8*>(VolumePlanes(&set->b.volumes[0])), taken);
  for (u32 k = 0; k < bytes; ++k) {
    if (next[k] != 0x5A) {
      QT_FAIL("a byte past the copied planes written");
      break;
    }
  }
}

QT_TEST(TriangleVolumeCache, ACursorOutsideTheRingStartsAtZero) {
  struct Case {
    const char* label;
    s32 cursor;
  };
  const Case cases[] = {{"one before the ring", -1}, {"one past the ring", 64}};
  CollisionHull* hull = UnitBox();
  for (const Case& c : cases) {
    ConstructHullPlaneCache();
    ContactSet* set = ct::FreshSet();
    qr::guest::HullPlaneCacheNext() = c.cursor;
    const CollisionTriangle t = Floor(3.0f);
    AddTriangleContact(set, &t, hull, 1);
    if (set->a.count != 1 || TriangleVolumeCache()[0].points[0].x != -7.0f || qr::guest::HullPlaneCacheNext() != 1)
      QT_FAIL(c.label);
  }
}

QT_TEST(ContactAppender, RefusesWhatDoesNotFit) {
  ConstructHullPlaneCache();
  ContactSet* set = ct::FreshSet();
  const CollisionTriangle t = Floor();
  set->a.count = 32;
  const CollisionTriangle before = set->a.triangles[0];
  AddTriangleContact(set, &t, UnitBox(), 1);
  QT_EXPECT_EQ(set->a.count, 32);  // a 33rd volume is refused, nothing written past the list
  QT_EXPECT_EQ(set->a.triangles[0].points[0].x, before.points[0].x);
  set->a.count = 0;
  // A moving hull of fewer than eight points makes no triangle volume.
  Vector4 pyramid[5] = {P(0, 1, 0), P(-1, 0, -1), P(1, 0, -1), P(1, 0, 1), P(-1, 0, 1)};
  auto* small = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull)));
  QT_ASSERT_EQ(BuildPyramidHull(InitHull(small), pyramid), 1);
  AddTriangleContact(set, &t, small, 1);
  QT_EXPECT_EQ(set->a.count, 0);
  // Too many differences for a placed-hull pair: no planes, no volume.
  ContactVolume v{};
  const Matrix4x4 m = At(0, 0, 0);
  CollisionHull* box = UnitBox();
  box->point_count = 200;  // 200 × 8 differences
  QT_EXPECT_EQ(FUN_002843a8(&v, box, &m, UnitBox(), &m), 0);
  QT_EXPECT_EQ(v.plane_count, 0);
  Vector4 push{}, contact{};
  QT_EXPECT_EQ(FUN_00282fd0(box, &m, UnitBox(), &m, &push, &contact), 0);
}

QT_TEST(ContactAppender, FullHeapGivesNoVolume) {
  ConstructHullPlaneCache();
  ContactSet* set = ct::FreshSet();
  CollisionHull* hull = UnitBox();
  const CollisionTriangle t = Floor();
  qt::FillHeap();
  AddTriangleContact(set, &t, hull, 1);
  QT_EXPECT_EQ(set->a.count, 0);
  QT_EXPECT_EQ(set->a.volumes[0].plane_count, 0);
}

QT_TEST(VolumePlanes, TriangleVolumeHoldsTheOverlappingPositions) {
  const CollisionTriangle t = Floor();
  CollisionHull* hull = UnitBox();
  ContactVolume v{};
  QT_ASSERT_EQ(FUN_00284278(&v, &t, hull), 1);
  QT_EXPECT_EQ(v.plane_count % 2, 0);
  // The unit box at p overlaps the floor while p.y lies in (-1, 0).
  QT_EXPECT_TRUE(Inside(&v, P(0, -0.5f, 0)));
  QT_EXPECT_FALSE(Inside(&v, P(0, 0.5f, 0)));
  QT_EXPECT_FALSE(Inside(&v, P(0, -1.5f, 0)));
  QT_EXPECT_FALSE(Inside(&v, P(30, -0.5f, 0)));
  // A triangle of no area: axis 0 is zero and its planes hold no point.
  CollisionTriangle flat{};
  flat.points[0] = flat.points[1] = flat.points[2] = P(0, 0, 0);
  ContactVolume d{};
  QT_ASSERT_EQ(FUN_00284278(&d, &flat, hull), 1);
  QT_EXPECT_EQ(VolumePlanes(&d)[0].y, 0.0f);
  QT_EXPECT_FALSE(Inside(&d, P(-0.5f, -0.5f, -0.5f)));
}

QT_TEST(VolumePlanes, PlacedHullVolume) {
  CollisionHull* placed = UnitBox();
  CollisionHull* moving = Box(P(-0.5f, 0, -0.5f), P(0.5f, 1, 0.5f));
  const Matrix4x4 where = At(3, 0, 0), identity = At(0, 0, 0);
  ContactVolume v{};
  QT_ASSERT_EQ(FUN_002843a8(&v, placed, &where, moving, &identity), 1);
  QT_EXPECT_EQ(v.plane_count, 24);  // two planes for each of the 12 axes
  QT_EXPECT_TRUE(Inside(&v, P(3.5f, 0, 0.5f)));
  QT_EXPECT_FALSE(Inside(&v, P(2.4f, 0, 0.5f)));
  QT_EXPECT_FALSE(Inside(&v, P(3.5f, 1.1f, 0.5f)));
  Vector4 axes[kMostAxes];
  // Three faces each, and the crosses of the edge directions but for the three parallel pairs.
  QT_EXPECT_EQ(FUN_002829a0(placed, &where, moving, &identity, axes), 12);
  QT_EXPECT_EQ(__builtin_bit_cast(u32, axes[2].w), kAxisFirstFace);
  QT_EXPECT_EQ(__builtin_bit_cast(u32, axes[3].w), kAxisSecondFace);
  QT_EXPECT_EQ(__builtin_bit_cast(u32, axes[6].w), kAxisEdgeCross);
}

QT_TEST(HullContacts, TwoHulls) {
  CollisionHull* a = UnitBox();
  CollisionHull* b = UnitBox();
  const Matrix4x4 ma = At(0, 0, 0), mb = At(0.75f, 0.1f, 0.05f);
  Vector4 push{}, contact{};
  QT_ASSERT_EQ(FUN_00282fd0(a, &ma, b, &mb, &push, &contact), 1);
  QT_EXPECT_NEAR(push.x, 0.25f, 1e-6f);  // B out along x, the least overlap
  QT_EXPECT_EQ(push.y, 0.0f);
  QT_EXPECT_NEAR(contact.x, 1.0f, 1e-6f);  // moved B's support point along -x
  const Matrix4x4 apart = At(1.5f, 0, 0);
  QT_EXPECT_EQ(FUN_00282fd0(a, &ma, b, &apart, &push, &contact), 0);
}

QT_TEST(HullContacts, SixteenGroupKernelEqualsTheGeneralOne) {
  CollisionHull* a = UnitBox();
  CollisionHull* b = Box(P(0, 0, 0), P(0.5f, 2, 0.5f));
  const Matrix4x4 ma = At(0, 0, 0), mb = At(0.7f, -0.4f, 0.3f);
  VertexDifferences block{};
  Vector4 d[64], scratch[16];
  block = VertexDifferences{GuestAddress(&ma), GuestAddress(HullVertex(a, 0)), 8, GuestAddress(&mb),
                            GuestAddress(HullVertex(b, 0)), 8, GuestAddress(d), GuestAddress(scratch)};
  FUN_0029345c(&block);
  FUN_00293540(d, 16);
  Vector4 axes[kMostAxes];
  const s32 count = FUN_002829a0(a, &ma, b, &mb, axes);
  Vector4 axis[2], plane[2];
  s32 index[2] = {-1, -1};
  QT_ASSERT_EQ(LeastOverlap(d, 16, 0, axes, count, &axis[0], &plane[0], &index[0]), 1);
  QT_ASSERT_EQ(LeastOverlap(d, 16, 1, axes, count, &axis[1], &plane[1], &index[1]), 1);
  QT_EXPECT_EQ(index[0], index[1]);
  QT_EXPECT_BITS(axis[1].x, __builtin_bit_cast(u32, axis[0].x));
  QT_EXPECT_BITS(plane[1].w, __builtin_bit_cast(u32, plane[0].w));
}

QT_TEST(HullContacts, TriangleAndHull) {
  const CollisionTriangle t = Floor();
  CollisionHull* hull = UnitBox();
  Vector4 push{}, contact{};
  const Matrix4x4 above = At(0, 0.5f, 0), crossing = At(0, -0.25f, 0);
  QT_EXPECT_EQ(FUN_00283470(&t, hull, &above, &push, &contact), 0);  // wholly in front
  QT_ASSERT_EQ(FUN_00283470(&t, hull, &crossing, &push, &contact), 1);
  QT_EXPECT_NEAR(push.y, 0.25f, 1e-6f);
  QT_EXPECT_NEAR(contact.y, 0.0f, 1e-6f);  // the moved hull's lowest point
}

QT_TEST(HullContacts, ClosestPointOfTwoSegments) {
  constexpr f32 kY = __builtin_bit_cast(f32, 0x3C23D70Au), kZ = 3e-6f;
  struct Case {
    const char* label;
    Vector4 p0, p1, q0, q1, out;
  };
  const Case cases[] = {
      {"parallel: the middle of q", P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(4, 1, 0), P(2, 1, 0)},
      {"crossing", P(0, 0, 0), P(0, 0, 2), P(-1, 1, 1), P(1, 1, 1), P(0, 1, 1)},
      {"clamped to q's end", P(5, 0, -1), P(5, 0, 1), P(0, 0, 0), P(1, 0, 0), P(1, 0, 0)},
      {"p along y, q across it", P(0, 0, 0), P(0, 4, 0), P(1, 3, -1), P(1, 1, 1), P(1, 2, 0)},
      {"clamped to q's start", P(5, 0, -1), P(5, 0, 1), P(0, 0, 0), P(-1, 0, 0), P(0, 0, 0)},
      {"just past q's end", P(1.5f, 0, -1), P(1.5f, 0, 1), P(0, 0, 0), P(1, 0, 0), P(1, 0, 0)},
      // y^2 + z^2 of q is 0.0001 exactly in the game's rounding: not parallel, t = 1.
      {"a determinant of exactly 0.0001", P(0, 0, 0), P(1, 0, 0), P(0.5f, -kY, -kZ), P(0.5f, 0, 0), P(0.5f, 0, 0)},
  };
  for (const Case& c : cases) {
    Vector4 out{};
    FUN_00283e98(&c.p0, &c.p1, &c.q0, &c.q1, &out);
    if (gm::Abs(out.x - c.out.x) > 1e-6f || gm::Abs(out.y - c.out.y) > 1e-6f || gm::Abs(out.z - c.out.z) > 1e-6f ||
        out.w != 1.0f) {
      QT_FAIL(c.label);
    }
  }
}

QT_TEST(VolumePlanes, HullsAtTheLimits) {
  // A triangle volume takes a moving hull of eight points and more; a pair takes hulls of one
  // point and more, up to 512 differences and 32 points between them; axes up to 256.
  CollisionHull* box = UnitBox();
  const CollisionTriangle t = Floor();
  const Matrix4x4 origin = At(0, 0, 0);
  struct Case {
    const char* label;
    u32 placed, moving;  // point counts; 0: the triangle volume
    s32 made;
  };
  const Case cases[] = {
      {"a moving hull of 7 points: no triangle volume", 0, 7, 0},
      {"a moving hull of 8", 0, 8, 1},
      {"a placed hull of no point", 0xFFFF, 8, 0},
      {"a placed hull of one point", 1, 8, 1},
      {"a moving hull of one point", 8, 1, 1},
      {"a moving hull of no point", 8, 0xFFFF, 0},
      {"24 and 8: 32 points", 24, 8, 1},
      {"25 and 8: 33 points", 25, 8, 0},
  };
  for (const Case& c : cases) {
    const u32 placed = c.placed == 0xFFFF ? 0 : c.placed, moving = c.moving == 0xFFFF ? 0 : c.moving;
    CollisionHull* m = Widened(box, moving == 0 ? 8 : moving, box->edge_direction_count);
    m->point_count = static_cast<u16>(moving);
    ContactVolume v{};
    QT_ASSERT_TRUE(ReallocateVolumePlanes(&v, 4));  // an earlier pair's planes, dropped on a refusal
    s32 made;
    if (c.placed == 0) {
      made = FUN_00284278(&v, &t, m);
    } else {
      CollisionHull* a = Widened(box, placed == 0 ? 8 : placed, box->edge_direction_count);
      a->point_count = static_cast<u16>(placed);
      made = FUN_002843a8(&v, a, &origin, m, &origin);
      // The pair's contact keeps the same limits (the shapes overlap where they are made).
      Vector4 push{}, contact{};
      if (FUN_00282fd0(a, &origin, m, &origin, &push, &contact) != made) QT_FAIL(c.label);
    }
    if (made != c.made || (made == 0 && (v.plane_count != 0 || v.planes != 0)) || (made != 0 && v.plane_count == 0))
      QT_FAIL(c.label);
  }
  // 1 + 3 faces + 3 x 84 edge directions is 256 axes: they are made; 85 directions are too many.
  Vector4 axes[kMostAxes];
  QT_EXPECT_NE(FUN_00282c30(&t, Widened(box, 8, 84), nullptr, axes), 0);
  QT_EXPECT_EQ(FUN_00282c30(&t, Widened(box, 8, 85), nullptr, axes), 0);
  // 3 + 3 faces and 25 x 10 edge pairs is 256 for two hulls; 25 x 11 too many.
  QT_EXPECT_NE(FUN_002829a0(Widened(box, 8, 25), &origin, Widened(box, 8, 10), &origin, axes), 0);
  QT_EXPECT_EQ(FUN_002829a0(Widened(box, 8, 25), &origin, Widened(box, 8, 11), &origin, axes), 0);
  // A pair of a single axis (one face normal between them) makes its two planes.
  CollisionHull* one = Widened(box, 8, 0);
  CollisionHull* none = Widened(box, 8, 0);
  one->face_normal_count = 1;
  none->face_normal_count = 0;
  ContactVolume single{};
  *HullFaceNormals(one) = P(0, 2, 0);  // made unit: the box's y from 0 to 1 less the origin
  QT_EXPECT_EQ(FUN_002843a8(&single, one, &origin, none, &origin), 1);
  QT_ASSERT_EQ(single.plane_count, 2);
  const Vector4* planes = VolumePlanes(&single);
  QT_EXPECT_EQ(planes[0].y, -1.0f);
  QT_EXPECT_EQ(planes[0].w, -1.0f);
  QT_EXPECT_EQ(planes[1].y, 1.0f);
  QT_EXPECT_EQ(planes[1].w, -1.0f);
  // Too many axes make no volume, and an earlier pair's planes go.
  ContactVolume v{};
  QT_ASSERT_TRUE(ReallocateVolumePlanes(&v, 4));
  QT_EXPECT_EQ(FUN_00284278(&v, &t, Widened(box, 8, 85)), 0);
  QT_EXPECT_EQ(v.plane_count, 0);
  QT_EXPECT_EQ(v.planes, 0u);
  QT_ASSERT_TRUE(ReallocateVolumePlanes(&v, 4));
  QT_EXPECT_EQ(FUN_002843a8(&v, Widened(box, 8, 25), &origin, Widened(box, 8, 11), &origin), 0);
  QT_EXPECT_EQ(v.plane_count, 0);
  QT_EXPECT_EQ(v.planes, 0u);
}

QT_TEST(VolumePlanes, AxesTurnWithTheirHulls) {
  // Face normals and edge directions are taken through each hull's matrix (its rotation only).
  CollisionHull* box = UnitBox();
  const f32 h = 0.70710677f;
  Matrix4x4 turned = At(5, 6, 7);  // an eighth of a turn about y
  turned.m[0] = h, turned.m[2] = -h, turned.m[8] = h, turned.m[10] = h;
  const Matrix4x4 still = At(0, 0, 0);
  Vector4 axes[kMostAxes], unturned[kMostAxes];
  const s32 n = FUN_002829a0(box, &turned, box, &still, axes);
  QT_ASSERT_EQ(FUN_002829a0(box, &still, box, &still, unturned), 12);  // three parallel pairs
  QT_ASSERT_EQ(n, 3 + 3 + 8);  // turned about y, only y with y is left parallel
  for (s32 k = 0; k < 3; ++k) {
    Vector4 want;
    TransformVector_(&turned, &unturned[k], &want);
    if (gm::Abs(axes[k].x - want.x) > 1e-6f || gm::Abs(axes[k].y - want.y) > 1e-6f ||
        gm::Abs(axes[k].z - want.z) > 1e-6f) {
      QT_FAIL("the first hull's face turned");
    }
    const Vector4& own = HullFaceNormals(box)[k];
    if (axes[3 + k].x != own.x || axes[3 + k].y != own.y || axes[3 + k].z != own.z) QT_FAIL("the second's not");
  }
  // The triangle's axes with a turned hull: the normal first, then the hull's faces turned.
  const CollisionTriangle t = Floor();
  const s32 m = FUN_00282c30(&t, box, &turned, axes);
  QT_ASSERT_GT(m, 4);
  QT_ASSERT_GT(FUN_00282c30(&t, box, nullptr, unturned), 4);
  for (s32 k = 1; k < 4; ++k) {
    Vector4 want;
    TransformVector_(&turned, &unturned[k], &want);
    if (gm::Abs(axes[k].x - want.x) > 1e-6f || gm::Abs(axes[k].z - want.z) > 1e-6f) QT_FAIL("a hull face of the triangle's axes");
  }
}

QT_TEST(VolumePlanes, TriangleAxesInOrder) {
  // The triangle's normal (B - A) x (C - A), then the hull's faces, then for each edge direction
  // the crosses of B - A, C - B and A - C with it, each unit and tagged; parallel ones dropped.
  CollisionTriangle t{};
  t.points[0] = P(1, 0, 0);
  t.points[1] = P(3, 0, 0);
  t.points[2] = P(1, 1, 2);
  CollisionHull* box = UnitBox();
  auto cross = [](Vector4 a, Vector4 b) {
    return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
  };
  auto unit = [](Vector4 v) {
    const f32 k = 1.0f / __builtin_sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector4{v.x * k, v.y * k, v.z * k, 0.0f};
  };
  struct Axis {
    Vector4 v;
    u32 tag;
  };
  Axis want[32];
  s32 n = 0;
  want[n++] = {unit(P(0, -4, 2)), kAxisFirstFace};  // (2, 0, 0) x (0, 1, 2)
  for (s32 k = 0; k < box->face_normal_count; ++k) want[n++] = {HullFaceNormals(box)[k], kAxisSecondFace};
  const Vector4 sides[3] = {P(2, 0, 0), P(-2, 1, 2), P(0, -1, -2)};
  for (s32 k = 0; k < box->edge_direction_count; ++k) {
    for (const Vector4& side : sides) {
      const Vector4 c = cross(side, HullEdgeDirections(box)[k]);
      if (c.x * c.x + c.y * c.y + c.z * c.z > 1e-8f) want[n++] = {unit(c), kAxisEdgeCross};
    }
  }
  Vector4 axes[kMostAxes];
  QT_ASSERT_EQ(FUN_00282c30(&t, box, nullptr, axes), n);
  QT_ASSERT_EQ(n, 1 + 3 + 8);  // B - A is parallel to x
  for (s32 k = 0; k < n; ++k) {
    const Vector4& a = axes[k];
    if (gm::Abs(a.x - want[k].v.x) > 1e-6f || gm::Abs(a.y - want[k].v.y) > 1e-6f ||
        gm::Abs(a.z - want[k].v.z) > 1e-6f || __builtin_bit_cast(u32, a.w) != want[k].tag) {
      QT_FAIL("an axis of the triangle and the hull");
    }
  }
}

QT_TEST(VolumePlanes, VolumesWriteNoPlanePastTheirArrays) {
  // Two planes an axis and no more: the live item right after the new plane array in its page
  // keeps its bytes, for a triangle's volume and a placed hull's.
  const CollisionTriangle t = Floor(2.0f);
  CollisionHull* hull = UnitBox();
  const Matrix4x4 where = At(3, 0, 0), identity = At(0, 0, 0);
  for (s32 pair = 0; pair < 2; ++pair) {
    ContactVolume probe{};
    QT_ASSERT_EQ(pair == 0 ? FUN_00284278(&probe, &t, hull) : FUN_002843a8(&probe, hull, &where, hull, &identity), 1);
    const u32 bytes = static_cast<u32>(probe.plane_count) * 16u;
    u8* taken = static_cast<u8*>(MemoryAllocate(bytes));
    u8* next = static_cast<u8*>(MemoryAllocate(bytes));
    const u32 room = qt::HeapItemBytes(taken);
    QT_ASSERT_EQ(next, taken + room);
    QT_ASSERT_LT(room - bytes, 32u);  // two planes more reach the next item
    memset(next, 0x5A, bytes);
    MemoryDeallocate_(taken);
    ContactVolume v{};
    QT_ASSERT_EQ(pair == 0 ? FUN_00284278(&v, &t, hull) : FUN_002843a8(&v, hull, &where, hull, &identity), 1);
    QT_ASSERT_EQ(reinterpret_cast<u8*>(VolumePlanes(&v)), taken);
    for (u32 k = 0; k < bytes; ++k) {
      if (next[k] != 0x5A) {
        QT_FAIL(pair == 0 ? "a triangle volume wrote past its planes" : "a placed hull's volume wrote past its planes");
        break;
      }
    }
  }
}

QT_TEST(VolumePlanes, APlacedHullVolumeTakesEveryDifference) {
  // Nine differences fill three groups of four, the last two slots copies of the ninth: a ninth
  // point standing out of the placed box widens the volume along x, and nothing else does.
  CollisionHull* box = UnitBox();
  CollisionHull* placed = Widened(box, 9, box->edge_direction_count);
  *HullVertex(placed, 8) = P(2, 0.5f, 0.5f);
  CollisionHull* moving = Widened(box, 1, box->edge_direction_count);
  *HullVertex(moving, 0) = P(0, 0, 0);
  const Matrix4x4 where = At(5, 0, 0), identity = At(0, 0, 0);
  ContactVolume v{};
  QT_ASSERT_EQ(FUN_002843a8(&v, placed, &where, moving, &identity), 1);
  QT_EXPECT_TRUE(Inside(&v, P(6.5f, 0.5f, 0.5f)));  // out to the ninth point
  QT_EXPECT_FALSE(Inside(&v, P(7.5f, 0.5f, 0.5f)));
  QT_EXPECT_FALSE(Inside(&v, P(4.5f, 0.5f, 0.5f)));
}

QT_TEST(VolumePlanes, AnAxisOfSquaredLength1e8IsDropped) {
  // An edge cross, or an axis handed to the plane builder, is taken only when its squared length
  // is over 1e-8: (x^2 + y^2) of these two comes to 1e-8 exactly in the game's float rounding (toward
  // zero), and an ulp over it.
  const f32 x = __builtin_bit_cast(f32, 0x38D1B717u);
  struct Case {
    const char* label;
    f32 y;
    s32 taken;
  };
  const Case cases[] = {{"exactly 1e-8", 3e-8f, 0}, {"just over", 5e-8f, 1}};
  CollisionHull* box = UnitBox();
  const Matrix4x4 origin = At(0, 0, 0);
  for (const Case& c : cases) {
    CollisionHull* a = Widened(box, 8, 1);
    CollisionHull* b = Widened(box, 8, 1);
    a->face_normal_count = b->face_normal_count = 0;
    *HullEdgeDirections(a) = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    *HullEdgeDirections(b) = Vector4{0.0f, c.y, x, 0.0f};  // (1, 0, 0) x it is (0, -x, y)
    Vector4 axes[kMostAxes];
    if (FUN_002829a0(a, &origin, b, &origin, axes) != c.taken) QT_FAIL(c.label);
    // The same length as a face normal: no planes for it.
    CollisionHull* face = Widened(box, 8, 0);
    CollisionHull* none = Widened(box, 8, 0);
    face->face_normal_count = 1;
    none->face_normal_count = 0;
    *HullFaceNormals(face) = Vector4{0.0f, c.y, x, 0.0f};
    ContactVolume v{};
    if (FUN_002843a8(&v, face, &origin, none, &origin) != 1 || v.plane_count != 2 * c.taken) QT_FAIL(c.label);
  }
}

QT_TEST(HullContacts, TwoHullsPushedAlongEachAxis) {
  // B is pushed out along the axis of least overlap and the contact is moved B's support point
  // against the push.
  struct Case {
    const char* label;
    Vector4 at;  // B's place
    Vector4 push, contact;
  };
  const Case cases[] = {
      {"along y", P(0.05f, 0.8f, 0.1f), P(0, 0.2f, 0), P(0.05f, 1.0f, 0.1f)},
      {"along z", P(0.05f, 0.1f, 0.75f), P(0, 0, 0.25f), P(0.05f, 0.1f, 1.0f)},
  };
  CollisionHull* a = UnitBox();
  CollisionHull* b = UnitBox();
  const Matrix4x4 ma = At(0, 0, 0);
  for (const Case& c : cases) {
    const Matrix4x4 mb = At(c.at.x, c.at.y, c.at.z);
    Vector4 push{}, contact{};
    if (FUN_00282fd0(a, &ma, b, &mb, &push, &contact) != 1) QT_FAIL(c.label);
    if (gm::Abs(push.x - c.push.x) > 1e-6f || gm::Abs(push.y - c.push.y) > 1e-6f || gm::Abs(push.z - c.push.z) > 1e-6f)
      QT_FAIL(c.label);
    // The support point's axis is exact; across it, one of the face's corners.
    const f32 got[3] = {contact.x, contact.y, contact.z}, want[3] = {c.contact.x, c.contact.y, c.contact.z};
    const s32 axis = c.push.y != 0.0f ? 1 : 2;
    if (gm::Abs(got[axis] - want[axis]) > 1e-6f) QT_FAIL(c.label);
  }
}

QT_TEST(HullContacts, OnlyFullGroupsOfDifferencesCount) {
  // Nine differences make two full groups: the ninth is not projected. A's ninth point reaches
  // B's single point, its box does not: no contact.
  CollisionHull* box = UnitBox();
  CollisionHull* a = Widened(box, 9, box->edge_direction_count);
  *HullVertex(a, 8) = P(2, 0.5f, 0.5f);
  CollisionHull* b = Widened(box, 1, box->edge_direction_count);
  *HullVertex(b, 0) = P(0, 0, 0);
  const Matrix4x4 ma = At(0, 0, 0), mb = At(1.5f, 0.5f, 0.5f), inside = At(0.75f, 0.5f, 0.5f);
  Vector4 push{}, contact{};
  QT_EXPECT_EQ(FUN_00282fd0(a, &ma, b, &mb, &push, &contact), 0);
  QT_EXPECT_EQ(FUN_00282fd0(a, &ma, b, &inside, &push, &contact), 1);  // within the box
  QT_EXPECT_NEAR(push.x, 0.25f, 1e-6f);
  // No axes at all: touching, and no contact point.
  CollisionHull* bare = Widened(box, 8, 0);
  bare->face_normal_count = 0;
  const Vector4 unset = P(7, 7, 7);
  contact = unset;
  QT_EXPECT_EQ(FUN_00282fd0(bare, &ma, bare, &mb, &push, &contact), 1);
  QT_EXPECT_EQ(contact.x, 7.0f);
  QT_EXPECT_EQ(contact.y, 7.0f);
}

namespace {

// A matrix turning an eighth of a turn about x (axis 0) or z (axis 2), placed at p.
Matrix4x4 TurnedAt(s32 axis, Vector4 p) {
  const f32 h = 0.70710677f;
  Matrix4x4 m = At(p.x, p.y, p.z);
  if (axis == 0) {
    m.m[5] = h, m.m[6] = h, m.m[9] = -h, m.m[10] = h;
  } else {
    m.m[0] = h, m.m[1] = h, m.m[4] = -h, m.m[5] = h;
  }
  return m;
}

CollisionTriangle Triangle(Vector4 a, Vector4 b, Vector4 c) {
  CollisionTriangle t{};
  t.points[0] = a;
  t.points[1] = b;
  t.points[2] = c;
  return t;
}

bool Near(Vector4 a, Vector4 b, f32 eps) {
  return gm::Abs(a.x - b.x) <= eps && gm::Abs(a.y - b.y) <= eps && gm::Abs(a.z - b.z) <= eps;
}

}  // namespace

QT_TEST(HullContacts, TwoHullsByTheirAxisOfLeastOverlap) {
  // An edge across an edge: the point of moved B's edge nearest A's. B's face against A's edge:
  // A's highest point along the push (the first of equal ones).
  CollisionHull* cube = Box(P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f));
  const f32 r = 0.70710677f;  // the half diagonal
  struct Case {
    const char* label;
    Matrix4x4 ma, mb;
    Vector4 push, contact;
  };
  const Case cases[] = {
      {"edge on edge", TurnedAt(0, P(0, 0, 0)), TurnedAt(2, P(0, 2 * r - 0.1f, 0)), P(0, 0.1f, 0), P(0, r, 0)},
      {"a face on an edge", TurnedAt(2, P(0, 0, 0)), At(0, r + 0.4f, 0), P(0, 0.1f, 0), P(0, r, -0.5f)},
  };
  for (const Case& c : cases) {
    Vector4 push{}, contact{};
    if (FUN_00282fd0(cube, &c.ma, cube, &c.mb, &push, &contact) != 1) QT_FAIL(c.label);
    if (!Near(push, c.push, 1e-5f)) QT_FAIL(c.label);
    if (!Near(contact, c.contact, 1e-5f)) QT_FAIL(c.label);
  }
}

QT_TEST(HullContacts, TriangleAndHullByTheirAxisOfLeastOverlap) {
  // A hull's edge across a triangle's edge: the triangle's edge facing the push is the one
  // opposite its lowest vertex along it, and the contact the point of the moved hull's edge
  // nearest it. A triangle's vertex against a hull's face: its vertex highest along the push.
  CollisionHull* cube = Box(P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f));
  const f32 r = 0.70710677f;
  CollisionTriangle right{};  // in z = 0, the right angle at A
  right.points[0] = P(0, 0, 0);
  right.points[1] = P(2, 0, 0);
  right.points[2] = P(0, 2, 0);
  struct Case {
    const char* label;
    CollisionTriangle t;
    Matrix4x4 m;
    Vector4 push, contact;
  };
  auto apex = [](s32 k) {
    CollisionTriangle t{};
    f32 x = -1.0f;  // the other two along the foot, left then right
    for (s32 i = 0; i < 3; ++i) {
      if (i == k) {
        t.points[i] = P(0, 0.1f, 0);
      } else {
        t.points[i] = P(x, -2, 0);
        x = 1.0f;
      }
    }
    return t;
  };
  auto Lowered = [](CollisionTriangle t) {
    for (Vector4& p : t.points) p.y -= 1.0f;
    return t;
  };
  const Case cases[] = {
      {"across A-B (C lowest)", right, TurnedAt(2, P(1, -r + 0.1f, 0)), P(0, -0.1f, 0), P(1, 0, 0)},
      {"across A-C (B lowest)", right, TurnedAt(2, P(-r + 0.1f, 1, 0)), P(-0.1f, 0, 0), P(0, 1, 0)},
      {"across B-C (A lowest)", right, At(1.45f, 1.45f, 0), P(0.05f, 0.05f, 0), P(1, 1, 0)},
      {"apex A on a face", apex(0), At(0, 0.5f, 0), P(0, 0.1f, 0), P(0, 0.1f, 0)},
      {"apex B on a face", apex(1), At(0, 0.5f, 0), P(0, 0.1f, 0), P(0, 0.1f, 0)},
      {"apex C on a face", apex(2), At(0, 0.5f, 0), P(0, 0.1f, 0), P(0, 0.1f, 0)},
      {"apex C on a face, all below the origin", Lowered(apex(2)), At(0, -0.5f, 0), P(0, 0.1f, 0), P(0, -0.9f, 0)},
      {"a top edge A-B on a face: A of the two", Triangle(P(-0.3f, 0.1f, 0), P(0.3f, 0.1f, 0), P(0, -2, 0)),
       At(0, 0.5f, 0), P(0, 0.1f, 0), P(-0.3f, 0.1f, 0)},
  };
  for (const Case& c : cases) {
    Vector4 push{}, contact{};
    if (FUN_00283470(&c.t, cube, &c.m, &push, &contact) != 1) QT_FAIL(c.label);
    if (!Near(push, c.push, 1e-5f)) QT_FAIL(c.label);
    if (!Near(contact, c.contact, 1e-5f)) QT_FAIL(c.label);
  }
  // Three triangle points and the hull's make at most 32: a hull of 29 points (the cube's
  // repeated) touches as the cube does, one of 30 is refused.
  const Matrix4x4 m = At(0, 0.5f, 0);
  const CollisionTriangle t = apex(2);
  const u32 sizes[] = {29u, 30u};
  for (const u32 points : sizes) {
    Vector4 push{}, contact{};
    const s32 touched = FUN_00283470(&t, Widened(cube, points, cube->edge_direction_count), &m, &push, &contact);
    if (touched != (points == 29u ? 1 : 0)) QT_FAIL(points == 29u ? "29 points" : "30 points");
    if (points == 29u && !Near(contact, P(0, 0.1f, 0), 1e-5f)) QT_FAIL("29 points");
  }
  // Across the triangle's plane but beside the triangle: an axis separates them.
  const Matrix4x4 beside = At(3, 0, 0);
  Vector4 apart{}, unset{};
  QT_EXPECT_EQ(FUN_00283470(&right, cube, &beside, &apart, &unset), 0);
  // Too many axes to search: no axis chosen, touching with the contact left unset.
  Vector4 push{}, contact{};
  QT_ASSERT_EQ(FUN_00283470(&t, Widened(cube, 8, 85), &m, &push, &contact), 1);
  QT_EXPECT_EQ(contact.x, -gm::kLargeFloat);
  QT_EXPECT_EQ(contact.y, -gm::kLargeFloat);
}

namespace {

// v turned by `angle` radians about the unit axis u.
Vector4 TurnedAbout(Vector4 v, Vector4 u, f32 angle) {
  const f32 c = __builtin_cosf(angle), s = __builtin_sinf(angle), d = (u.x * v.x + u.y * v.y + u.z * v.z) * (1 - c);
  const Vector4 x{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x, 0.0f};
  return Vector4{v.x * c + x.x * s + u.x * d, v.y * c + x.y * s + u.y * d, v.z * c + x.z * s + u.z * d, 0.0f};
}

// The cube's frame turned an eighth about z (when `diamond`), then by `tilt` about `u`, placed
// so that its local point `corner` lands on `at`.
Matrix4x4 TiltedAt(bool diamond, Vector4 u, f32 tilt, Vector4 corner, Vector4 at) {
  Matrix4x4 m = At(0, 0, 0);
  const Vector4 z{0.0f, 0.0f, 1.0f, 0.0f};
  for (s32 i = 0; i < 3; ++i) {
    Vector4 e{i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f, 0.0f};
    if (diamond) e = TurnedAbout(e, z, 0.78539816f);
    e = TurnedAbout(e, u, tilt);
    m.m[4 * i] = e.x, m.m[4 * i + 1] = e.y, m.m[4 * i + 2] = e.z;
  }
  Vector4 placed;
  TransformVector_(&m, &corner, &placed);
  m.m[12] = at.x - placed.x, m.m[13] = at.y - placed.y, m.m[14] = at.z - placed.z;
  return m;
}

}  // namespace

QT_TEST(HullContacts, ATriangleEdgeTheTiltedHullEdgeCrosses) {
  // The hull's edge leans along the triangle's edge it crosses, so that its point nearest that
  // edge is where it meets the triangle's plane, and nearer another edge it would be elsewhere:
  // the edge facing the push is the one opposite the triangle's lowest vertex along it.
  CollisionHull* cube = Box(P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f));
  CollisionTriangle right{};
  right.points[0] = P(0, 0, 0);
  right.points[1] = P(2, 0, 0);
  right.points[2] = P(0, 2, 0);
  const f32 h = 0.70710677f, tilt = 0.5235988f;  // 30 degrees
  struct Case {
    const char* label;
    Matrix4x4 m;
    Vector4 push, contact;
  };
  const Case cases[] = {
      {"across A-B (C lowest)", TiltedAt(true, P(0, 1, 0), tilt, P(0.5f, 0.5f, 0), P(1, 0.1f, 0)), P(0, -0.1f, 0),
       P(1, 0, 0)},
      {"across A-C (B lowest)", TiltedAt(true, P(1, 0, 0), tilt, P(0.5f, -0.5f, 0), P(0.1f, 1, 0)), P(-0.1f, 0, 0),
       P(0, 1, 0)},
      {"across B-C (A lowest)", TiltedAt(false, P(h, h, 0), tilt, P(-0.5f, -0.5f, 0), P(0.95f, 0.95f, 0)),
       P(0.05f, 0.05f, 0), P(1, 1, 0)},
  };
  for (const Case& c : cases) {
    Vector4 push{}, contact{};
    if (FUN_00283470(&right, cube, &c.m, &push, &contact) != 1) QT_FAIL(c.label);
    if (!Near(push, c.push, 1e-4f)) QT_FAIL(c.label);
    if (!Near(contact, c.contact, 1e-4f)) QT_FAIL(c.label);
  }
}
