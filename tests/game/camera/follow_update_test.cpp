// The follow positioner's frame update: the follow rate's easing and snap, the field of view in
// use, the transition curves, hold mode, the facing amounts and an obstruction that moves the
// camera, on positioners bound to a camera instance in a chunk the tests build.
#include "game/camera/camera_shake.h"
#include "game/camera/follow_positioner.h"
#include "game/testkit/qtest.h"
#include "tests/game/camera/follow_camera_test.h"

namespace {

using follow_mode::Bit;
using follow_test::NewRig;
using follow_test::Rig;

constexpr Vector4 kPivot{0.0f, 0.0f, 0.0f, 1.0f};
constexpr s32 kFrame = 150;  // 1/60 s

f32 Gap(const Vector4& a, const Vector4& b) {
  const f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return gm::Sqrt(x * x + y * y + z * z);
}

}  // namespace

QT_TEST(FollowCameraUpdate, FollowRateEasesOrSnaps) {
  struct Case {
    const char* label;
    s32 ticks;
    bool snap;  // state bit 6
    f32 share;  // of the gap closed
  };
  const Case cases[] = {{"60 Hz at rate 6: a tenth", kFrame, false, 0.1f},
                        {"a frame over 1/6 s snaps", 1800, false, 1.0f},
                        {"state bit 6 snaps", kFrame, true, 1.0f}};
  for (const Case& c : cases) {
    Rig r = NewRig();
    FollowCameraPositioner* p = r.p;
    p->dt = static_cast<f32>(c.ticks) * qr::guest::TimeToTicks();
    if (c.snap) p->state |= 1u << 6;
    p->mode &= ~(Bit(13) | Bit(14));
    p->base.rate_locked = 1;  // orbit placement
    p->pitch.previous = 0;
    p->pitch.target = 1000;
    p->yaw.previous = 0;
    p->yaw.target = 2000;
    p->view.previous = 8192;
    p->view.target = 9192;
    p->distance.previous = 10.0f;
    p->distance.target = 20.0f;
    Vector4 desired = p->base.position;
    FollowCameraMoveToward(p, &kPivot, &desired, 0);
    // Rounding toward zero may leave an angle one unit short of the share.
    if (gm::Abs(static_cast<f32>(p->pitch.previous) - 1000.0f * c.share) > 1.0f ||
        gm::Abs(static_cast<f32>(p->yaw.previous) - 2000.0f * c.share) > 1.0f ||
        gm::Abs(static_cast<f32>(p->view.previous - 8192) - 1000.0f * c.share) > 1.0f) {
      QT_FAIL(c.label);
    }
    QT_EXPECT_NEAR(p->distance.previous, 10.0f + 10.0f * c.share, 1e-4f);
    QT_EXPECT_NEAR(Gap(p->base.position, kPivot), p->distance.previous, 1e-3f);
  }
}

QT_TEST(FollowCameraUpdate, FieldOfViewInUseIsTheBlenderTarget) {
  Rig r = NewRig();
  ResetFollowCameraPositioner(r.p);
  r.p->view.high = r.p->view.low = 10000;
  r.p->view.target = 10000;
  r.p->view.previous = 8192;
  TimeClock event{1, 9000, kFrame};
  FollowCameraPositionerUpdate(r.p, &event, reinterpret_cast<CameraTarget*>(r.target));
  QT_EXPECT_EQ(r.p->base.field_of_view, r.p->view.target);
  QT_EXPECT_EQ(r.p->view.target, 10000);
  QT_EXPECT_LT(r.p->view.previous, 10000);  // only eased toward it
  QT_EXPECT_EQ(r.p->state & (1u << 7), 1u << 7);
  QT_EXPECT_EQ(r.p->previous_position.z, r.p->base.position.z);
  // The blenders' input is consumed every frame.
  QT_EXPECT_EQ(r.p->pitch.push_weight, 0.0f);
}

QT_TEST(FollowCameraUpdate, TransitionCurves) {
  struct Case {
    const char* label;
    u32 curve;     // state bits 2-4
    s32 elapsed;   // of a 9,000-tick transition
    f32 k;         // the blend factor
    bool ended;
  };
  const Case cases[] = {{"curve 2: (e/d) cubed", 2, 4500, 0.125f, false},
                        {"curve 0: the frame over the time left", 0, 4500, (150.0f / 9000.0f) / 0.5f, false},
                        {"other curves: the frame time", 1, 4500, 150.0f / 9000.0f, false},
                        {"past the duration: on the point", 2, 9000, 1.0f, true}};
  for (const Case& c : cases) {
    Rig r = NewRig();
    FollowCameraPositioner* p = r.p;
    p->mode |= follow_mode::kTransition;
    p->state = (p->state & ~0x1Cu) | (1u << 1) | (c.curve << 2) | follow_state::kRatesRestorePending;
    p->transition_start_time = 0;
    p->transition_ticks = 9000;
    p->hint_point = Vector4{0.0f, 0.0f, -20.0f, 1.0f};
    p->distance.target = 10.0f;
    p->distance.flags |= blender_flag::kActive;
    p->distance.saved_rate = 3.0f;
    p->dt = 150.0f / 9000.0f;
    TimeClock event{1, c.elapsed, kFrame};
    QT_EXPECT_TRUE(FollowCameraStepBlenders(p, &event));
    if (gm::Abs(p->distance.offset - c.k * 10.0f) > 1e-4f) QT_FAIL(c.label);
    const u32 done = follow_state::kRatesRestored;
    QT_EXPECT_EQ(p->state & (done | follow_state::kRatesRestorePending),
                 c.ended ? done : follow_state::kRatesRestorePending);
    if (c.ended) QT_EXPECT_EQ(p->distance.rate, 3.0f);
  }
}

QT_TEST(FollowCameraUpdate, HoldModeTouchesNoBlender) {
  Rig r = NewRig();
  ResetFollowCameraPositioner(r.p);
  FollowCameraPositioner* p = r.p;
  p->mode |= follow_mode::kHold;
  p->pitch.offset = 77;
  p->yaw.offset = -77;
  p->distance.offset = 0.5f;
  p->pitch.flags = 0x11;
  const s32 pitch_target = p->pitch.target;
  const Vector4 at = p->base.position;
  TimeClock event{1, 9000, kFrame};
  FollowCameraPositionerUpdate(p, &event, reinterpret_cast<CameraTarget*>(r.target));
  QT_EXPECT_EQ(p->pitch.offset, 77);
  QT_EXPECT_EQ(p->yaw.offset, -77);
  QT_EXPECT_EQ(p->distance.offset, 0.5f);
  QT_EXPECT_EQ(p->pitch.flags, 0x11u);
  QT_EXPECT_EQ(p->pitch.target, pitch_target);
  QT_EXPECT_NEAR(Gap(p->base.position, at), 0.0f, 1e-5f);  // stays where it stands
  // A frozen positioner only tracks its previous position.
  p->frozen = 1;
  p->base.position.x = 3.0f;
  FollowCameraPositionerUpdate(p, &event, reinterpret_cast<CameraTarget*>(r.target));
  QT_EXPECT_EQ(p->previous_position.x, 3.0f);
  QT_EXPECT_EQ(p->pitch.offset, 77);
}

QT_TEST(FollowCameraUpdate, FacingAndSideAmounts) {
  struct Case {
    const char* label;
    Vector4 target_turn;  // quaternion of the target; the camera looks along +z
    f32 facing, side;
  };
  const f32 h = gm::Sqrt(0.5f);
  const Case cases[] = {{"facing away from the camera", {0, 0, 0, 1}, 0.0f, 0.0f},
                        {"facing the camera", {0, 1, 0, 0}, -1.0f, 0.0f},
                        {"a quarter turn", {0, h, 0, h}, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    Rig r = NewRig();
    r.p->mode &= ~(Bit(15) | Bit(16) | Bit(19));
    r.p->base.orientation = Vector4{0, 0, 0, 1};
    r.target->orientation = c.target_turn;
    FollowCameraMeasureFacing(r.p);
    if (gm::Abs(r.p->facing - c.facing) > 1e-3f || gm::Abs(gm::Abs(r.p->side) - c.side) > 1e-3f) QT_FAIL(c.label);
  }
  Rig r = NewRig();  // bit 15 (set by Reset) measures nothing
  r.target->orientation = Vector4{0, 1, 0, 0};
  FollowCameraMeasureFacing(r.p);
  QT_EXPECT_EQ(r.p->facing, 0.0f);
}

QT_TEST(FollowCameraUpdate, ObstructionMovesTheCameraAndAimsFromThere) {
  Rig r = NewRig();
  ResetFollowCameraPositioner(r.p);
  follow_test::WallAt(r.chunk, -5.0f);
  FollowCameraPositioner* p = r.p;
  p->mode |= Bit(37);
  TimeClock event{1, 9000, kFrame};
  FollowCameraPositionerUpdate(p, &event, reinterpret_cast<CameraTarget*>(r.target));
  QT_EXPECT_GT(p->base.position.z, -5.0f);  // in front of the wall
  QT_EXPECT_EQ(p->mode & (Bit(35) | Bit(36) | Bit(37)), 0u);
  QT_EXPECT_EQ(p->base.follower_allowed, 0u);
  // The angles follow the new point: the distance is where the camera stands.
  QT_EXPECT_NEAR(p->distance.previous, Gap(p->base.position, kPivot), 1e-3f);
  // With mode bit 20 nothing is searched.
  Rig q = NewRig();
  ResetFollowCameraPositioner(q.p);
  follow_test::WallAt(q.chunk, -5.0f);
  q.p->mode |= Bit(37) | Bit(20);
  FollowCameraPositionerUpdate(q.p, &event, reinterpret_cast<CameraTarget*>(q.target));
  QT_EXPECT_LT(q.p->base.position.z, -5.0f);
}
