// The follow positioner under camera records: windows and modes a record switches on, the orbit
// placement of a one-angle yaw window, the return to the defaults when the camera leaves a record,
// a keyed flyby that freezes the camera, and the sway tilt, on records and camera nodes built by
// hand and subtypes the builder makes.
#include "game/camera/camera_nodes.h"
#include "game/camera/follow_positioner.h"
#include "game/camera/spline_cameras.h"
#include "game/core/clock.h"
#include "game/core/virtual_call.h"
#include "game/testkit/qtest.h"
#include "tests/game/camera/camera_test.h"
#include "tests/game/camera/follow_camera_test.h"

namespace {

using follow_mode::Bit;
using follow_test::NewRig;
using follow_test::Rig;

MainCamera* NewRecord(u32 flags) {
  auto* r = ConstructMainCamera(qt::NewRecord<MainCamera>());
  r->camera_flags = flags;
  r->blend_seconds = 1.0f;
  return r;
}

CameraNode* NodeWith(MainCamera* record) {
  auto* node = qt::NewRecord<CameraNode>();
  node->camera = record;
  return node;
}

constexpr u32 F(u32 bit) { return 1u << bit; }

}  // namespace

QT_TEST(FollowCameraHints, RecordWindowsAndOrbitPlacement) {
  struct Case {
    const char* label;
    u32 flags;
    s32 yaw_low, yaw_high;
    bool orbit;
  };
  const Case cases[] = {{"no window bits: modes only", F(11), 0, 0, false},
                        {"yaw window", F(6), -1000, 1000, false},
                        {"one-angle yaw window: orbit placement", F(6), 1000, 1000, true}};
  for (const Case& c : cases) {
    Rig r = NewRig();
    ResetFollowCameraPositioner(r.p);
    FollowCameraPositioner* p = r.p;
    p->pitch.flags |= blender_flag::kAlternate;
    p->distance.flags |= blender_flag::kAlternate;
    MainCamera* record = NewRecord(c.flags);
    record->angles[4] = static_cast<u32>(c.yaw_low);
    record->angles[5] = static_cast<u32>(c.yaw_high);
    FollowCameraTakeCamera(p, record, reinterpret_cast<CameraTarget*>(r.target), 0.0f);
    const bool yaw_window = (c.flags & F(6)) != 0;
    if (((p->yaw.flags & blender_flag::kAlternate) != 0) != yaw_window || (p->base.rate_locked != 0) != c.orbit) {
      QT_FAIL(c.label);
    }
    QT_EXPECT_EQ(p->pitch.flags & blender_flag::kAlternate, 0u);  // switched off by the record
    QT_EXPECT_EQ(p->distance.flags & blender_flag::kAlternate, 0u);
    QT_EXPECT_EQ(p->view.flags & blender_flag::kAlternate, 0u);
    if (yaw_window) {
      QT_EXPECT_EQ(p->yaw.alternate_low, c.yaw_low);
      QT_EXPECT_EQ(p->yaw.alternate_high, c.yaw_high);
    }
    QT_EXPECT_EQ((p->mode & Bit(20)) != 0, c.orbit);
    QT_EXPECT_EQ(p->transition_ticks, 9000);  // the record's second
    QT_EXPECT_EQ(p->state & follow_state::kRatesRestorePending, follow_state::kRatesRestorePending);
  }
}

QT_TEST(FollowCameraHints, LeavingARecordRestoresOnlyWhenNoBlendIsPending) {
  // Leaving for no record restores the defaults (which end any blend), then times the return.
  Rig r = NewRig();
  ResetFollowCameraPositioner(r.p);
  FollowCameraPositioner* p = r.p;
  CameraNode* node = NodeWith(NewRecord(F(2) | F(3) | F(6) | F(7)));
  p->hint_subject = GuestAddress(node);
  p->pitch.rate = p->pitch.saved_rate = 5000;
  p->distance.rate = p->distance.saved_rate = 4.0f;
  p->distance.target = 7.0f;
  p->state |= follow_state::kRatesRestored;
  FollowCameraPositionerAdjust(p, nullptr, reinterpret_cast<CameraTarget*>(r.target), 0.0f);
  QT_EXPECT_EQ(p->hint_subject, 0u);
  QT_EXPECT_EQ(p->transition_ticks, 9000);
  QT_EXPECT_NE(p->pitch.rate, 5000);
  QT_EXPECT_NEAR(p->distance.rate, 3.0f, 1e-5f);  // |10 - 7| over the record's second
  QT_EXPECT_EQ(p->state & follow_state::kRatesRestorePending, follow_state::kRatesRestorePending);
  // With a blend still pending (state bit 9 or 10) the return changes no rate.
  const u32 pending[] = {follow_state::kRatesRestorePending, follow_state::kRatesRestored};
  for (const u32 bit : pending) {
    p->state = (p->state & ~(follow_state::kRatesRestorePending | follow_state::kRatesRestored)) | bit;
    p->pitch.rate = 5000;
    p->distance.rate = 4.0f;
    FollowCameraBlendBack(p, node, 1);
    QT_EXPECT_EQ(p->pitch.rate, 5000);
    QT_EXPECT_EQ(p->distance.rate, 4.0f);
    QT_EXPECT_EQ(p->state & (follow_state::kRatesRestorePending | follow_state::kRatesRestored), bit);
  }
}

QT_TEST(FollowCameraHints, FlybyFreezesEasesAndUnfreezes) {
  Rig r = NewRig();
  ResetFollowCameraPositioner(r.p);
  FollowCameraPositioner* p = r.p;
  auto* flyby = camera_test::Make<KeyedCamera>(kKeyedCameraId);
  flyby->spline = GuestAddress(camera_test::LineSpline(4, 25, 1, nullptr));  // 100 along x
  MainCamera* record = NewRecord(0);
  record->position_subtype = GuestAddress(flyby);
  CameraNode* node = NodeWith(record);
  auto* clocks = qt::NewRecord<GameClockController>();
  clocks->clocks[0] = TimeClock{1, 0, 4500};  // a tenth of the run a call
  qr::guest::GameClockController() = GuestAddress(clocks);
  CameraTarget* target = reinterpret_cast<CameraTarget*>(r.target);
  FollowCameraPositionerAdjust(p, node, target, 0.0f);
  QT_EXPECT_EQ(p->frozen, 1u);
  QT_EXPECT_NEAR(p->base.position.x, 10.0f, 1e-3f);  // without the byte: placed on the run
  flyby->running = 1;
  const f32 before = p->base.position.x;
  FollowCameraPositionerAdjust(p, node, target, 0.0f);
  QT_EXPECT_NEAR(p->base.position.x, before + (20.0f - before) * 0.05f, 1e-3f);  // 5 % toward it
  u32 calls = 0;
  while (p->frozen != 0 && calls < 20) {
    FollowCameraPositionerAdjust(p, node, target, 0.0f);
    ++calls;
  }
  QT_EXPECT_EQ(p->frozen, 0u);
  QT_EXPECT_EQ(p->state & (1u << 6), 1u << 6);
  QT_EXPECT_EQ(flyby->running, 0u);
  QT_EXPECT_EQ(flyby->finished, 1u);
}

QT_TEST(FollowCameraHints, SwayDecaysAndStaysAtRest) {
  Rig r = NewRig();
  FollowCameraPositioner* p = r.p;
  p->mode |= follow_mode::kTilts;
  p->dt = 0.5f;
  p->facing = p->side = 0.0f;
  Vector4 q{0.0f, 0.0f, 0.0f, 1.0f};
  FollowCameraTilt(p, &q);
  QT_EXPECT_EQ(p->sway_pitch, 0);
  QT_EXPECT_EQ(p->sway_yaw, 0);
  QT_EXPECT_NEAR(q.w, 1.0f, 1e-6f);
  p->sway_pitch = 1000;
  p->sway_yaw = -1000;
  s32 last = 1000;
  for (u32 k = 0; k < 8; ++k) {
    FollowCameraTilt(p, &q);
    QT_EXPECT_LE(p->sway_pitch, last);
    QT_EXPECT_GE(p->sway_pitch, 0);
    last = p->sway_pitch;
  }
  QT_EXPECT_LE(last, 2);  // the steps truncate to nothing within two units
  QT_EXPECT_GE(p->sway_yaw, -2);
  // A target facing the camera tilts the pitch up.
  p->sway_pitch = p->sway_yaw = 0;
  p->facing = -1.0f;
  FollowCameraTilt(p, &q);
  QT_EXPECT_GT(p->sway_pitch, 0);
  p->mode &= ~follow_mode::kTilts;  // without tilts nothing moves
  const s32 kept = p->sway_pitch;
  FollowCameraTilt(p, &q);
  QT_EXPECT_EQ(p->sway_pitch, kept);
}
