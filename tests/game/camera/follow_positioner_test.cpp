// The follow camera's positioner record: construction, Reset with and without a target (the view
// ray and the clear-place search are the kit's fakes), the heading, Relocate and the idle test.
#include "game/camera/camera_target.h"
#include "game/camera/camera_tuning.h"
#include "game/camera/follow_positioner.h"
#include "game/guest_map.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/world/chunk_link.h"
#include "tests/game/camera/follow_camera_test.h"

namespace {

// The clock rates, the view word and the tuning angles are globals, so they are set before the
// constructor runs. Each test builds its positioner here or in the rig helper and so does not lean
// on what an earlier test left.
FollowCameraPositioner* NewPositioner(f32 distance) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  qr::guest::TicksToTime() = 9000.0f;
  qr::guest::CameraViewWord() = 8192;
  InitCameraTuningAngles(1, 0xFFFF);
  // Angles are 16-bit fractions of a turn: 7 * 65536 / 360 = 1274.3, cut to 1274. The value
  // differs from 15 degrees (2730) on purpose, so the home check can tell which one the
  // constructor kept.
  const s32 seven_degrees = 1274;
  return ConstructFollowCameraPositioner(qt::NewRecord<FollowCameraPositioner>(), &seven_degrees, distance);
}

// An unturned target with both of its points at the origin, so expected camera positions can be
// read as plain offsets. Tests fill in motion and the ride flag themselves.
FollowCameraTarget* NewTarget() {
  auto* t = qt::NewRecord<FollowCameraTarget>();
  t->orientation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  t->look_at = t->frame_point = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  return t;
}

}  // namespace

QT_TEST(FollowCameraPositioner, ConstructionResetsToTheFifteenDegreeHome) {
  FollowCameraPositioner* p = NewPositioner(8.5f);
  QT_EXPECT_EQ(p->base.table, qr::guest::kFollowCameraPositionerMethods);
  QT_EXPECT_EQ(p->pitch.home, 2730);  // not the 7 degrees it was made with
  QT_EXPECT_EQ(p->view.target, 8192);
  QT_EXPECT_EQ(p->base.field_of_view, 8192);
  QT_EXPECT_BITS(p->distance.home, 8.5f);
  QT_EXPECT_EQ(p->view.flags & blender_flag::kAutoReturn, blender_flag::kAutoReturn);
  // Compares the whole mode word, so one extra default bit fails here as surely as a missing one.
  QT_EXPECT_EQ(p->mode, follow_mode::Bit(15) | follow_mode::Bit(38) | follow_mode::Bit(46) | follow_mode::Bit(47));
  QT_EXPECT_EQ(p->state, follow_state::kPlaced);
  QT_EXPECT_BITS(p->probe_tuning[0], 1.0f);
  QT_EXPECT_BITS(p->probe_tuning[15], -1.0f);
  QT_EXPECT_EQ(p->own_record.camera_flags, 16u);
  QT_EXPECT_EQ(p->spare_byte, 60u);
  QT_EXPECT_BITS(p->clearance, 0.4f);
  // Passes the view angle, 8192 or 45 degrees, as the pitch. The pitch home still reads 2730
  // afterwards, while the distance goes to both home and high.
  FollowCameraPositionerSetDistanceAndPitch(p, &p->view.target, 3.0f);
  QT_EXPECT_EQ(p->pitch.home, 2730);
  QT_EXPECT_BITS(p->distance.home, 3.0f);
  QT_EXPECT_BITS(p->distance.high, 3.0f);
}

QT_TEST(FollowCameraPositioner, ResetWithoutTargetPutsTheCameraAtTheOrigin) {
  FollowCameraPositioner* p = NewPositioner(8.5f);
  p->base.position = Vector4{4.0f, 5.0f, 6.0f, 1.0f};
  p->base.orientation = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
  // The high half is a marker and the low byte is full. Reset has to keep the marker and bring the
  // low byte down to the placed state alone.
  p->state = 0xABCD00FFu;
  ResetFollowCameraPositioner(p);
  QT_EXPECT_BITS(p->base.position.x, 0.0f);
  QT_EXPECT_BITS(p->base.position.w, 1.0f);
  QT_EXPECT_BITS(p->base.orientation.y, 1.0f);  // as it was
  QT_EXPECT_EQ(p->state, 0xABCD0000u | follow_state::kPlaced);
}

QT_TEST(FollowCameraPositioner, ResetWithTargetPlacesOnTheOrbitAndLooksForAClearView) {
  struct Case {
    const char* label;
    f32 distance;
    bool pushed;  // mode bit 33: close enough searches without the ray
    f32 wall;     // a wall across z (0: none)
  };
  const Case cases[] = {{"clear view", 8.5f, false, 0.0f},
                        {"blocked: in front of the wall", 8.5f, false, -5.0f},
                        {"close and pushed searches without the ray", 1.0f, true, 0.0f},
                        {"far though pushed casts", 8.5f, true, 0.0f}};
  for (const Case& c : cases) {
    follow_test::Rig r = follow_test::NewRig(c.distance);
    if (c.wall != 0.0f) follow_test::WallAt(r.chunk, c.wall);
    // The bit goes in before Reset, which reads it together with the distance to pick between
    // searching at once and casting the ray first.
    if (c.pushed) r.p->mode |= follow_mode::kContactsPushed;
    ResetFollowCameraPositioner(r.p);
    const Vector4& at = r.p->base.position;
    // A search clears bit 33; without one it stays.
    const bool searched = (r.p->mode & follow_mode::kContactsPushed) == 0;
    // Checked just for the pushed rows. In the others the bit was clear before Reset, so finding
    // it clear says nothing about a search. The limit lies between the two distances used, 1.0 and
    // 8.5.
    if (c.pushed && searched != (c.distance < 2.0f)) QT_FAIL(c.label);
    if (c.wall != 0.0f) {
      // 2.5 short of where the ray from the raised target met the wall.
      const f32 t = -c.wall / 8.21034f;
      const Vector4 hit{0.0f, 1.0f + 1.19996f * t, c.wall, 1.0f};
      const f32 along = gm::Sqrt((hit.y - 1.0f) * (hit.y - 1.0f) + hit.z * hit.z) - 2.5f;
      const f32 dy = at.y - 1.0f;
      // Measures from the raised point (0, 1, 0), not from the target's origin, because the ray
      // starts there.
      QT_EXPECT_NEAR(gm::Sqrt(dy * dy + at.z * at.z), along, 2e-3f);
      QT_EXPECT_NEAR(at.x, 0.0f, 1e-4f);
      QT_EXPECT_EQ(r.p->mode & follow_mode::Bit(38), follow_mode::Bit(38));
    } else if (c.distance == 8.5f) {
      // 15 degrees above, behind the target: (0, 8.5 sin 15, -8.5 cos 15).
      QT_EXPECT_NEAR(at.y, 2.19996f, 1e-3f);
      QT_EXPECT_NEAR(at.z, -8.21034f, 1e-3f);
    }
  }
}

QT_TEST(FollowCameraPositioner, TargetYawFromMotionOrOrientation) {
  struct Case {
    const char* label;
    bool target;
    u8 ride;
    Vector4 motion, orientation;
    s32 heading;
  };
  const Vector4 none{0, 0, 0, 0}, identity{0, 0, 0, 1};
  // A missing target also overwrites the stored heading with 0. While riding, the heading comes
  // from motion: the y part of 5 changes nothing, and a motion of 0.00004 is too small to give a
  // direction. Off the ride the motion along x is ignored and the orientation decides.
  const Case cases[] = {{"no target", false, 0, none, identity, 0},
                        {"riding, still: the last heading", true, 1, {0.00004f, 0, 0, 0}, identity, 1234},
                        // The turned axis's heading comes out one unit short of the quarter turn.
                        {"riding along x", true, 1, {2, 5, 0, 0}, identity, 16383},
                        {"turned half round", true, 0, {1, 0, 0, 0}, {0, 1, 0, 0}, 32768}};
  for (const Case& c : cases) {
    FollowCameraPositioner* p = NewPositioner(8.5f);
    FollowCameraTarget* t = NewTarget();
    t->ride_flag = c.ride;
    t->motion = c.motion;
    t->orientation = c.orientation;
    p->target = c.target ? t : nullptr;
    p->last_heading = 1234;
    // Starts at a value no row expects, so a call that returns without writing the heading fails,
    // even in the row without a target.
    s32 h = -1;
    FollowCameraPositionerTargetYaw(p, &h);
    // The stored heading must match the returned one, since a later call with a still target falls
    // back on it.
    if (h != c.heading || p->last_heading != c.heading) QT_FAIL(c.label);
  }
}

QT_TEST(FollowCameraPositioner, RelocateAndTheIdleTest) {
  FollowCameraPositioner* p = NewPositioner(8.5f);
  p->target = NewTarget();
  p->hint_point = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  auto* link = qt::NewRecord<LinkView>();
  // A refused move must also leave the hint point as it was, which the next check confirms.
  QT_EXPECT_FALSE(FollowCameraPositionerRelocate(p, 0, link));
  QT_EXPECT_BITS(p->hint_point.x, 1.0f);
  struct Case {
    const char* label;
    Vector4 motion;
    u64 mode;
    u64 set, cleared;
    f32 idle_rate;
  };
  using namespace follow_mode;
  // A motion of 0.001 still counts as still. Contacts decide the rest: with them the positioner
  // goes idle and its follow rate drops to 0, without them a still target is marked as moving, as
  // the last row shows from a word that lacks the bit.
  const Case cases[] = {
      {"moving", {1, 0, 0, 0}, kIdleRate | kIdle, kTargetMoving, kIdleRate | kIdle, 6.0f},
      {"still after contacts", {0.001f, 0, 0, 0}, kContactsPushed, kIdleRate | kProbeSteeringOff | kIdle,
       kTargetMoving, 0.0f},
      {"still without contacts", {0, 0, 0, 0}, kTargetMoving, kTargetMoving, kIdle, 6.0f},
      {"never idle with bit 3 alone", {0, 0, 0, 0}, Bit(3), kTargetMoving, kIdle, 6.0f}};
  for (const Case& c : cases) {
    p->target->motion = c.motion;
    p->mode = c.mode;
    // Set again for each row, because the row with contacts zeroes it.
    p->idle_follow_rate = 6.0f;
    FollowCameraPositionerCheckTargetStill(p);
    if ((p->mode & c.set) != c.set || (p->mode & c.cleared) != 0 || p->idle_follow_rate != c.idle_rate) {
      QT_FAIL(c.label);
    }
  }
  // Starting from a full word makes each cleared bit visible and shows that the steering request
  // outlives the call.
  p->mode = ~u64{0};
  FUN_002749c8(p);
  QT_EXPECT_EQ(p->mode & (Bit(0) | Bit(12) | Bit(32)), 0u);
  QT_EXPECT_EQ(p->mode & kProbeSteeringRequested, kProbeSteeringRequested);
  FollowCameraPositionerClearProbes(p);
  FollowCameraPositionerClearBlocked(p);
  // The two clears share one check: together they must empty bits 35 to 37 and 39 to 44. Bit 45,
  // just above the second range, guards against a mask that is one bit too wide.
  QT_EXPECT_EQ(p->mode & (u64{7} << 35 | u64{0x3F} << 39), 0u);
  QT_EXPECT_EQ(p->mode & Bit(45), Bit(45));
}
