// Arena and spline cameras: the arena point with its height band, curves and turn limit; key
// values (lead and pull) between the keys that carry them; the spline camera's lead; the arm's
// orientation keys; and the keyed run, on subtypes the builder makes and splines built by hand.
#include "game/camera/spline_cameras.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/testkit/qtest.h"
#include "tests/game/camera/camera_test.h"

namespace {

using camera_test::At;
using camera_test::Make;

BossCamera* Arena(u8 curved, f32 turn_speed) {
  auto* c = Make<BossCamera>(kBossCameraId);
  InitIdentityMatrix(&c->arena);
  InitIdentityMatrix(&c->back);
  c->max_height = 10;
  c->radius = 10;
  c->fixed_height = 4;
  c->curved = curved;
  c->turn_speed = turn_speed;
  return c;
}

HermiteSpline* Line(s32 count, f32 step, const u32* words) {
  return camera_test::LineSpline(count, step, 1, words);
}

constexpr u32 kFlagged = 0x01000000u;
// A key word with lead value v and pull byte b.
constexpr u32 Word(u32 v, u32 b) { return (v << 8) | b; }

}  // namespace

QT_TEST(BossCamera, ArenaPointsAndTheHeightBand) {
  BossCamera* c = Arena(0, 0);
  QT_EXPECT_EQ(c->previous.x, 0.0f);  // zeroed when made
  Vector4 out{};
  QT_EXPECT_BITS(At(c, Vector4{7, 7, 7, 7}, Vector4{3, 2, 4, 1}, &out), 0u);
  QT_EXPECT_NEAR(out.x, 6.0f, 1e-5f);
  QT_EXPECT_NEAR(out.y, 6.0f, 1e-5f);
  QT_EXPECT_NEAR(out.z, 8.0f, 1e-5f);
  QT_EXPECT_BITS(out.w, 0x3F800000u);
  const Vector4 kept = c->previous;
  const f32 outside[] = {0.0f, -1.0f, 10.0f, __builtin_nanf("")};
  for (f32 y : outside) {
    At(c, Vector4{7, 7, 7, 7}, Vector4{3, y, 4, 1}, &out);
    QT_EXPECT_BITS(out.x, 0x40E00000u);  // the reference point exactly
    QT_EXPECT_BITS(out.w, 0x40E00000u);
    QT_EXPECT_EQ(c->previous.x, kept.x);
  }
  c->curved = 1;  // no pull: the subject's own distance; 5 from the centre in 3D: height 5
  c->centre_height = 8;
  c->edge_height = 2;
  At(c, Vector4{}, Vector4{3, 4, 0, 1}, &out);
  QT_EXPECT_NEAR(out.x, 3.0f, 1e-5f);
  QT_EXPECT_NEAR(out.y, 9.0f, 1e-5f);
  c->radius_pull = 1;  // all the way to R
  At(c, Vector4{}, Vector4{3, 4, 0, 1}, &out);
  QT_EXPECT_NEAR(out.x, 10.0f, 1e-5f);
}

QT_TEST(BossCamera, TurnLimitMovesATenthOfARadianAnEvaluation) {
  BossCamera* c = Arena(0, 1);
  const Vector4 start{10, 0, 0, 1};
  CallClassTableAt(c, kSubtypeTableWord, kSubtypePrimeSlot, &start, &start, &start, &start);
  QT_EXPECT_EQ(c->previous.x, 10.0f);
  Vector4 out{};
  At(c, Vector4{}, Vector4{0, 2, 10, 1}, &out);  // a quarter turn away
  QT_EXPECT_NEAR(out.x, 9.950f, 2e-3f);
  QT_EXPECT_NEAR(out.z, 0.998f, 2e-3f);
  QT_EXPECT_NEAR(out.y, 0.0f, 1e-6f);  // the previous height
  At(c, Vector4{}, Vector4{0, 2, 10, 1}, &out);
  QT_EXPECT_NEAR(out.z, 1.987f, 4e-3f);
  c->turn_speed = 0;  // no limit: the subject's bearing at once
  At(c, Vector4{}, Vector4{0, 2, 10, 1}, &out);
  QT_EXPECT_NEAR(out.z, 10.0f, 1e-5f);
}

QT_TEST(SplineCameras, LeadBetweenTheKeysThatCarryValues) {
  // Keys 1 and 3 carry 10 and 30; at t = 0.5: 10 + 20 (0.5 - 0.2) / (0.6 - 0.2) = 25.
  const u32 words[] = {kFlagged, Word(39322, 128), kFlagged, Word(52429, 128), kFlagged};
  auto* c = Make<CameraSplineCamera>(kCameraSplineCameraId);
  c->spline = GuestAddress(Line(4, 10, words));
  c->spline_flags = 0;
  QT_EXPECT_NEAR(CameraSplineOffsetAt(c, 0.5f), 25.0f, 0.01f);
  QT_EXPECT_BITS(CameraSplineOffsetAt(c, 1.0f), 0u);  // past the last segment
  c->spline_flags = 1;
  QT_EXPECT_BITS(CameraSplineOffsetAt(c, 0.5f), 0x40C00000u);
  c->spline = GuestAddress(Line(4, 10, nullptr));  // no key carries values: the constant lead
  c->spline_flags = 0;
  QT_EXPECT_BITS(CameraSplineOffsetAt(c, 0.5f), 0x40C00000u);
}

QT_TEST(SplineCameras, PullTowardTheSubject) {
  struct Case { u32 byte; f32 x; };
  const Case cases[] = {{128, 0.0f}, {0, -5.0f}, {154, 1.015625f}};
  for (const Case& k : cases) {
    const u32 words[] = {kFlagged, Word(32768, k.byte), kFlagged, Word(32768, k.byte), kFlagged};
    auto* c = Make<CameraSplineCamera>(kCameraSplineCameraId);
    c->spline = GuestAddress(Line(4, 10, words));
    const Vector4 subject{1, 0, 0, 1};
    Vector4 out{0, 0, 0, 0.5f};
    CameraSplinePointBetween(c, &subject, &out, 0.5f);
    QT_EXPECT_NEAR(out.x, k.x, 1e-5f);
    QT_EXPECT_EQ(out.w, k.byte == 128 ? 0.5f : 1.0f);
  }
}

QT_TEST(SplineCameras, ConstantLeadMovesTheParameter) {
  auto* c = Make<CameraSplineCamera>(kCameraSplineCameraId);  // flag bit 0, lead 6
  c->spline = GuestAddress(Line(3, 20, nullptr));               // 60 long
  Vector4 out{};
  CallClassTableAt(c, kSubtypeTableWord, kSubtypeAtParameterSlot, 0.5f, &out);
  QT_EXPECT_NEAR(out.x, 36.0f, 1e-3f);  // evaluated at 0.6
  QT_EXPECT_NEAR(At(c, Vector4{30, 5, 0, 1}, Vector4{}, &out), 0.5f, 1e-3f);
  CallClassTableAt(c, kSubtypeTableWord, kSubtypeDestroySlot, u32{3});
}

QT_TEST(SplineCameras, ArmStandsOffTheSplineAlongItsOrientation) {
  auto* c = Make<SplineArmCamera>(kSplineArmCameraId);
  HermiteSpline* line = Line(3, 20, nullptr);
  __builtin_memcpy(&c->spline, line, 16);
  c->spline.lengths = line->lengths;
  c->spline.steps = line->steps;
  auto* keys = static_cast<OrientationKey*>(MemoryAllocate(sizeof(OrientationKey)));
  keys[0] = OrientationKey{{0, 0, 0, 1}, 1.0f, {0, 0, 0}};
  c->keys.keys = GuestAddress(keys);
  c->keys.count = 1;
  Vector4 out{};
  QT_EXPECT_NEAR(At(c, Vector4{30, 0, 9, 1}, Vector4{}, &out), 0.5f, 1e-3f);
  QT_EXPECT_NEAR(out.x, 30.0f, 1e-3f);
  QT_EXPECT_NEAR(out.z, 5.0f, 1e-5f);
  CallClassTableAt(c, kSubtypeTableWord, kSubtypeDestroySlot, u32{3});
}

QT_TEST(SplineCameras, RotationBetweenOrientationKeys) {
  auto* keys = static_cast<OrientationKey*>(MemoryAllocate(3 * sizeof(OrientationKey)));
  const f32 half = gm::Bits(0x3F3504F3u);  // sin 45°: a quarter turn about y
  keys[0] = OrientationKey{{0, half, 0, half}, 1.0f, {0, 0, 0}};
  keys[1] = OrientationKey{{0, 0, 0, 1}, 0.5f, {0, 0, 0}};
  keys[2] = OrientationKey{{1, 0, 0, 0}, 0.25f, {0, 0, 0}};
  OrientationKeyList list{GuestAddress(keys), 3, 0, 64, 0, 0, {0, 0, 0}};
  struct Case { f32 t; u8 ease; f32 y; f32 w; };
  const f32 s22 = 0.38268343f, c22 = 0.92387953f;  // an eighth turn about y
  const Case cases[] = {{1.0f, 0, half, half}, {2.0f, 0, half, half}, {0.75f, 0, s22, c22},
                        {0.75f, 1, s22, c22},  {0.5f, 0, 0, 1},       {0.1f, 0, 0, 0}};
  for (const Case& c : cases) {
    list.ease = c.ease;
    Vector4 q{};
    RotationAt(&q, &list, c.t);
    QT_EXPECT_NEAR(q.y, c.y, 1e-4f);
    QT_EXPECT_NEAR(q.w, c.w, 1e-4f);
  }
  Vector4 q{};
  RotationAt(&q, &list, 0.1f);  // before every key: the nearest one's
  QT_EXPECT_EQ(q.x, 1.0f);
  list.count = 0;
  RotationAt(&q, &list, 0.5f);
  QT_EXPECT_EQ(q.w, 1.0f);
}

QT_TEST(SplineCameras, KeyedRunAdvancesATenthACallThenEnds) {
  auto* c = Make<KeyedCamera>(kKeyedCameraId);
  c->spline = GuestAddress(Line(4, 25, nullptr));  // 100 long
  qr::guest::TimeToTicks() = gm::Bits(0x38E90453u);  // 1 / 9,000 s a tick
  TimeClock clock{1, 0, 4500};
  Vector4 point{}, rotation{};
  QT_EXPECT_EQ(KeyedCameraPlay(c, &clock, &point, &rotation), 0u);
  QT_EXPECT_NEAR(c->progress, 0.1f, 1e-5f);
  QT_EXPECT_NEAR(point.x, 10.0f, 1e-3f);
  QT_EXPECT_EQ(rotation.w, 1.0f);
  u32 calls = 1;
  while (KeyedCameraPlay(c, &clock, &point, &rotation) == 0 && calls < 20) ++calls;
  // Ten steps of 0.1 rounded toward zero stop just short of 1: the eleventh carries it past.
  QT_EXPECT_EQ(calls, 11u);
  QT_EXPECT_GE(c->progress, 1.0f);
  QT_EXPECT_NEAR(point.x, 100.0f, 1e-3f);
  point = Vector4{7, 7, 7, 7};
  QT_EXPECT_EQ(KeyedCameraPlay(c, &clock, &point, &rotation), 1u);
  QT_EXPECT_EQ(point.x, 7.0f);  // nothing written
  CallClassTableAt(c, kSubtypeTableWord, kSubtypeDestroySlot, u32{3});
}
