// The follow camera's obstacle avoidance over scenery the tests build in the camera's chunk: the
// clear-place search, the occlusion timer, the probes, the sweep radius and the push off the
// cached triangles.
#include "game/camera/follow_positioner.h"
#include "game/physics/contact_list.h"
#include "game/testkit/qtest.h"
#include "tests/game/camera/follow_camera_test.h"

namespace {

using follow_mode::Bit;
using follow_test::NewRig;
using follow_test::Rig;
using follow_test::WallAt;

constexpr Vector4 kPivot{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Vector4 kCamera{0.0f, 0.0f, -8.0f, 1.0f};

f32 Gap(const Vector4& a, const Vector4& b) {
  const f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return gm::Sqrt(x * x + y * y + z * z);
}

}  // namespace

QT_TEST(FollowCameraAvoidance, ClearPlaceInFrontOfTheHitOrBehindTheTarget) {
  struct Case {
    const char* label;
    f32 walls[2];  // across z (0: none)
    bool found;
    f32 z;          // the place's z (behind: the place is 10 from the pivot on the far side)
    bool behind;
  };
  const Case cases[] = {
      {"nothing in the way: the position itself", {0, 0}, true, -8.0f, false},
      {"far hit: 2.5 in front (radius 0.4)", {-6.0f, 0}, true, -3.5f, false},
      {"hit between 2 and sqrt(4.16): 0.2 in front", {-2.02f, 0}, true, -1.82f, false},
      {"hit within 2 of the pivot: the places behind", {-1.0f, 0}, true, 0, true},
      {"both places behind blocked: nothing", {-1.0f, 1.0f}, false, 0, false},
  };
  for (const Case& c : cases) {
    Rig r = NewRig();
    for (f32 z : c.walls) {
      if (z != 0.0f) WallAt(r.chunk, z);
    }
    r.p->mode |= Bit(17) | Bit(32) | Bit(33) | Bit(48);
    Vector4 out{7, 7, 7, 7};
    const bool found = FollowCameraFindClearPlace(r.p, &kCamera, &kPivot, &out, 0);
    if (found != c.found) QT_FAIL(c.label);
    if (!c.found) {
      QT_EXPECT_EQ(out.x, 7.0f);  // nothing written
      QT_EXPECT_EQ(r.p->mode & Bit(38), Bit(38));  // as Reset left it
      continue;
    }
    QT_EXPECT_EQ(r.p->mode & (Bit(17) | Bit(32) | Bit(33) | Bit(48)), 0u);
    if (c.behind) {
      QT_EXPECT_NEAR(Gap(out, kPivot), 10.0f, 1e-3f);
      QT_EXPECT_GT(out.z, 1.0f);  // past the second wall's place
    } else {
      QT_EXPECT_NEAR(out.z, c.z, 2e-3f);
      QT_EXPECT_NEAR(out.y, 0.0f, 1e-4f);
    }
  }
}

QT_TEST(FollowCameraAvoidance, OcclusionTimerTolerancesShortBlocks) {
  struct Case {
    s32 elapsed;  // ticks since the block began
    u64 bits;     // mode bits 35-37 after
  };
  // 0.2 s is 1,800 ticks; 0.7 s under rounding toward zero 6,299.
  const Case cases[] = {{0, Bit(36)},           {1800, Bit(36)},          {1801, Bit(35) | Bit(36)},
                        {6299, Bit(35) | Bit(36)}, {6300, Bit(36) | Bit(37)}};
  for (const Case& c : cases) {
    Rig r = NewRig();
    WallAt(r.chunk, -4.0f);
    TimeClock first{1, 1000, 150};
    FollowCameraTimeBlocked(r.p, &kCamera, &kPivot, &first);
    QT_EXPECT_EQ(r.p->occlusion_start, 1000);
    r.p->mode &= ~(Bit(35) | Bit(37));
    TimeClock later{1, 1000 + c.elapsed, 150};
    FollowCameraTimeBlocked(r.p, &kCamera, &kPivot, &later);
    QT_EXPECT_EQ(r.p->mode & (Bit(35) | Bit(36) | Bit(37)), c.bits);
  }
  // A clear view stops the timer; mode bit 20 clears it whatever blocks.
  for (u32 k = 0; k < 2; ++k) {
    const bool ignore = k == 1;
    Rig r = NewRig();
    if (ignore) WallAt(r.chunk, -4.0f);
    r.p->mode |= Bit(35) | Bit(36) | Bit(37) | (ignore ? Bit(20) : 0);
    TimeClock event{1, 5000, 150};
    FollowCameraTimeBlocked(r.p, &kCamera, &kPivot, &event);
    QT_EXPECT_EQ(r.p->mode & (Bit(35) | Bit(36) | Bit(37)), 0u);
  }
}

QT_TEST(FollowCameraAvoidance, ProbesAroundTheLineOfSight) {
  Rig r = NewRig();
  // Side walls at x = +-0.6 catch both side probes (their target ends 0.8 out, their camera ends
  // 0.1); the upper and lower probes run straight between camera and target.
  qt::AddWorldBox(r.chunk, Vector4{0.6f, -100, -100, 1}, Vector4{0.61f, 100, 100, 1}, follow_test::kSolid);
  qt::AddWorldBox(r.chunk, Vector4{-0.61f, -100, -100, 1}, Vector4{-0.6f, 100, 100, 1}, follow_test::kSolid);
  for (u32 k = 0; k < 16; ++k) r.p->probe_tuning[k] = ((k & 1u) == 0 ? 1.0f : -1.0f) * ((k & 7u) < 4 ? 0.8f : 0.1f);
  r.p->pitch.flags |= blender_flag::kActive;
  r.p->yaw.flags |= blender_flag::kActive;
  r.p->distance.flags |= blender_flag::kActive;
  r.p->probe_height = -5.0f;  // below the lower probe's end (y 0.2): it applies
  // One probe is cast a call, in turn; the others repeat their last results.
  const u32 expected[] = {0x00u, 0x00u, 0x04u, 0x2Eu, 0x2Eu};
  for (u32 k = 0; k < 5; ++k) {
    const u32 bits = FollowCameraProbe(r.p, &kPivot, &kCamera, 1);
    QT_EXPECT_EQ(bits, expected[k]);  // both sides with the lower probe: boxed in (5, and 1)
  }
  QT_EXPECT_EQ(r.p->mode & (Bit(39) | Bit(40) | Bit(41) | Bit(42)), Bit(39) | Bit(40));
  QT_EXPECT_EQ(r.p->probe_bits & 0x2Eu, 0x2Eu);
  // The lower probe no longer applies: both sides alone are not boxed in.
  r.p->probe_height = 5.0f;
  r.p->mode &= ~(u64{3} << 43);
  QT_EXPECT_EQ(FollowCameraProbe(r.p, &kPivot, &kCamera, 1), 0x0Cu);
  // Steering asks to pull in (bit 6) only with mode bit 3 and a distance above 2.
  r.p->mode |= Bit(3);
  r.p->mode &= ~(Bit(39) | Bit(40));
  r.p->mode |= Bit(39);
  r.p->distance.target = 5.0f;
  r.p->mode = (r.p->mode & ~(u64{3} << 43)) | (u64{1} << 43);  // the lower probe next: waits
  QT_EXPECT_EQ(FollowCameraProbe(r.p, &kPivot, &kCamera, 1), 0x44u);
  s32 pitch_speed = 1, yaw_speed = 1;
  f32 distance_speed = 1.0f;
  QT_EXPECT_EQ(FollowCameraProbeRates(r.p, &kPivot, &pitch_speed, &yaw_speed, &distance_speed, 1) & 0x44u, 0x44u);
  QT_EXPECT_EQ(yaw_speed, -r.p->yaw_avoid_speed);  // probe 2 alone turns one way
  QT_EXPECT_EQ(pitch_speed, 0);
  QT_EXPECT_EQ(distance_speed, -20.0f);
  r.p->mode |= follow_mode::kProbeSteeringOff;
  QT_EXPECT_EQ(FollowCameraProbeRates(r.p, &kPivot, &pitch_speed, &yaw_speed, &distance_speed, 1), 0u);
  QT_EXPECT_EQ(yaw_speed, 0);
}

QT_TEST(FollowCameraAvoidance, SweepRadiusGrowsToHalfAUnit) {
  struct Case {
    bool pushed_last;  // mode bit 34
    f32 radius, dt, after;
  };
  const Case cases[] = {{false, 0.45f, 0.1f, 0.4f}, {true, 0.4f, 0.05f, 0.45f}, {true, 0.45f, 0.1f, 0.5f}};
  for (const Case& c : cases) {
    Rig r = NewRig();
    r.p->sweep_radius = c.radius;
    r.p->dt = c.dt;
    if (c.pushed_last) r.p->mode |= Bit(34);
    Vector4 out{};
    QT_EXPECT_FALSE(FollowCameraPushOutOfHulls(r.p, &kCamera, &kPivot, &out));  // nothing near
    QT_EXPECT_NEAR(r.p->sweep_radius, c.after, 1e-6f);
    QT_EXPECT_EQ(r.p->mode & Bit(34), 0u);
    QT_EXPECT_EQ(out.z, kCamera.z);
  }
}

QT_TEST(FollowCameraAvoidance, ClearanceSpherePushedOffTheCachedTriangles) {
  Rig r = NewRig();
  qt::AddWorldBox(r.chunk, Vector4{-1000, -1, -1000, 1}, Vector4{1000, 0, 1000, 1}, follow_test::kSolid);
  StartFollowCameraPositioner(r.p, r.camera, r.target);
  r.p->state |= 1u << 6;  // no segment test from the position
  const Vector4 low{0.0f, 0.1f, -8.0f, 1.0f};
  Vector4 out{};
  QT_EXPECT_TRUE(FollowCameraPushOffCollision(r.p, &low, &kPivot, &out));
  QT_EXPECT_NEAR(out.y, 0.4f, 1e-3f);  // the clearance radius above the floor
  QT_EXPECT_EQ(r.p->mode & (Bit(33) | Bit(38)), Bit(33));
  // Clear of the floor: not pushed, bit 38 from the old bit 33 (set: so 38 stays clear).
  const Vector4 high{0.0f, 3.0f, -8.0f, 1.0f};
  QT_EXPECT_FALSE(FollowCameraPushOffCollision(r.p, &high, &kPivot, &out));
  QT_EXPECT_EQ(r.p->mode & (Bit(33) | Bit(38) | Bit(45)), 0u);
  QT_EXPECT_FALSE(FollowCameraPushOffCollision(r.p, &high, &kPivot, &out));
  QT_EXPECT_EQ(r.p->mode & Bit(38), Bit(38));
}
