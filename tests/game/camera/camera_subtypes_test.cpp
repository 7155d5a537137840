// Camera subtypes: the builder's classes and construction values, the registry's answer, and the
// camera points of the points, segments, paths, orbits, segments by distance and zones, on
// subtypes the builder makes and a camera target record whose subject position the tests set.
#include "game/camera/camera_subtypes.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/object_builder.h"
#include "game/testkit/qtest.h"
#include "tests/game/camera/camera_test.h"

namespace {

using camera_test::At;
using camera_test::Make;

// Checks camera subtypes end to end: an id goes to the builder, the builder returns a guest
// address, and calls then go through the class table found in the object itself. The later tests
// fill in an object's geometry, ask it for a camera point with At, and compare both the returned
// parameter and the point written to out. At takes two positions, a reference and a subject, and
// each class is tested on the one that drives it, with the other often left at zero. The subject
// goes into one static target record, so each At call overwrites the subject of the call before.
// The free byte count shows whether a refused id took heap memory.
u32 FreeBytes() { return GetHeapManager_()->free_bytes; }

}  // namespace

QT_TEST(CameraSubtypes, BuilderMakesEachClassWithItsTable) {
  struct Case { u32 id; u32 table; };
  const Case cases[] = {{kBossCameraId, qr::guest::kBossCameraMethods},
                        {kCameraPointId, qr::guest::kCameraPointMethods},
                        {kCameraLineId, qr::guest::kCameraLineMethods},
                        {kCameraPathId, qr::guest::kCameraPathMethods},
                        {kCameraSplineCameraId, qr::guest::kCameraSplineCameraMethods},
                        {kSplineArmCameraId, qr::guest::kSplineArmCameraMethods},
                        {kCameraPoint2Id, qr::guest::kCameraPoint2Methods},
                        {kOrbitCameraId, qr::guest::kOrbitCameraMethods},
                        {kCameraLine2Id, qr::guest::kCameraLine2Methods},
                        {kKeyedCameraId, qr::guest::kKeyedCameraMethods},
                        {kCameraZoneId, qr::guest::kCameraZoneMethods}};
  for (const Case& c : cases) {
    auto* s = Make<CameraSubtypeBase>(c.id);
    // Stops the test here on a null object, since the next checks read through the pointer.
    QT_ASSERT_NE(s, nullptr);
    QT_EXPECT_EQ(s->table, c.table);
    QT_EXPECT_EQ(s->follow_mode, 1u);
    // 0x40C00000 is 6.0 as a float, so the spline camera alone starts with a lead; the other
    // classes start at 0.
    QT_EXPECT_BITS(s->lead, c.id == kCameraSplineCameraId ? 0x40C00000u : 0u);
    QT_EXPECT_EQ(CallClassTableAt(s, kSubtypeTableWord, kSubtypeGetTypeSlot), c.id);
    CallClassTableAt(s, kSubtypeTableWord, kSubtypeDestroySlot, u32{3});
  }
  // Sampled before the unknown id is tried, so that a block allocated and then left behind would
  // show as a lower count.
  const u32 before = FreeBytes();
  QT_EXPECT_EQ(MakeCameraSubtype(nullptr, 0x1C07, -1), 0u);
  QT_EXPECT_EQ(FreeBytes(), before);
}

// Most fields are read at raw byte offsets through a u8 pointer, so moving a member in one of
// these layouts breaks the checks even when its value is still right.
QT_TEST(CameraSubtypes, ConstructionValues) {
  const u8* path = Make<u8>(kCameraPathId);
  QT_EXPECT_EQ(*reinterpret_cast<const u32*>(path + 24), qr::guest::kLayoutPathMethods);
  QT_EXPECT_EQ(*reinterpret_cast<const s32*>(path + 88), -1);
  const u8* arm = Make<u8>(kSplineArmCameraId);
  QT_EXPECT_EQ(*reinterpret_cast<const u16*>(arm + 24), 64u);
  QT_EXPECT_EQ(arm[28], 1u);
  QT_EXPECT_EQ(*reinterpret_cast<const u32*>(arm + 48), qr::guest::kHermiteSplineMethods);
  QT_EXPECT_EQ(*reinterpret_cast<const s32*>(arm + 104), -1);
  const u8* keyed = Make<u8>(kKeyedCameraId);
  QT_EXPECT_EQ(*reinterpret_cast<const u16*>(keyed + 28), 64u);
  QT_EXPECT_EQ(keyed[32], 1u);
  QT_EXPECT_EQ(*reinterpret_cast<const u32*>(Make<u8>(kCameraSplineCameraId) + 20), 1u);
  // 0x3F000000 is 0.5.
  QT_EXPECT_BITS(Make<CameraPoint2>(kCameraPoint2Id)->amount, 0x3F000000u);
  const u8* record = Make<u8>(kMainCameraId);
  QT_EXPECT_EQ(*reinterpret_cast<const u32*>(record), 16u);
  QT_EXPECT_BITS(*reinterpret_cast<const f32*>(record + 16), 0x3F800000u);
  QT_EXPECT_EQ(*reinterpret_cast<const u32*>(record + 12), 0u);
}

QT_TEST(CameraSubtypes, TheRegistryAsksTheBuilder) {
  // The lookups below depend on this registration, so a failure ends the test.
  QT_ASSERT_TRUE(RegisterCameraSubtypeBuilder());
  const u32 point = BuildObject(GetObjectBuilderList(), kCameraPointId, kBuildCameraObject);
  QT_ASSERT_NE(point, 0u);
  QT_EXPECT_EQ(GuestPointer<CameraSubtypeBase>(point)->table, qr::guest::kCameraPointMethods);
  QT_EXPECT_EQ(BuildObject(GetObjectBuilderList(), 0x1C07, kBuildCameraObject), 0u);
  // Asked before the retail builders, it makes nothing for another family's read of the same id.
  QT_EXPECT_EQ(BuildObject(GetObjectBuilderList(), kCameraPointId, kBuildCommand), 0u);
}

QT_TEST(CameraSubtypes, PointsAndLines) {
  auto* point = Make<CameraPoint>(kCameraPointId);
  point->point = Vector4{1, 2, 3, 4};
  Vector4 out{};
  // A fixed point returns 1.0 (0x3F800000) however far away the reference is, and its own w of 4
  // comes through unchanged.
  QT_EXPECT_BITS(At(point, Vector4{9, 9, 9, 1}, Vector4{}, &out), 0x3F800000u);
  QT_EXPECT_BITS(out.w, 0x40800000u);
  auto* line = Make<CameraLine>(kCameraLineId);
  line->start = Vector4{0, 0, 0, 1};
  line->end = Vector4{8, 0, 0, 0.5f};
  // The returned t is the plain projection on the 8 unit line, without lead or clamping: 12 gives
  // 1.5 and -4 gives -0.5. The point adds the lead in units and then stops at the ends, so
  // reference 2 with lead 2 gives x 4 while t stays 0.25. Between the ends w is the end's 0.5, not
  // a blend, which would be 0.875 at x 2.
  struct Case { f32 lead; f32 sx; f32 t; f32 x; f32 w; };
  const Case cases[] = {{0, 2, 0.25f, 2, 0.5f}, {0, -4, -0.5f, 0, 1}, {4, 12, 1.5f, 8, 0.5f},
                        {2, 2, 0.25f, 4, 0.5f}};
  for (const Case& c : cases) {
    line->base.lead = c.lead;
    QT_EXPECT_EQ(At(line, Vector4{c.sx, 3, 0, 1}, Vector4{}, &out), c.t);
    QT_EXPECT_EQ(out.x, c.x);
    QT_EXPECT_EQ(out.w, c.w);  // B exactly at the far end, w included
  }
  line->end = line->start;  // no length: t 0, the start
  // A lead is set on purpose: with no direction to follow it must not move the point off the
  // start.
  line->base.lead = 2;
  QT_EXPECT_BITS(At(line, Vector4{5, 0, 0, 1}, Vector4{}, &out), 0u);
  QT_EXPECT_BITS(out.x, 0u);
}

QT_TEST(CameraSubtypes, PointTwoModes) {
  auto* c = Make<CameraPoint2>(kCameraPoint2Id);
  c->point = Vector4{10, 0, 0, 0.5f};
  c->amount = 4;
  // With P at x 10 and amount 4, mode 0 from 0 gives 0 + 10 * 4 = 40. From 8, mode 1 steps on to
  // 12, while mode 2 is held at 10.
  struct Case { u32 mode; f32 sx; f32 x; };
  // Mode 0 goes the amount's share of the way; 1 goes the amount toward P, past it when near; 2
  // stops at P.
  const Case cases[] = {{0, 0, 40}, {1, 0, 4}, {1, 8, 12}, {2, 8, 10}, {2, 0, 4}, {5, 0, 77}};
  for (const Case& k : cases) {
    c->mode = k.mode;
    // The 77s mark an output left alone: the unhandled mode 5 still returns 1.0 but must leave
    // them, and 0x429A0000 is 77.0.
    Vector4 out{77, 77, 77, 77};
    QT_EXPECT_BITS(At(c, Vector4{k.sx, 0, 0, 1}, Vector4{}, &out), 0x3F800000u);
    QT_EXPECT_NEAR(out.x, k.x, 1e-5f);
    if (k.mode == 5) QT_EXPECT_BITS(out.w, 0x429A0000u);  // not written
  }
}

QT_TEST(CameraSubtypes, OrbitAndLineByDistance) {
  auto* orbit = Make<OrbitCamera>(kOrbitCameraId);
  orbit->extra_distance = 11;
  orbit->near_height = 16;
  orbit->far_height = 16;
  orbit->far_distance = 20;
  orbit->centre = Vector4{2, 0, 2, 1};
  struct Case { Vector4 subject; Vector4 want; };
  // The top-down values: 11 beyond the subject on the ray from the centre, 16 above it.
  const Case cases[] = {{{5, 1, 6, 1}, {2 + 0.6f * 16, 17, 2 + 0.8f * 16, 1}},
                        {{32, 0, 2, 1}, {43, 16, 2, 1}},
                        {{2, 3, 2, 1}, {2, 19, 2, 1}}};
  for (const Case& c : cases) {
    Vector4 out{};
    QT_EXPECT_BITS(At(orbit, Vector4{}, c.subject, &out), 0u);
    QT_EXPECT_NEAR(out.x, c.want.x, 1e-4f);
    QT_EXPECT_NEAR(out.y, c.want.y, 1e-4f);
    QT_EXPECT_NEAR(out.z, c.want.z, 1e-4f);
    QT_EXPECT_BITS(out.w, 0x3F800000u);
  }
  orbit->near_height = 10;
  orbit->far_height = 20;
  // The subject is 20 from the centre, on both bounds at once, where a blend would divide by zero.
  orbit->near_distance = 20;  // equal bounds: the near height
  Vector4 out{};
  At(orbit, Vector4{}, Vector4{22, 0, 2, 1}, &out);
  QT_EXPECT_BITS(out.y, 0x41200000u);
  auto* line = Make<CameraLine2>(kCameraLine2Id);
  line->start = Vector4{0, 0, 0, 1};
  line->end = Vector4{0, 8, 0, 1};
  line->near_distance = 10;
  line->far_distance = 20;
  struct Share { f32 x; f32 s; f32 y; };
  // The share is (distance - 10) / 10 held to 0..1, so 15 gives 0.5 and y 4 on the 8 unit line.
  // The subject's height of 50 must not count: with it each distance would pass 20 and each share
  // would be 1.
  const Share shares[] = {{15, 0.5f, 4}, {25, 1, 8}, {5, 0, 0}, {20, 1, 8}};
  for (const Share& c : shares) {
    QT_EXPECT_EQ(At(line, Vector4{}, Vector4{c.x, 50, 0, 1}, &out), c.s);
    QT_EXPECT_EQ(out.y, c.y);
  }
  // With both bounds at 20 the share is 0, although the same distance gave 1 in the last case
  // above.
  line->near_distance = 20;
  QT_EXPECT_BITS(At(line, Vector4{}, Vector4{20, 0, 0, 1}, &out), 0u);
}

QT_TEST(CameraSubtypes, PathFollowsTheNearestPointWithItsLead) {
  auto* c = Make<CameraPath>(kCameraPathId);
  // Seven control points make four segments, and the curve runs from x 1 to x 5. The nearest point
  // to x 2 is therefore 1 unit along a length of 4, which is t 0.25.
  const f32 xs[] = {0, 1, 2, 3, 4, 5, 6};
  const f32 lengths[] = {1, 2, 3, 4};
  const f32 steps[] = {0.125f, 0.125f, 0.125f, 0.125f};
  camera_test::FillPath(&c->path, 7, xs, nullptr, lengths, steps);
  Vector4 out{};
  QT_EXPECT_NEAR(At(c, Vector4{2, 1, 0, 1}, Vector4{}, &out), 0.25f, 0.01f);
  QT_EXPECT_NEAR(out.x, 2.0f, 0.02f);
  c->base.lead = 1;  // a quarter of the length further on
  At(c, Vector4{2, 1, 0, 1}, Vector4{}, &out);
  QT_EXPECT_NEAR(out.x, 3.0f, 0.02f);
  CallClassTableAt(c, kSubtypeTableWord, kSubtypeDestroySlot, u32{3});
}

QT_TEST(CameraSubtypes, ZoneCarriesTheSubjectsPlaceToTheCameraBox) {
  auto* zone = Make<CameraZone>(kCameraZoneId);
  ZoneRectangle& from = zone->subject_box.rectangle;
  from.u = Vector4{1, 0, 0, 0};
  from.v = Vector4{0, 0, 1, 0};
  from.corner = Vector4{0, 0, 0, 1};
  from.length_u = 10;
  from.length_v = 20;
  ZoneRectangle& to = zone->camera_box.rectangle;
  // The camera box's axes are swapped on purpose: the subject's share along x drives the camera's
  // y, and its share along z drives the camera's x.
  to.u = Vector4{0, 1, 0, 0};
  to.v = Vector4{1, 0, 0, 0};
  to.corner = Vector4{100, 0, 0, 1};
  to.length_u = 4;
  to.length_v = 8;
  Vector4 out{};
  // The subject's shares are 5/10 = 0.5 and 5/20 = 0.25, giving y 0.5 * 4 = 2 and x 100 + 0.25 * 8
  // = 102. The return value is the u share.
  QT_EXPECT_EQ(At(zone, Vector4{}, Vector4{5, 3, 5, 1}, &out), 0.5f);
  QT_EXPECT_NEAR(out.x, 102.0f, 1e-4f);
  QT_EXPECT_NEAR(out.y, 2.0f, 1e-4f);
  // Each share is clamped by itself: x -5 gives 0 and z 30 gives 1, so x is 100 + 8.
  QT_EXPECT_EQ(At(zone, Vector4{}, Vector4{-5, 0, 30, 1}, &out), 0.0f);  // outside: the edge
  QT_EXPECT_NEAR(out.x, 108.0f, 1e-4f);
  QT_EXPECT_EQ(zone->base.follow_mode, 1u);
}
