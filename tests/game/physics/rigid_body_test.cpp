// The rigid body: refresh and integration (displacement clamp, speed limits, frame against substep
// forces), mass and box inertia, and the forces, impulses, springs, damping and drag that change
// its motion.
#include "game/physics/rigid_body.h"

#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/math/vector.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"

namespace {

RigidBody* NewBody() {
  return FUN_002898e8(static_cast<RigidBody*>(MemoryAllocate(sizeof(RigidBody))));
}

const Vector4 kOrigin{0.0f, 0.0f, 0.0f, 1.0f};

// The body turned by q (x, y, z, w), refreshed.
void Turn(RigidBody* body, f32 x, f32 y, f32 z, f32 w) {
  body->orientation = Vector4{x, y, z, w};
  body->flags |= kBodyPlaceChanged;
  FUN_00289368(body);
}

}  // namespace

// Built over memory of 0xCC: every field to its default, then the refresh (both bits cleared; v,
// w, the frames and Iw^-1 derived from the defaults), the words the body does not use left alone.
QT_TEST(RigidBody, ConstructorSetsEveryFieldOverAnyMemory) {
  auto* body = static_cast<RigidBody*>(MemoryAllocate(sizeof(RigidBody)));
  memset(body, 0xCC, sizeof(RigidBody));
  QT_ASSERT_EQ(FUN_002898e8(body), body);
  QT_EXPECT_EQ(body->node.table, qr::guest::kRigidBodyMethods);
  QT_EXPECT_EQ(body->flags, 0u);
  constexpr u32 kOne = 0x3F800000u, kLarge = 0x7149F2CAu;  // 1, 1e30
  constexpr u32 kInertia = 0x3EC00000u, kInverse = 0x402AAAABu;  // 0.375, 2.6666667
  const struct {
    const char* label;
    f32 value;
    u32 bits;
  } words[] = {
      {"mass 1", body->mass, kOne},
      {"inverse mass 1", body->inverse_mass, kOne},
      {"speed limit 1e30", body->speed_limit, kLarge},
      {"angular speed limit 1e30", body->angular_speed_limit, kLarge},
      {"impact scale 1", body->impact_scale, kOne},
      {"water level -1e30", body->water_level, kLarge | 0x80000000u},
      {"impulse sum 0", body->impulse_sum, 0u},
  };
  for (const auto& w : words)
    if (__builtin_bit_cast(u32, w.value) != w.bits) QT_FAIL(w.label);
  QT_EXPECT_EQ(body->substeps, 1);
  QT_EXPECT_EQ(body->touched, 0u);
  QT_EXPECT_EQ(body->no_response, 0u);
  QT_EXPECT_EQ(body->constraint.flags, 0u);
  QT_EXPECT_EQ(body->constraint.body, body);
  const struct {
    const char* label;
    const Vector4* v;
    u32 x, y, z, w;
  } vectors[] = {
      {"inertia", &body->inertia, kInertia, kInertia, kInertia, kOne},
      {"inverse inertia", &body->inverse_inertia, kInverse, kInverse, kInverse, kOne},
      {"inverse inertia base", &body->inverse_inertia_base, kInverse, kInverse, kInverse, kOne},
      {"momentum", &body->momentum, 0u, 0u, 0u, kOne},
      {"orientation", &body->orientation, 0u, 0u, 0u, kOne},
      {"angular momentum", &body->angular_momentum, 0u, 0u, 0u, kOne},
      {"angular velocity", &body->angular_velocity, 0u, 0u, 0u, kOne},
      {"velocity", &body->velocity, 0u, 0u, 0u, kOne},
      {"previous velocity", &body->previous_velocity, 0u, 0u, 0u, kOne},
      {"recent angular impulse", &body->recent_angular_impulse, 0u, 0u, 0u, kOne},
      {"frame force", &body->frame_force, 0u, 0u, 0u, kOne},
      {"frame torque", &body->frame_torque, 0u, 0u, 0u, kOne},
      {"substep force", &body->substep_force, 0u, 0u, 0u, kOne},
      {"substep torque", &body->substep_torque, 0u, 0u, 0u, kOne},
  };
  for (const auto& v : vectors)
    if (__builtin_bit_cast(u32, v.v->x) != v.x || __builtin_bit_cast(u32, v.v->y) != v.y ||
        __builtin_bit_cast(u32, v.v->z) != v.z || __builtin_bit_cast(u32, v.v->w) != v.w)
      QT_FAIL(v.label);
  // The rate of no spin is 0 (its w a negative zero), the frames the identity, Iw^-1 the default
  // inverse inertia on the diagonal with 1 in the corner.
  const Vector4& rate = body->orientation_rate;
  if (rate.x != 0.0f || rate.y != 0.0f || rate.z != 0.0f || rate.w != 0.0f) QT_FAIL("rate");
  for (int k = 0; k < 16; ++k) {
    const bool diagonal = k % 5 == 0;
    if (body->body_to_world.m[k] != (diagonal ? 1.0f : 0.0f)) QT_FAIL("body to world");
    if (body->world_to_body.m[k] != (diagonal ? 1.0f : 0.0f)) QT_FAIL("world to body");
    const f32 iw = !diagonal ? 0.0f : k == 15 ? 1.0f : __builtin_bit_cast(f32, kInverse);
    if (body->world_inverse_inertia.m[k] != iw) QT_FAIL("world inverse inertia");
  }
  // Nothing else is written: +44, +104, +168, +512, +536 and the constraint's words past its flags
  // up to its body word, and +724 on.
  const u8* bytes = reinterpret_cast<const u8*>(body);
  const struct {
    u32 from, to;
  } untouched[] = {{44, 48}, {104, 112}, {168, 176}, {512, 528}, {536, 544}, {548, 720}, {724, 736}};
  for (const auto& u : untouched)
    for (u32 i = u.from; i < u.to; ++i)
      if (bytes[i] != 0xCC) QT_FAIL("a word the constructor does not write");
}

QT_TEST(RigidBody, RestingBodyStaysWhereItIs) {
  RigidBody* body = NewBody();
  QT_EXPECT_EQ(body->flags & (kBodyMomentaNewer | kBodyPlaceChanged), 0u);
  FUN_0028a160_n32(body, 1.0f / 60.0f);
  QT_EXPECT_EQ(RigidBodyPosition(body)->x, 0.0f);
  QT_EXPECT_EQ(RigidBodyPosition(body)->y, 0.0f);
  QT_EXPECT_EQ(body->orientation.w, 1.0f);
  QT_EXPECT_EQ(body->momentum.x, 0.0f);
  QT_EXPECT_EQ(body->flags & (kBodyMomentaNewer | kBodyPlaceChanged), 0u);
}

// The step's move, v h, is clamped to length 0.5 in whatever direction; the momenta are not. The
// velocity is the refreshed one: momenta newer than it are taken first.
QT_TEST(RigidBody, DisplacementIsClampedToHalfAUnit) {
  struct Case {
    const char* label;
    Vector4 velocity;
    bool by_momentum;  // given as P, flagged newer, instead of set as v
    Vector4 moved;
  };
  const Case cases[] = {
      {"100 a second moves 0.5", {0.0f, 0.0f, 100.0f, 1.0f}, false, {0.0f, 0.0f, 0.5f, 1.0f}},
      {"6 a second moves 0.1", {0.0f, 0.0f, 6.0f, 1.0f}, false, {0.0f, 0.0f, 0.1f, 1.0f}},
      {"along x and y", {30.0f, 40.0f, 0.0f, 1.0f}, false, {0.3f, 0.4f, 0.0f, 1.0f}},
      {"along y and z", {0.0f, -30.0f, 40.0f, 1.0f}, false, {0.0f, -0.3f, 0.4f, 1.0f}},
      {"a newer momentum", {0.0f, 6.0f, 0.0f, 1.0f}, true, {0.0f, 0.1f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    RigidBody* body = NewBody();
    if (c.by_momentum) {
      body->momentum = c.velocity;
      body->flags |= kBodyMomentaNewer;
    } else {
      SetLinearVelocity(body, &c.velocity);
    }
    FUN_0028a160_n32(body, 1.0f / 60.0f);
    const Vector4* x = RigidBodyPosition(body);
    if (gm::Abs(x->x - c.moved.x) > 1e-6f || gm::Abs(x->y - c.moved.y) > 1e-6f ||
        gm::Abs(x->z - c.moved.z) > 1e-6f)
      QT_FAIL(c.label);
    const Vector4& p = body->momentum;  // the clamp leaves the momentum
    if (p.x != c.velocity.x || p.y != c.velocity.y || p.z != c.velocity.z) QT_FAIL(c.label);
  }
}

// The refresh derives only what its bits ask: momenta or an angular momentum changed without their
// bit leave the velocities as they were.
QT_TEST(RigidBody, RefreshDoesOnlyWhatItsBitsAsk) {
  struct Case {
    const char* label;
    u32 flags;
    f32 vx, wx;  // the derived velocities after
  };
  const Case cases[] = {
      {"no bit", 0, 0.0f, 0.0f},
      {"momenta newer", kBodyMomentaNewer, 2.0f, 0.0f},
      {"place changed", kBodyPlaceChanged, 0.0f, 2.0f},  // 0.75 x 2.6666667
  };
  for (const Case& c : cases) {
    RigidBody* body = NewBody();
    body->momentum = Vector4{2.0f, 0.0f, 0.0f, 1.0f};
    body->angular_momentum = Vector4{0.75f, 0.0f, 0.0f, 1.0f};
    body->flags = c.flags;
    FUN_00289368(body);
    if (body->velocity.x != c.vx || gm::Abs(body->angular_velocity.x - c.wx) > 1e-6f ||
        body->flags != 0)
      QT_FAIL(c.label);
  }
}

QT_TEST(RigidBody, FrameForceActsEverySubstepSubstepForceOnce) {
  const f32 dt = 1.0f / 60.0f;
  const u32 k = 4;
  const f32 h = dt / static_cast<f32>(k);
  RigidBody* frame = NewBody();
  RigidBody* once = NewBody();
  frame->frame_force = Vector4{0.0f, 6.0f, 0.0f, 1.0f};
  once->substep_force = Vector4{0.0f, 6.0f, 0.0f, 1.0f};
  for (u32 i = 0; i < k; ++i) {
    FUN_0028a160_n32(frame, h);
    FUN_0028a160_n32(once, h);
  }
  QT_EXPECT_NEAR(frame->momentum.y, 6.0f * dt, 1e-6f);
  QT_EXPECT_NEAR(once->momentum.y, 6.0f * h, 1e-6f);
  QT_EXPECT_EQ(once->substep_force.y, 0.0f);
  QT_EXPECT_EQ(frame->frame_force.y, 6.0f);
}

// Both sums in every axis: P and L each gain (frame + substep) x h, the substep sums cleared.
QT_TEST(RigidBody, IntegrationAddsBothSumsInEachAxis) {
  RigidBody* body = NewBody();
  body->frame_force = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  body->substep_force = Vector4{4.0f, 5.0f, 6.0f, 1.0f};
  body->frame_torque = Vector4{-1.0f, 0.5f, 2.0f, 1.0f};
  body->substep_torque = Vector4{2.0f, -3.0f, 1.0f, 1.0f};
  FUN_0028a160_n32(body, 0.5f);
  QT_EXPECT_EQ(body->momentum.x, 2.5f);
  QT_EXPECT_EQ(body->momentum.y, 3.5f);
  QT_EXPECT_EQ(body->momentum.z, 4.5f);
  QT_EXPECT_EQ(body->angular_momentum.x, 0.5f);
  QT_EXPECT_EQ(body->angular_momentum.y, -1.25f);
  QT_EXPECT_EQ(body->angular_momentum.z, 1.5f);
  // Refreshed after: v and w derived from the new momenta (default inertia 0.375).
  QT_EXPECT_EQ(body->velocity.z, 4.5f);
  QT_EXPECT_NEAR(body->angular_velocity.y, -1.25f / 0.375f, 1e-5f);
  QT_EXPECT_EQ(body->flags & (kBodyMomentaNewer | kBodyPlaceChanged), 0u);
  const Vector4* sums[] = {&body->substep_force, &body->substep_torque};
  for (const Vector4* sum : sums)
    if (sum->x != 0.0f || sum->y != 0.0f || sum->z != 0.0f || sum->w != 1.0f)
      QT_FAIL("substep sums back to (0, 0, 0, 1)");
}

// The orientation takes its rate times h in all four parts and is normalised; the inverse inertia
// in use is the base's again. From q = (0.5, 0.5, 0.5, 0.5) with w = (1, 2, 4) the rate is
// (0.75, -0.25, 1.25, -1.75); h = 0.1 gives (0.575, 0.475, 0.625, 0.325) before normalising.
QT_TEST(RigidBody, IntegrationTurnsTheBodyByItsRate) {
  RigidBody* body = NewBody();
  Turn(body, 0.5f, 0.5f, 0.5f, 0.5f);
  const Vector4 w{1.0f, 2.0f, 4.0f, 1.0f};
  FUN_00289d80(body, &w);
  body->flags |= kBodyPlaceChanged;
  FUN_00289368(body);
  body->inverse_inertia = Vector4{1.0f, 1.0f, 1.0f, 1.0f};  // not the base's
  FUN_0028a160_n32(body, 0.1f);
  const Vector4& q = body->orientation;
  QT_EXPECT_NEAR(q.x, 0.5604757f, 1e-5f);
  QT_EXPECT_NEAR(q.y, 0.4630017f, 1e-5f);
  QT_EXPECT_NEAR(q.z, 0.6092127f, 1e-5f);
  QT_EXPECT_NEAR(q.w, 0.3167906f, 1e-5f);
  QT_EXPECT_BITS(body->inverse_inertia.x, 0x402AAAABu);  // 2.6666667
  QT_EXPECT_BITS(body->inverse_inertia.z, 0x402AAAABu);
  // A quaternion too short to normalise (squared length 1e-22, not above 1e-20) is scaled by the
  // fallback 0, not kept.
  RigidBody* tiny = NewBody();
  Turn(tiny, 1e-11f, 0.0f, 0.0f, 0.0f);
  FUN_0028a160_n32(tiny, 0.1f);
  QT_EXPECT_EQ(tiny->orientation.x, 0.0f);
  QT_EXPECT_EQ(tiny->orientation.w, 0.0f);
}

// dq/dt = 0.5 q (w, 0): for q = (0.5, 0.5, 0.5, 0.5) and w = (1, 2, 3), (0.5, 0, 1, -1.5).
QT_TEST(RigidBody, QuaternionRateOfTheSpin) {
  RigidBody* body = NewBody();
  Turn(body, 0.5f, 0.5f, 0.5f, 0.5f);
  const Vector4 w{1.0f, 2.0f, 3.0f, 1.0f};
  FUN_00289d80(body, &w);
  body->flags |= kBodyPlaceChanged;
  FUN_00289368(body);
  QT_EXPECT_NEAR(body->orientation_rate.x, 0.5f, 1e-5f);
  QT_EXPECT_NEAR(body->orientation_rate.y, 0.0f, 1e-5f);
  QT_EXPECT_NEAR(body->orientation_rate.z, 1.0f, 1e-5f);
  QT_EXPECT_NEAR(body->orientation_rate.w, -1.5f, 1e-5f);
}

// Each side raised to at least a third of each other side, I = m/12 (b^2 + c^2) over the raised
// sides: 0.9 is raised to 1 by a 3, 1.2 is not.
QT_TEST(RigidBody, BoxInertiaRaisesShortSides) {
  struct Case {
    const char* label;
    f32 mass, ex, ey, ez;
    f32 ix, iy, iz;
  };
  const Case cases[] = {
      {"3 x 0.3 x 0.3", 1.0f, 3.0f, 0.3f, 0.3f, 2.0f / 12.0f, 10.0f / 12.0f, 10.0f / 12.0f},
      {"3 x 0.9 x 0.9", 1.0f, 3.0f, 0.9f, 0.9f, 2.0f / 12.0f, 10.0f / 12.0f, 10.0f / 12.0f},
      {"3 x 1.2 x 1.2, mass 2", 2.0f, 3.0f, 1.2f, 1.2f, 0.48f, 1.74f, 1.74f},
      {"0.9 x 0.3 x 3", 1.0f, 0.9f, 0.3f, 3.0f, 10.0f / 12.0f, 10.0f / 12.0f, 2.0f / 12.0f},
      {"1.2 x 0.3 x 3", 1.0f, 1.2f, 0.3f, 3.0f, 10.0f / 12.0f, 0.87f, 2.44f / 12.0f},
      {"0.9 x 0.3 x 6", 1.0f, 0.9f, 0.3f, 6.0f, 40.0f / 12.0f, 40.0f / 12.0f, 8.0f / 12.0f},
  };
  for (const Case& c : cases) {
    RigidBody* body = NewBody();
    FUN_00289e88_n32(body, c.mass, c.ex, c.ey, c.ez);
    const Vector4& i = body->inertia;
    if (gm::Abs(i.x - c.ix) > 1e-5f || gm::Abs(i.y - c.iy) > 1e-5f || gm::Abs(i.z - c.iz) > 1e-5f)
      QT_FAIL(c.label);
    if (body->mass != c.mass || body->inverse_mass != 1.0f / c.mass) QT_FAIL(c.label);
    if (i.w != 1.0f || body->inverse_inertia.w != 1.0f || body->inverse_inertia_base.w != 1.0f)
      QT_FAIL(c.label);
    if (body->inverse_inertia.x != 1.0f / i.x || body->inverse_inertia_base.z != 1.0f / i.z)
      QT_FAIL(c.label);
  }
  // m/12 is m x 0.083333336 (0x3DAAAAAB): a unit cube's inertia is twice it, to the bit.
  RigidBody* cube = NewBody();
  FUN_00289e88_n32(cube, 1.0f, 1.0f, 1.0f, 1.0f);
  QT_EXPECT_BITS(cube->inertia.x, 0x3E2AAAABu);
  QT_EXPECT_BITS(cube->inertia.z, 0x3E2AAAABu);
  // It ends in a refresh: momenta newer than v are taken with the new mass.
  RigidBody* moving = NewBody();
  moving->momentum = Vector4{4.0f, 0.0f, 0.0f, 1.0f};
  moving->flags |= kBodyMomentaNewer;
  FUN_00289e88_n32(moving, 2.0f, 1.0f, 1.0f, 1.0f);
  QT_EXPECT_EQ(moving->velocity.x, 2.0f);
}

QT_TEST(RigidBody, SpeedLimitsScaleVelocities) {
  // v = P (all four words) over m; above the limit v is brought to it and P = m v with w 1. A
  // velocity exactly at the limit is kept to the bit.
  struct Case {
    const char* label;
    f32 mass;
    Vector4 momentum;
    f32 limit;
    Vector4 velocity, momentum_after;
  };
  const Case cases[] = {
      {"along z", 1.0f, {0.0f, 0.0f, 6.0f, 1.0f}, 2.0f, {0.0f, 0.0f, 2.0f, 1.0f},
       {0.0f, 0.0f, 2.0f, 1.0f}},
      {"mass 2 in x and z", 2.0f, {6.0f, 0.0f, 8.0f, 7.0f}, 2.5f, {1.5f, 0.0f, 2.0f, 7.0f},
       {3.0f, 0.0f, 4.0f, 1.0f}},
      {"mass 2 in y and z", 2.0f, {0.0f, 6.0f, 8.0f, 1.0f}, 2.5f, {0.0f, 1.5f, 2.0f, 1.0f},
       {0.0f, 3.0f, 4.0f, 1.0f}},
      {"mass 2 below the limit", 2.0f, {0.0f, 4.0f, 2.0f, 7.0f}, 2.5f, {0.0f, 2.0f, 1.0f, 7.0f},
       {0.0f, 4.0f, 2.0f, 7.0f}},
      {"exactly at the limit", 1.0f, {3.0f, 4.0f, 0.0f, 1.0f}, 5.0f, {3.0f, 4.0f, 0.0f, 1.0f},
       {3.0f, 4.0f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    RigidBody* b = NewBody();
    b->mass = c.mass;
    b->inverse_mass = 1.0f / c.mass;
    b->speed_limit = c.limit;
    b->momentum = c.momentum;
    b->flags |= kBodyMomentaNewer;
    FUN_00289368(b);
    const bool exact = c.limit == 5.0f;
    const f32 tolerance = exact ? 0.0f : 1e-6f;
    const Vector4 &v = b->velocity, &p = b->momentum;
    if (gm::Abs(v.x - c.velocity.x) > tolerance || gm::Abs(v.y - c.velocity.y) > tolerance ||
        gm::Abs(v.z - c.velocity.z) > tolerance || v.w != c.velocity.w)
      QT_FAIL(c.label);
    if (gm::Abs(p.x - c.momentum_after.x) > tolerance ||
        gm::Abs(p.y - c.momentum_after.y) > tolerance ||
        gm::Abs(p.z - c.momentum_after.z) > tolerance || p.w != c.momentum_after.w)
      QT_FAIL(c.label);
    if ((b->flags & kBodyMomentaNewer) != 0) QT_FAIL(c.label);
  }
  // Unturned with the default inertia 0.375: L (0.75, 0, 0) gives w of 2, limited to 1, and L
  // becomes that w's momentum, 0.375.
  RigidBody* spun = NewBody();
  spun->angular_speed_limit = 1.0f;
  spun->angular_momentum = Vector4{0.75f, 0.0f, 0.0f, 1.0f};
  spun->flags |= kBodyPlaceChanged;
  FUN_00289368(spun);
  QT_EXPECT_NEAR(spun->angular_velocity.x, 1.0f, 1e-6f);
  QT_EXPECT_NEAR(spun->angular_momentum.x, 0.375f, 1e-6f);
  RigidBody* body = NewBody();
  // The angular limit brings w to length 1 and L to its momentum; a second refresh keeps it.
  body->angular_speed_limit = 1.0f;
  Turn(body, 0.0f, 0.38268343f, 0.0f, 0.9238795f);
  const Vector4 w{2.0f, 0.0f, 0.0f, 1.0f};
  FUN_00289d80(body, &w);
  body->flags |= kBodyPlaceChanged;
  FUN_00289368(body);
  const Vector4 limited = body->angular_velocity;
  QT_EXPECT_NEAR(gm::Sqrt(gm::LengthSquared3(&limited)), 1.0f, 1e-5f);
  body->flags |= kBodyPlaceChanged;
  FUN_00289368(body);
  QT_EXPECT_NEAR(body->angular_velocity.x, limited.x, 1e-5f);
  QT_EXPECT_NEAR(body->angular_velocity.z, limited.z, 1e-5f);
}

// w = L through the world inverse inertia, from the principal inertia alone: a 1 x 2 x 3 box of
// mass 2 has 1/I = (1/2.1666667, 1/1.6666667, 1/0.8333333); a quarter turn about z swaps the x and
// y parts, one about x the y and z parts, whichever way it turns; away from the origin.
QT_TEST(RigidBody, AngularVelocityFromTheMomentum) {
  constexpr f32 kS = 0.70710677f;
  struct Case {
    const char* label;
    Vector4 q;
    Vector4 w;
  };
  const Case cases[] = {
      {"unturned", {0.0f, 0.0f, 0.0f, 1.0f}, {0.46153846f, 0.6f, 1.2f, 1.0f}},
      {"a quarter about z", {0.0f, 0.0f, kS, kS}, {0.6f, 0.46153846f, 1.2f, 1.0f}},
      {"a quarter about x", {kS, 0.0f, 0.0f, kS}, {0.46153846f, 1.2f, 0.6f, 1.0f}},
  };
  for (const Case& c : cases) {
    RigidBody* body = NewBody();
    FUN_00289e88_n32(body, 2.0f, 1.0f, 2.0f, 3.0f);
    *RigidBodyPosition(body) = Vector4{4.0f, -2.0f, 7.0f, 1.0f};
    body->angular_momentum = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
    Turn(body, c.q.x, c.q.y, c.q.z, c.q.w);
    const Vector4& w = body->angular_velocity;
    if (gm::Abs(w.x - c.w.x) > 1e-5f || gm::Abs(w.y - c.w.y) > 1e-5f ||
        gm::Abs(w.z - c.w.z) > 1e-5f)
      QT_FAIL(c.label);
    // Iw^-1 = T x W with only rows 0-2 of T scaled: its row 3 is -x + x, none.
    const f32* m = body->world_inverse_inertia.m;
    if (gm::Abs(m[12]) > 1e-5f || gm::Abs(m[13]) > 1e-5f || gm::Abs(m[14]) > 1e-5f)
      QT_FAIL(c.label);
  }
}

// The velocity of a body point is v + (p - x) x w, from the refreshed state; w 1.
QT_TEST(RigidBody, PointVelocityOffTheCentre) {
  RigidBody* body = NewBody();
  *RigidBodyPosition(body) = Vector4{1.0f, -1.0f, 2.0f, 1.0f};
  const Vector4 w{1.0f, 0.0f, 2.0f, 1.0f};
  FUN_00289d80(body, &w);
  body->flags |= kBodyPlaceChanged;
  body->momentum = Vector4{0.5f, 0.0f, 0.0f, 1.0f};  // newer than v
  body->flags |= kBodyMomentaNewer;
  const Vector4 point{2.0f, 1.0f, 5.0f, 1.0f};  // the arm (1, 2, 3): r x w = (4, 1, -2)
  Vector4 out{9.0f, 9.0f, 9.0f, 9.0f};
  FUN_00289c60(body, &point, &out);
  QT_EXPECT_NEAR(out.x, 4.5f, 1e-5f);
  QT_EXPECT_NEAR(out.y, 1.0f, 1e-5f);
  QT_EXPECT_NEAR(out.z, -2.0f, 1e-5f);
  QT_EXPECT_EQ(out.w, 1.0f);
}

// The class's small methods: node kind 5, 4873, and two that answer 0.
QT_TEST(RigidBody, SmallClassMethods) {
  RigidBody* body = NewBody();
  QT_EXPECT_EQ(FUN_00291878(body), 5u);
  QT_EXPECT_EQ(FUN_00291880(body), 4873u);
  QT_EXPECT_EQ(FUN_002918a0(body), 0);
  QT_EXPECT_EQ(FUN_00291aa8(body), 0);
}

QT_TEST(RigidBody, AngularVelocityRoundTripsThroughTheInertia) {
  RigidBody* body = NewBody();
  FUN_00289e88_n32(body, 2.0f, 1.0f, 2.0f, 3.0f);
  Turn(body, 0.2f, 0.4f, 0.1f, 0.8888194f);
  const Vector4 w{0.5f, -1.0f, 2.0f, 1.0f};
  FUN_00289d80(body, &w);
  body->flags |= kBodyPlaceChanged;
  FUN_00289368(body);
  QT_EXPECT_NEAR(body->angular_velocity.x, 0.5f, 1e-4f);
  QT_EXPECT_NEAR(body->angular_velocity.y, -1.0f, 1e-4f);
  QT_EXPECT_NEAR(body->angular_velocity.z, 2.0f, 1e-4f);
  // The velocity of the body's own position is its linear velocity.
  const Vector4 v{1.0f, 2.0f, 3.0f, 1.0f};
  SetLinearVelocity(body, &v);
  Vector4 out;
  FUN_00289c60(body, RigidBodyPosition(body), &out);
  QT_EXPECT_EQ(out.x, 1.0f);
  QT_EXPECT_EQ(out.z, 3.0f);
}

// The refresh's two frames, bit for bit as the rotation and the rigid inversion form them: W's
// rotation rows are the inverse of Rotate_'s, and W^-1 is the inverse of W.
QT_TEST(RigidBody, RefreshedFramesAreRigidInversesOfEachOther) {
  struct Case {
    const char* label;
    Vector4 q;
    Vector4 position;
    bool stale;  // both frames, but W's position row, hold other numbers before the refresh
  };
  const Case cases[] = {
      {"unturned at the origin", {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, false},
      {"turned and placed", {0.2f, 0.4f, 0.1f, 0.8888194f}, {3.5f, -2.25f, 7.0f, 1.0f}, false},
      {"half turn, far away", {0.0f, 1.0f, 0.0f, 0.0f}, {-1000.5f, 0.125f, 42.0f, 1.0f}, false},
      {"unnormalised", {0.5f, -0.5f, 0.5f, 0.6f}, {0.1f, 0.2f, 0.3f, 1.0f}, false},
      {"over stale frames", {0.2f, 0.4f, 0.1f, 0.8888194f}, {3.5f, -2.25f, 7.0f, 1.0f}, true},
  };
  for (const Case& c : cases) {
    RigidBody* body = NewBody();
    if (c.stale) {
      for (int k = 0; k < 12; ++k) body->body_to_world.m[k] = 7.0f;
      for (f32& e : body->world_to_body.m) e = 7.0f;
    }
    *RigidBodyPosition(body) = c.position;
    Turn(body, c.q.x, c.q.y, c.q.z, c.q.w);
    Matrix4x4 rotation;
    InitIdentityMatrix(&rotation);
    Rotate_(&rotation, &c.q);
    VuInvertRigidInPlace(&rotation);
    rotation.m[12] = c.position.x;
    rotation.m[13] = c.position.y;
    rotation.m[14] = c.position.z;
    rotation.m[15] = c.position.w;
    Matrix4x4 inverse = rotation;
    VuInvertRigidInPlace(&inverse);
    for (int k = 0; k < 16; ++k) {
      QT_EXPECT_EQ(__builtin_bit_cast(u32, body->body_to_world.m[k]),
                   __builtin_bit_cast(u32, rotation.m[k]));
      QT_EXPECT_EQ(__builtin_bit_cast(u32, body->world_to_body.m[k]),
                   __builtin_bit_cast(u32, inverse.m[k]));
    }
  }
}

QT_TEST(RigidBody, ForcesAndImpulses) {
  RigidBody* body = NewBody();
  const Vector4 f{0.0f, 3.0f, 0.0f, 1.0f};
  AddForceTo(body, &f, RigidBodyPosition(body), &body->frame_force, &body->frame_torque);
  QT_EXPECT_EQ(body->frame_force.y, 3.0f);
  QT_EXPECT_EQ(body->frame_torque.x, 0.0f);
  QT_EXPECT_EQ(body->frame_torque.z, 0.0f);
  const Vector4 at{1.0f, 0.0f, 0.0f, 1.0f};
  FUN_0028a8a8(body, &f, &at);
  QT_EXPECT_EQ(body->substep_torque.z, -3.0f);  // F x r
  const Vector4 j{0.0f, 1.0f, 0.0f, 1.0f};
  FUN_0028a518(body, &j, &at);
  QT_EXPECT_EQ(body->momentum.y, 1.0f);
  QT_EXPECT_EQ(body->angular_momentum.z, -1.0f);
  QT_EXPECT_EQ(body->angular_momentum.x, 0.0f);
  QT_EXPECT_EQ(body->impulse_sum, 1.0f);
  QT_EXPECT_BITS(body->recent_angular_impulse.z, 0x3E99999Au);  // 0.3 x 1
  QT_EXPECT_EQ(body->flags & (kBodyMomentaNewer | kBodyPlaceChanged),
               kBodyMomentaNewer | kBodyPlaceChanged);
  // Off every axis: J (1, 2, 3) at (0.5, -1, 2) takes p x J = (-7, 0.5, 2) off L; the average
  // starts at 0.3 of it.
  RigidBody* skew = NewBody();
  const Vector4 jj{1.0f, 2.0f, 3.0f, 1.0f}, pp{0.5f, -1.0f, 2.0f, 1.0f};
  FUN_0028a518(skew, &jj, &pp);
  QT_EXPECT_EQ(skew->angular_momentum.x, 7.0f);
  QT_EXPECT_EQ(skew->angular_momentum.y, -0.5f);
  QT_EXPECT_EQ(skew->angular_momentum.z, -2.0f);
  QT_EXPECT_NEAR(skew->recent_angular_impulse.x, -2.1f, 1e-6f);
  QT_EXPECT_NEAR(skew->recent_angular_impulse.y, 0.15f, 1e-6f);
  QT_EXPECT_NEAR(skew->recent_angular_impulse.z, 0.6f, 1e-6f);
  // Through the centre: no angular change, the average keeps 0.7 of its last value.
  FUN_0028a518(body, &j, &kOrigin);
  QT_EXPECT_BITS(body->recent_angular_impulse.z, 0x3E570A3Du);  // 0.7 x 0.3, toward zero
  QT_EXPECT_EQ(body->impulse_sum, 2.0f);
  // Into the frame sums at a world point, and at a body point.
  FUN_0028a760(body, &f, &at);
  QT_EXPECT_EQ(body->frame_force.y, 6.0f);
  QT_EXPECT_EQ(body->frame_torque.z, -3.0f);
  FUN_00292108(body, &f, &at);
  QT_EXPECT_EQ(body->frame_force.y, 9.0f);
  QT_EXPECT_EQ(body->frame_torque.z, -6.0f);
}

// A turn not yet refreshed: a force's body-frame parts are taken through the world-to-body matrix
// as it stands and put back through the refreshed body-to-world one; an impulse refreshes first.
QT_TEST(RigidBody, ForcesAndImpulsesAroundTheRefresh) {
  const Vector4 x_axis{1.0f, 0.0f, 0.0f, 1.0f}, y_axis{0.0f, 1.0f, 0.0f, 1.0f};
  auto stale = [](f32 qx, f32 qy) {
    RigidBody* body = NewBody();
    body->orientation = Vector4{qx, qy, 0.0f, 0.0f};  // half a turn, not refreshed
    body->flags |= kBodyPlaceChanged;
    return body;
  };
  RigidBody* world_point = stale(0.0f, 1.0f);  // about y: the new frame takes x to -x
  AddForceTo(world_point, &x_axis, &kOrigin, &world_point->frame_force, &world_point->frame_torque);
  QT_EXPECT_NEAR(world_point->frame_force.x, -1.0f, 1e-6f);
  RigidBody* body_point = stale(0.0f, 1.0f);
  FUN_00292108(body_point, &x_axis, &kOrigin);
  QT_EXPECT_NEAR(body_point->frame_force.x, -1.0f, 1e-6f);
  // About x, J (1, 0, 0) at (0, 1, 0): p x Jb = (0, 0, -1), turned (0, 0, 1), taken off L.
  RigidBody* struck = stale(1.0f, 0.0f);
  FUN_0028a518(struck, &x_axis, &y_axis);
  QT_EXPECT_NEAR(struck->angular_momentum.z, -1.0f, 1e-6f);
}

// The axis damping takes the share 1 - f of the linear momentum along row 0, 1 or 2 of the owner's
// placement, brought up to date first: half a turn about (1, 1, 0) has the rows y, x and -z.
QT_TEST(RigidBody, AxisDampingAlongTheOwnersRows) {
  struct Case {
    const char* label;
    void (*damp)(RigidBody*, f32, f32);
    Vector4 momentum;
  };
  const Case cases[] = {
      {"row 0", &FUN_00291f38_n32, {1.0f, 1.0625f, 3.0f, 1.0f}},
      {"row 1", &FUN_00291fd0_n32, {0.53125f, 2.0f, 3.0f, 1.0f}},
      {"row 2", &FUN_00292068_n32, {1.0f, 2.0f, 1.59375f, 1.0f}},
  };
  qt::InitInstanceFramework();
  for (const Case& c : cases) {
    RigidBody* body = NewBody();
    body->node.owner = qt::NewBodyOwner();
    ObjectPlace* place = body->node.owner->place;
    place->rotation = Vector4{0.70710677f, 0.70710677f, 0.0f, 0.0f};
    place->flags |= kPlaceRotationNewer;
    body->momentum = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    body->angular_momentum = Vector4{0.5f, 0.5f, 0.5f, 1.0f};
    body->flags = 0;
    c.damp(body, 0.03125f, 0.25f);  // f = 1 - 0.46875
    const Vector4& p = body->momentum;
    if (gm::Abs(p.x - c.momentum.x) > 1e-5f || gm::Abs(p.y - c.momentum.y) > 1e-5f ||
        gm::Abs(p.z - c.momentum.z) > 1e-5f)
      QT_FAIL(c.label);
    if (body->angular_momentum.x != 0.5f || body->angular_momentum.z != 0.5f) QT_FAIL(c.label);
    if (body->flags != kBodyMomentaNewer) QT_FAIL(c.label);
  }
  // Rows with every entry of its own, given as the placement's matrix: (2, -1, 2) / 3,
  // (2, 2, -1) / 3 and (-1, 2, 2) / 3 with the third rounded toward zero, along which (1, 2, 3)
  // has about 2, 1 and 3. The rows are taken as unit axes: the share is not divided by their
  // squared length (just below 1), so the results are to the bit those worked out off-tree under
  // rounding toward zero (about 0.375, 2.3125, 2.375; 0.6875, 1.6875, 3.15625; 1.46875, 1.0625,
  // 2.0625).
  const f32 t = 0x1.555554p-2f;
  const f32 rows[12] = {2 * t, -t, 2 * t, 0.0f, 2 * t, 2 * t, -t, 0.0f, -t, 2 * t, 2 * t, 0.0f};
  const Vector4 along[] = {{0x1.800008p-2f, 0x1.27fffep+1f, 0x1.3p+1f, 1.0f},
                           {0x1.600002p-1f, 0x1.bp+0f, 0x1.93fffep+1f, 1.0f},
                           {0x1.77fffep+0f, 0x1.100002p+0f, 0x1.08p+1f, 1.0f}};
  for (u32 i = 0; i < 3; ++i) {
    RigidBody* body = NewBody();
    body->node.owner = qt::NewBodyOwner();
    ObjectPlace* place = body->node.owner->place;
    InitIdentityMatrix(&place->matrix);
    for (u32 k = 0; k < 12; ++k) place->matrix.m[k] = rows[k];
    place->flags = 0;
    body->momentum = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    cases[i].damp(body, 0.03125f, 0.25f);
    const Vector4& p = body->momentum;
    if (p.x != along[i].x || p.y != along[i].y || p.z != along[i].z) QT_FAIL(cases[i].label);
  }
}

QT_TEST(RigidBody, SpringsPullAndSlackSpringsDoNotPush) {
  // Rest length 2, stiffness 10, damping 0.5; the damping takes off the anchor's velocity along
  // the spring, and a slack spring only stops below its rest length.
  struct Case {
    const char* label;
    Vector4 target;
    s32 slack;
    f32 speed_x;  // the body's velocity along x
    Vector4 force;  // expected frame force
  };
  const Case cases[] = {
      {"stretched pulls", {3.0f, 0.0f, 0.0f, 1.0f}, 1, 0.0f, {10.0f, 0.0f, 0.0f, 1.0f}},
      {"compressed slack does nothing", {1.0f, 0.0f, 0.0f, 1.0f}, 1, 0.0f, {0.0f, 0.0f, 0.0f, 1}},
      {"compressed pushes away", {1.0f, 0.0f, 0.0f, 1.0f}, 0, 0.0f, {-10.0f, 0.0f, 0.0f, 1.0f}},
      {"moving away is damped", {3.0f, 0.0f, 0.0f, 1.0f}, 0, 2.0f, {9.0f, 0.0f, 0.0f, 1.0f}},
      {"slack at its rest length damps", {2.0f, 0.0f, 0.0f, 1.0f}, 1, 2.0f, {-1.0f, 0.0f, 0.0f, 1}},
      {"slack stretched by a half", {2.5f, 0.0f, 0.0f, 1.0f}, 1, 0.0f, {5.0f, 0.0f, 0.0f, 1.0f}},
      {"stretched along y", {0.0f, 3.0f, 0.0f, 1.0f}, 0, 0.0f, {0.0f, 10.0f, 0.0f, 1.0f}},
      {"stretched along -z", {0.0f, 0.0f, -3.0f, 1.0f}, 0, 0.0f, {0.0f, 0.0f, -10.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    RigidBody* body = NewBody();
    const Vector4 v{c.speed_x, 0.0f, 0.0f, 1.0f};
    SetLinearVelocity(body, &v);
    ApplySpringForce(body, &c.target, &kOrigin, c.slack, 2.0f, 10.0f, 0.5f);
    const Vector4& f = body->frame_force;
    if (gm::Abs(f.x - c.force.x) > 1e-5f || gm::Abs(f.y - c.force.y) > 1e-5f ||
        gm::Abs(f.z - c.force.z) > 1e-5f)
      QT_FAIL(c.label);
  }
  const Vector4 target{3.0f, 0.0f, 0.0f, 1.0f};
  // The split spring straight below its target pulls up only.
  RigidBody* split = NewBody();
  const Vector4 above{0.0f, 2.0f, 0.0f, 1.0f};
  FUN_0028ad48_n32(split, &above, &kOrigin, 5.0f, 0.0f, 3.0f);
  QT_EXPECT_EQ(split->frame_force.x, 0.0f);
  QT_EXPECT_EQ(split->frame_force.z, 0.0f);
  QT_EXPECT_EQ(split->frame_force.y, 10.0f);
  // Off to the side, stiffness 5 and gain 2: the horizontal part pulls toward the target's vertical
  // line by g k D, less g c times the anchor's speed along that line; the vertical part is not
  // scaled by g. (3, y, 4) is D = 5 along (0.6, 0, 0.8).
  struct Side {
    const char* label;
    Vector4 target;
    f32 speed_x, damping;
    Vector4 force;
  };
  const Side sides[] = {
      {"to the side and above", {3.0f, 2.0f, 4.0f, 1.0f}, 0.0f, 0.0f, {30.0f, 10.0f, 40.0f, 1}},
      {"behind", {-3.0f, 0.0f, -4.0f, 1.0f}, 0.0f, 0.0f, {-30.0f, 0.0f, -40.0f, 1}},
      {"moving along x", {3.0f, 0.0f, 4.0f, 1.0f}, 1.0f, 2.0f, {28.56f, 0.0f, 38.08f, 1}},
  };
  for (const Side& c : sides) {
    RigidBody* body = NewBody();
    const Vector4 v{c.speed_x, 0.0f, 0.0f, 1.0f};
    SetLinearVelocity(body, &v);
    FUN_0028ad48_n32(body, &c.target, &kOrigin, 5.0f, c.damping, 2.0f);
    const Vector4& f = body->frame_force;
    if (gm::Abs(f.x - c.force.x) > 1e-4f || gm::Abs(f.y - c.force.y) > 1e-4f ||
        gm::Abs(f.z - c.force.z) > 1e-4f)
      QT_FAIL(c.label);
  }
  // Both springs read the anchor's velocity after the refresh: momenta newer than the velocity.
  RigidBody* rising = NewBody();
  rising->momentum = Vector4{2.0f, 1.0f, 0.0f, 1.0f};
  rising->flags |= kBodyMomentaNewer;
  FUN_0028ad48_n32(rising, &above, &kOrigin, 5.0f, 1.0f, 3.0f);
  QT_EXPECT_EQ(rising->frame_force.y, 9.0f);  // 5 x 2 - 1 x 1
  RigidBody* pulled = NewBody();
  pulled->momentum = Vector4{2.0f, 0.0f, 0.0f, 1.0f};
  pulled->flags |= kBodyMomentaNewer;
  ApplySpringForce(pulled, &target, &kOrigin, 0, 2.0f, 10.0f, 0.5f);
  QT_EXPECT_NEAR(pulled->frame_force.x, 9.0f, 1e-5f);
}

QT_TEST(RigidBody, DampingAndDragNeverReverseMomenta) {
  struct Case {
    const char* label;
    f32 rate;
    f32 dt;
    f32 factor;
  };
  const Case cases[] = {{"light", 0.5f, 0.01f, 0.7f},
                        {"exactly stopping", 1.0f, 1.0f / 60.0f, 0.0f},
                        {"past stopping", 10.0f, 0.1f, 0.0f}};
  for (const Case& c : cases) {
    RigidBody* body = NewBody();
    body->momentum = Vector4{2.0f, -4.0f, 0.0f, 1.0f};
    body->angular_momentum = Vector4{0.0f, 0.0f, 1.0f, 1.0f};
    body->flags = 0;
    DampBody(body, c.rate, c.dt);
    QT_EXPECT_NEAR(body->momentum.x, 2.0f * c.factor, 1e-6f);
    QT_EXPECT_NEAR(body->momentum.y, -4.0f * c.factor, 1e-6f);
    QT_EXPECT_NEAR(body->angular_momentum.z, c.factor, 1e-6f);
    QT_EXPECT_EQ(body->flags & kBodyMomentaNewer, kBodyMomentaNewer);
  }
  RigidBody* body = NewBody();
  body->momentum = Vector4{3.0f, 4.0f, 0.0f, 1.0f};
  body->angular_momentum = Vector4{0.00004f, 0.0f, 0.0f, 1.0f};
  FUN_00289fc0_n32(body, 2.0f, 1.0f);
  QT_EXPECT_NEAR(body->momentum.x, 1.8f, 1e-6f);     // length 5 less 2
  QT_EXPECT_EQ(body->angular_momentum.x, 0.00004f);  // too short to drag
  FUN_00289fc0_n32(body, 9.0f, 1.0f);
  QT_EXPECT_EQ(body->momentum.x, 0.0f);
  QT_EXPECT_EQ(body->momentum.y, 0.0f);
  // Lengths of exactly 5e-5 are still too short; a drag below zero never lengthens a momentum
  // (the angular one, long enough, still marks the momenta newer).
  struct Drag {
    const char* label;
    Vector4 momentum, angular;
    f32 drag;
    u32 flags;
  };
  // One unit in the last place above 5e-5: squared and rooted toward zero, its length is 5e-5.
  const f32 still = __builtin_bit_cast(f32, 0x3851B718u);
  const Drag drags[] = {
      {"5e-5 each", {still, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, still, 1.0f}, 1e-5f, 0},
      {"below zero", {3.0f, 4.0f, 0.0f, 1.0f}, {0.0f, 2.0f, 0.0f, 1.0f}, -1.0f, kBodyMomentaNewer},
  };
  for (const Drag& d : drags) {
    RigidBody* b = NewBody();
    b->momentum = d.momentum;
    b->angular_momentum = d.angular;
    b->flags = 0;
    FUN_00289fc0_n32(b, d.drag, 1.0f);
    if (b->momentum.x != d.momentum.x || b->momentum.y != d.momentum.y ||
        b->angular_momentum.y != d.angular.y || b->angular_momentum.z != d.angular.z ||
        b->flags != d.flags)
      QT_FAIL(d.label);
  }
}
