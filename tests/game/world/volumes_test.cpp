// Query volumes: the base class's fixed answers and bounds, the sphere volume's construction and
// copy, and the capsule's tests against points, spheres, capsules and other volumes, its march
// against a box, and its copies and moves.
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/world/capsule_volume.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

// A volume of the test's own class: a type code, and a slot-10 answer that records the probes.
struct TestVolume {
  // It stays the first member because the product is handed &v->base, and the slot functions below
  // take that same address back as a TestVolume.
  QueryVolume base;
  Vector4 min;
  Vector4 max;
  u32 type;
  s32 accept_after;  // probes answered 0 before the first non-zero answer; -1 never
  s32 probes;
  Vector4 probe[8];
};

// The type is read from the record, so one class table can serve test volumes of every type code.
u32 TestType(TestVolume* v) { return v->type; }
// The centre and radius are kept for the first 8 probes only, while the count goes on. With
// accept_after 2, probes 0 and 1 get 0, and probe 2 and later ones get 2.
s32 TestSphereVolumeAnswer(TestVolume* v, const SphereVolume* s) {
  if (v->probes < 8) v->probe[v->probes] = s->base.sphere;
  const s32 n = v->probes++;
  return v->accept_after >= 0 && n >= v->accept_after ? 2 : 0;
}

// The class table is built on the first call and shared by later volumes. The probe count is not
// set here, so counting from 0 relies on NewRecord giving cleared memory.
TestVolume* NewTestVolume(u32 type, Vector4 centre, f32 radius) {
  static u32 table = 0;
  if (table == 0) {
    table = qt::ClassTable::New(20)
                .Entry(volume_slot::kType, &TestType)
                .Entry(volume_slot::kTestSphereVolume, &TestSphereVolumeAnswer)
                .address();
  }
  TestVolume* v = qt::NewRecord<TestVolume>();
  v->base.sphere = Vector4{centre.x, centre.y, centre.z, radius};
  v->base.table = table;
  v->type = type;
  v->accept_after = -1;
  return v;
}

// A capsule of radius R between two points, made through Construct (bounding radius R + half).
CapsuleVolume Capsule(Vector4 a, Vector4 b, f32 r) {
  // Construct takes the bounding radius and derives R by subtracting the half length. For (0, 0,
  // 0) to (4, 0, 0) with R 1, half is 2, 3 is passed in and R comes back as 1.
  CapsuleVolume c;
  const Matrix4x4 id = wt::Identity();
  const f32 dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const f32 half = gm::Sqrt((dx * dx + dy * dy) + dz * dz) * 0.5f;
  CapsuleVolumeConstruct(&c, r + half, &id, &a, &b);
  return c;
}

}  // namespace

QT_TEST(QueryVolumes, BaseAnswersAndBounds) {
  QueryVolume v = {};
  v.sphere = Vector4{1, 2, 3, 0.5f};
  v.table = qr::guest::kQueryVolumeMethods;
  QT_EXPECT_EQ(QueryVolumeClone(&v), nullptr);
  QT_EXPECT_EQ(QueryVolumeTransformedCopy(&v, nullptr), nullptr);
  QT_EXPECT_EQ(CallClassTableAt(&v, QueryVolume::kTableWord, volume_slot::kNone9), 0);
  Vector4 lo, hi;
  QueryVolumeBounds(&v, &lo, &hi);
  // Each bound is the centre less or plus the radius: 1 - 0.5 and 3 + 0.5. The fourth word of the
  // bounds is 1, not derived from the radius held in the sphere's w.
  QT_EXPECT_EQ(lo.x, 0.5f);
  QT_EXPECT_EQ(hi.z, 3.5f);
  QT_EXPECT_EQ(lo.w, 1.0f);
  // Destroy writes the base table back and frees on bit 0.
  const u32 items = qt::HeapItemsInUse();
  // The count was taken before this record was made, so an equal count after the destroy call
  // shows that the record went back to the heap.
  SphereVolume* s = qt::NewRecord<SphereVolume>();
  SphereVolumeConstruct(s, &lo, 2.0f);
  CallClassTableAt(s, QueryVolume::kTableWord, volume_slot::kDestroy, 1u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  // This volume lives on the stack, so bit 0 must be clear in the destroy call; only the table is
  // put back.
  SphereVolume local;
  SphereVolumeConstruct(&local, &lo, 2.0f);
  SphereVolumeDestroy(&local, 0);
  QT_EXPECT_EQ(local.base.table, qr::guest::kQueryVolumeMethods);
}

QT_TEST(QueryVolumes, SphereVolume) {
  const Vector4 centre{1, 2, 3, 99};
  SphereVolume s;
  QT_EXPECT_EQ(SphereVolumeConstruct(&s, &centre, 3.0f), &s);
  QT_EXPECT_EQ(s.base.sphere.w, 3.0f);  // the copied fourth word replaced by the radius
  QT_EXPECT_EQ(s.radius_squared, 9.0f);
  QT_EXPECT_EQ(VolumeType(&s), kSphereVolumeType);
  SphereVolume* copy = SphereVolumeClone(&s);
  QT_ASSERT_NE(copy, nullptr);
  QT_EXPECT_EQ(copy->base.sphere.z, 3.0f);
  QT_EXPECT_EQ(copy->radius_squared, 9.0f);
  QT_EXPECT_EQ(copy->base.table, qr::guest::kSphereVolumeMethods);
}

QT_TEST(CapsuleVolume, ConstructionDerivesItsShape) {
  const CapsuleVolume c = Capsule(P(0, 0, 0), P(4, 0, 0), 1.0f);
  QT_EXPECT_EQ(c.base.sphere.x, 2.0f);
  QT_EXPECT_EQ(c.base.sphere.w, 3.0f);
  QT_EXPECT_EQ(c.half_length, 2.0f);
  QT_EXPECT_EQ(c.radius, 1.0f);
  QT_EXPECT_EQ(c.radius_squared, 1.0f);
  QT_EXPECT_EQ(VolumeType(&c), kCapsuleVolumeType);
  // The half length is 2, so 1.5 - 2 would give R = -0.5. It is clamped to 0 before squaring,
  // otherwise radius_squared would be 0.25.
  CapsuleVolume thin;
  const Matrix4x4 id = wt::Identity();
  const Vector4 a = P(0, 0, 0), b = P(4, 0, 0);
  CapsuleVolumeConstruct(&thin, 1.5f, &id, &a, &b);  // radius below the half length
  QT_EXPECT_EQ(thin.radius, 0.0f);
  QT_EXPECT_EQ(thin.radius_squared, 0.0f);
}

QT_TEST(CapsuleVolume, PointsAndSpheres) {
  const CapsuleVolume c = Capsule(P(0, 0, 0), P(4, 0, 0), 1.0f);
  struct Case {
    const char* label;
    Vector4 p;
    s32 want;
  };
  // The answers are 0 outside, 1 inside and 2 exactly on the surface. The cap case is measured
  // from the end point: 0.25 + 0.25 = 0.5 is below the squared radius 1.
  const Case points[] = {{"on the surface", P(2, 1, 0), 2},
                         {"just inside", P(2, 0.999f, 0), 1},
                         {"outside", P(2, 1.001f, 0), 0},
                         {"past the bounding sphere", P(9, 0, 0), 0},
                         {"around the end cap", P(-0.5f, 0.5f, 0), 1}};
  for (const Case& k : points) {
    if (CapsuleVolumeTestPoint(&c, &k.p) != k.want) QT_FAIL(k.label);
  }
  // Distances from the segment are 1.5, 3 and 0. A sphere of radius 1 at 1.5 is within the sum 2
  // but sticks out of the capsule, so 2; at 3 it is clear, so 0. Radius 0.5 at distance 0 fits
  // inside, so 1.
  const Vector4 near = P(2, 1.5f, 0), far = P(2, 3, 0), deep = P(2, 0, 0);
  QT_EXPECT_EQ(CapsuleVolumeTestSphere(&c, 1.0f, &near), 2);
  QT_EXPECT_EQ(CapsuleVolumeTestSphere(&c, 1.0f, &far), 0);
  QT_EXPECT_EQ(CapsuleVolumeTestSphere(&c, 0.5f, &deep), 1);
  QT_EXPECT_EQ(CapsuleVolumeTouchesSphere(&c, &near, 1.0f), 1);
  QT_EXPECT_EQ(CapsuleVolumeTouchesSphere(&c, &far, 0.5f), 0);
  SphereVolume s;
  SphereVolumeConstruct(&s, &deep, 0.5f);
  QT_EXPECT_EQ(CapsuleVolumeTestSphereVolume(&c, &s.base), 1);  // through the capsule's slot 5
}

QT_TEST(CapsuleVolume, OtherVolumesAndCapsules) {
  const CapsuleVolume c = Capsule(P(0, 0, 0), P(4, 0, 0), 1.0f);
  // Both volumes have a type the capsule cannot test. The bounding spheres decide first: centres
  // 48 apart against radii 3 + 1 give a plain 0, and only an overlap reaches the -1.
  const TestVolume* odd = NewTestVolume(0x1603, P(2, 0, 0), 1.0f);
  QT_EXPECT_EQ(CapsuleVolumeTestVolume(&c, &odd->base), -1);  // overlapping, untestable
  const TestVolume* far = NewTestVolume(0x1603, P(50, 0, 0), 1.0f);
  QT_EXPECT_EQ(CapsuleVolumeTestVolume(&c, &far->base), 0);
  // This box refuses every probe, since accept_after is -1, yet the answer is 2: the test does not
  // need an accepted probe, unlike CapsuleVolumeContact.
  const TestVolume* box = NewTestVolume(kBoxVolumeType, P(2, 0, 0), 1.0f);
  QT_EXPECT_EQ(CapsuleVolumeTestVolume(&c, &box->base), 2);
  QT_EXPECT_EQ(CapsuleVolumeTestBox(&c, &box->base), 2);
  const TestVolume* like = NewTestVolume(kSphereLikeType, P(2, 0, 0), 0.5f);
  QT_EXPECT_EQ(CapsuleVolumeTestVolume(&c, &like->base), 1);
  // An identical capsule counts as inside (1), although the surfaces coincide.
  const CapsuleVolume same = c;
  QT_EXPECT_EQ(CapsuleVolumeTestCapsule(&c, &same), 1);
  QT_EXPECT_EQ(CapsuleVolumeTestVolume(&c, &same.base), 1);
  QT_EXPECT_EQ(CapsuleVolumeTouchesCapsule(&c, &same), 1);
  const CapsuleVolume across = Capsule(P(2, -2, 1), P(2, 2, 1), 0.5f);  // 1 apart, R 1 + 0.5
  QT_EXPECT_EQ(CapsuleVolumeTestCapsule(&c, &across), 2);
  QT_EXPECT_EQ(CapsuleVolumeTouchesCapsule(&c, &across), 1);
  // The bounding spheres still overlap here, with centres 2 apart against radii 3 + 2.5. The 0
  // comes from the segments, which are 2 apart against 1 + 0.5.
  const CapsuleVolume clear = Capsule(P(2, -2, 2), P(2, 2, 2), 0.5f);
  QT_EXPECT_EQ(CapsuleVolumeTestCapsule(&c, &clear), 0);
  QT_EXPECT_EQ(CapsuleVolumeTouchesCapsule(&c, &clear), 0);
}

QT_TEST(CapsuleVolume, ContactMarchesAgainstABox) {
  // Length 4, R 1: samples at x = 0, 1, 2, 3, 4, the end once.
  const CapsuleVolume c = Capsule(P(0, 0, 0), P(4, 0, 0), 1.0f);
  TestVolume* box = NewTestVolume(kBoxVolumeType, P(2, 0, 0), 5.0f);
  // Words 0 to 3 receive the plane and word 4 the kind. The 7 is a marker that shows whether the
  // kind was written.
  u32 contact[5] = {0, 0, 0, 0, 7};
  QT_EXPECT_EQ(CapsuleVolumeContact(&c, &box->base, contact), 0);
  QT_ASSERT_EQ(box->probes, 5);
  for (s32 i = 0; i < 5; ++i) {
    QT_EXPECT_EQ(box->probe[i].x, static_cast<f32>(i));
    QT_EXPECT_EQ(box->probe[i].w, 1.0f);  // the probe's radius R
  }
  QT_EXPECT_EQ(contact[4], 7u);
  // A length of 3.5 R: x = 0, 1, 2, 3, then the end at 3.5.
  const CapsuleVolume odd = Capsule(P(0, 0, 0), P(3.5f, 0, 0), 1.0f);
  // The count must be cleared before each march: new probes are stored from the current count on,
  // so probe[4] would otherwise still hold the previous march's end.
  box->probes = 0;
  QT_EXPECT_EQ(CapsuleVolumeContact(&odd, &box->base, contact), 0);
  QT_ASSERT_EQ(box->probes, 5);
  QT_EXPECT_EQ(box->probe[4].x, 3.5f);
  // The third probe is accepted: kind 1 and the box's face plane.
  box->probes = 0;
  box->accept_after = 2;
  QT_EXPECT_EQ(CapsuleVolumeContact(&c, &box->base, contact), 1);
  QT_EXPECT_EQ(contact[4], 1u);
  // The plane is the box's face plane for the accepted probe (x = 2).
  Vector4 plane;
  // Probes 0 and 1, at x = 0 and 1, are refused, so the march stops at x = 2. The plane is
  // compared byte for byte with the one computed directly for that point.
  const Vector4 accepted = P(2, 0, 0);
  BoxFacePlane(box, &accepted, &plane);
  QT_EXPECT_EQ(memcmp(contact, &plane, sizeof plane), 0);
  // No march without a radius.
  CapsuleVolume flat = Capsule(P(0, 0, 0), P(4, 0, 0), 0.0f);
  // Probes stand R apart, so an R of 0 gives no step to march by. The box would still accept a
  // third probe, but it is never asked.
  box->probes = 0;
  QT_EXPECT_EQ(CapsuleVolumeContact(&flat, &box->base, contact), 0);
  QT_EXPECT_EQ(box->probes, 0);
  // Other codes: 0x1608 touches without a plane; a code outside the range is contact.
  const TestVolume* like = NewTestVolume(kSphereLikeType, P(40, 0, 0), 0.5f);
  contact[4] = 7;
  QT_EXPECT_EQ(CapsuleVolumeContact(&c, &like->base, contact), 1);
  QT_EXPECT_EQ(contact[4], 7u);
  const TestVolume* cell = NewTestVolume(0x1612, P(40, 0, 0), 0.5f);
  QT_EXPECT_EQ(CapsuleVolumeContact(&c, &cell->base, contact), 1);
  SphereVolume s;
  // Sphere volumes are measured: 1.5 is within 1 + 1, while 3 is beyond 1 + 0.5.
  const Vector4 near = P(2, 1.5f, 0), far = P(2, 3, 0);
  SphereVolumeConstruct(&s, &near, 1.0f);
  QT_EXPECT_EQ(CapsuleVolumeContact(&c, &s.base, contact), 1);
  SphereVolumeConstruct(&s, &far, 0.5f);
  QT_EXPECT_EQ(CapsuleVolumeContact(&c, &s.base, contact), 0);
}

QT_TEST(CapsuleVolume, CopiesAndMoves) {
  const CapsuleVolume c = Capsule(P(0, 0, 0), P(4, 0, 0), 1.0f);
  const Matrix4x4 moved = wt::Translation(0, 10, 0);
  // The copy is a new heap record whose end points and centre are moved, while both radii carry
  // over unchanged.
  CapsuleVolume* copy = CapsuleVolumeTransformedCopy(&c, &moved);
  QT_ASSERT_NE(copy, nullptr);
  QT_EXPECT_EQ(copy->first.y, 10.0f);
  QT_EXPECT_EQ(copy->base.sphere.y, 10.0f);
  QT_EXPECT_EQ(copy->base.sphere.w, 3.0f);
  QT_EXPECT_EQ(copy->radius, 1.0f);
  QT_EXPECT_EQ(VolumeType(copy), kCapsuleVolumeType);
  CapsuleVolume* clone = CapsuleVolumeClone(copy);
  QT_ASSERT_NE(clone, nullptr);
  QT_EXPECT_EQ(clone->second.x, 4.0f);
  QT_EXPECT_EQ(clone->half_length, 2.0f);
  // TransformInto fills an existing capsule instead of allocating. The odd bounding radius set
  // next shows which fields it leaves alone.
  CapsuleVolume dest = c;
  dest.base.sphere.w = 77.0f;
  QT_EXPECT_EQ(CapsuleVolumeTransformInto(&c, &moved, &dest), 1);
  QT_EXPECT_EQ(dest.second.y, 10.0f);
  QT_EXPECT_EQ(dest.base.sphere.x, 2.0f);
  QT_EXPECT_EQ(dest.base.sphere.w, 77.0f);  // the bounding radius keeps its value
  // A destination of another type is refused with 0. The type must be checked before anything is
  // written, as the byte comparison shows.
  SphereVolume other;
  SphereVolumeConstruct(&other, &c.first, 1.0f);
  const SphereVolume before = other;
  QT_EXPECT_EQ(CapsuleVolumeTransformInto(&c, &moved, reinterpret_cast<CapsuleVolume*>(&other)), 0);
  QT_EXPECT_EQ(memcmp(&other, &before, sizeof other), 0);
  // The count is taken with both the copy and the clone alive, so destroying the clone lowers it
  // by exactly one.
  const u32 items = qt::HeapItemsInUse();
  CallClassTableAt(clone, QueryVolume::kTableWord, volume_slot::kDestroy, 1u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);
}
