// Body constraints (pin, line, plane, hinge, angle limit) and the direct state operations (freeze,
// wake, stop, velocity, placing by matrix or point).
#include "game/agents/motion_block.h"
#include "game/agents/trajectory.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/physics/rigid_body.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"

namespace {

RigidBody* NewBody() {
  return FUN_002898e8(static_cast<RigidBody*>(MemoryAllocate(sizeof(RigidBody))));
}

void Refresh(RigidBody* body) {
  body->flags |= kBodyMomentaNewer | kBodyPlaceChanged;
  FUN_00289368(body);
}

// A turn about x from the sine and cosine of its half angle.
Vector4 AboutX(f32 sine, f32 cosine) { return Vector4{sine, 0.0f, 0.0f, cosine}; }

// The body-to-world rows of 0.5 radians about x, placed at (4, 5, 6).
Matrix4x4 TurnedHalfRadianAt456() {
  Matrix4x4 m;
  const Vector4 q = AboutX(0.24740396f, 0.96891242f);
  Rotate_(&m, &q);
  FUN_0018c510(&m, 3);
  m.m[3] = m.m[7] = m.m[11] = 0.0f;
  m.m[12] = 4.0f;
  m.m[13] = 5.0f;
  m.m[14] = 6.0f;
  m.m[15] = 1.0f;
  return m;
}

}  // namespace

QT_TEST(BodyConstraint, PinnedBodyKeepsItsPositionButTurns) {
  RigidBody* body = NewBody();
  const Vector4 here{1.0f, 2.0f, 3.0f, 1.0f};
  FUN_00291d08(body, &here);
  FUN_00291960(&body->constraint);
  const Vector4 j{5.0f, 0.0f, 0.0f, 1.0f};
  const Vector4 arm{0.0f, 1.0f, 0.0f, 1.0f};
  FUN_0028a518(body, &j, &arm);
  FUN_00289368(body);
  FUN_0028a160_n32(body, 1.0f / 60.0f);
  QT_EXPECT_EQ(RigidBodyPosition(body)->x, 1.0f);
  QT_EXPECT_EQ(RigidBodyPosition(body)->z, 3.0f);
  QT_EXPECT_EQ(body->momentum.x, 0.0f);
  QT_EXPECT_EQ(body->velocity.x, 0.0f);
  QT_EXPECT_NE(body->orientation.z, 0.0f);
}

QT_TEST(BodyConstraint, LineAndPlaneReduceTheMotion) {
  struct Case {
    const char* label;
    bool line;
    Vector4 axis;
    Vector4 velocity;
    Vector4 kept;
  };
  const Case cases[] = {
      {"line along x",
       true,
       {2.0f, 0.0f, 0.0f, 1.0f},
       {1.0f, 1.0f, 0.0f, 1.0f},
       {1.0f, 0.0f, 0.0f, 1.0f}},
      {"plane of normal y",
       false,
       {0.0f, 1.0f, 0.0f, 1.0f},
       {1.0f, 1.0f, 3.0f, 1.0f},
       {1.0f, 0.0f, 3.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    RigidBody* body = NewBody();
    if (c.line) {
      FUN_00291960(&body->constraint);  // a pin first: the line replaces it
      FUN_002919a0(&body->constraint, &c.axis);
      QT_EXPECT_EQ(body->constraint.flags & kConstraintPlaceMask, kConstraintLine);
    } else {
      FUN_00291a38(&body->constraint, &c.axis);
    }
    SetLinearVelocity(body, &c.velocity);
    Refresh(body);
    QT_EXPECT_EQ(body->velocity.x, c.kept.x);
    QT_EXPECT_EQ(body->velocity.y, c.kept.y);
    QT_EXPECT_EQ(body->velocity.z, c.kept.z);
    Vector4 p{4.0f, 5.0f, 6.0f, 1.0f};
    FUN_00288c88(&body->constraint, &p);
    QT_EXPECT_EQ(p.y, 0.0f);
  }
}

namespace {

enum class Place { kPinHere, kPinAt, kLine, kPlaneHere, kPlane };

// A fresh body at (1, 2, 3) with the constraint set up.
RigidBody* PlacedBody(Place kind) {
  RigidBody* body = NewBody();
  const Vector4 here{1.0f, 2.0f, 3.0f, 1.0f};
  FUN_00291d08(body, &here);
  BodyConstraint* c = &body->constraint;
  const Vector4 at{7.0f, 8.0f, 9.0f, 0.5f};
  const Vector4 d{2.0f, 4.0f, 4.0f, 0.25f};  // (1, 2, 2) / 3 once scaled
  const Vector4 n{2.0f / 3.0f, 2.0f / 3.0f, 1.0f / 3.0f, 1.0f};
  const Vector4 plane{0.0f, 1.0f, 0.0f, -2.0f};
  switch (kind) {
    case Place::kPinHere: FUN_00291960(c); break;
    case Place::kPinAt: FUN_00291980(c, &at); break;
    case Place::kLine: FUN_002919a0(c, &d); break;
    case Place::kPlaneHere: FUN_00291a38(c, &n); break;
    case Place::kPlane: FUN_00291a78(c, &plane); break;
  }
  return body;
}

bool Near(const Vector4& v, const Vector4& want) {
  return gm::Abs(v.x - want.x) < 1e-5f && gm::Abs(v.y - want.y) < 1e-5f &&
         gm::Abs(v.z - want.z) < 1e-5f && gm::Abs(v.w - want.w) < 1e-5f;
}

}  // namespace

// A point and a direction put on each kind of place: the point (4, 5, 6, 0.5) and the direction
// (3, 0, 0, 0.5). The line through (1, 2, 3) along (1, 2, 2) / 3 takes the point 5 along it and the
// direction to its part 1 along it; the plane through (1, 2, 3) of normal (2, 2, 1) / 3 (offset -3)
// takes 5 and 2 of the normal off them; the given plane y = 2 takes 3 of y off the point.
QT_TEST(BodyConstraint, PointsAndDirectionsOnEachPlace) {
  const struct {
    const char* label;
    Place kind;
    u32 flag;
    Vector4 point, direction;
  } cases[] = {
      {"pinned here", Place::kPinHere, kConstraintPin, {1, 2, 3, 1}, {0, 0, 0, 1}},
      {"pinned at a point", Place::kPinAt, kConstraintPin, {7, 8, 9, 0.5f}, {0, 0, 0, 1}},
      {"on a line", Place::kLine, kConstraintLine,
       {1 + 5.0f / 3, 2 + 10.0f / 3, 3 + 10.0f / 3, 1}, {1.0f / 3, 2.0f / 3, 2.0f / 3, 1}},
      {"in a plane through here", Place::kPlaneHere, kConstraintPlane,
       {4 - 10.0f / 3, 5 - 10.0f / 3, 6 - 5.0f / 3, 0.5f}, {3 - 4.0f / 3, -4.0f / 3, -2.0f / 3, 0.5f}},
      {"in a given plane", Place::kPlane, kConstraintPlane, {4, 2, 6, 0.5f}, {3, 0, 0, 0.5f}},
  };
  for (const auto& c : cases) {
    RigidBody* body = PlacedBody(c.kind);
    if (body->constraint.flags != c.flag) QT_FAIL(c.label);
    Vector4 p{4.0f, 5.0f, 6.0f, 0.5f};
    FUN_00288c88(&body->constraint, &p);
    if (!Near(p, c.point)) QT_FAIL(c.label);
    Vector4 v{3.0f, 0.0f, 0.0f, 0.5f};
    FUN_00288e08(&body->constraint, &v);
    if (!Near(v, c.direction)) QT_FAIL(c.label);
  }
  // The line keeps its direction's w; the plane through here its offset.
  QT_EXPECT_EQ(PlacedBody(Place::kLine)->constraint.line_direction.w, 0.25f);
  QT_EXPECT_NEAR(PlacedBody(Place::kPlaneHere)->constraint.plane.w, -3.0f, 1e-6f);
}

// The refresh puts the body back on its place, and its motion: momentum and velocity alike, over
// x, y and z. The body is moved to (4, 5, 6) first.
QT_TEST(BodyConstraint, TheRefreshReducesMomentumAndVelocity) {
  const struct {
    const char* label;
    Place kind;
    Vector4 at;    // where the body is put back
    Vector4 kept;  // of the velocity (3, 0, 0)
  } cases[] = {
      {"on a line", Place::kLine, {1 + 5.0f / 3, 2 + 10.0f / 3, 3 + 10.0f / 3, 1},
       {1.0f / 3, 2.0f / 3, 2.0f / 3, 1}},
      {"in a plane", Place::kPlaneHere, {4 - 10.0f / 3, 5 - 10.0f / 3, 6 - 5.0f / 3, 1},
       {3 - 4.0f / 3, -4.0f / 3, -2.0f / 3, 1}},
      {"pinned", Place::kPinAt, {7, 8, 9, 0.5f}, {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    RigidBody* body = PlacedBody(c.kind);
    const Vector4 moved{4.0f, 5.0f, 6.0f, 1.0f};
    FUN_00291d08(body, &moved);
    body->mass = 2.0f;
    body->inverse_mass = 0.5f;
    const Vector4 v{3.0f, 0.0f, 0.0f, 1.0f};
    SetLinearVelocity(body, &v);
    body->flags &= ~kBodyMomentaNewer;
    Refresh(body);
    const Vector4 twice{2 * c.kept.x, 2 * c.kept.y, 2 * c.kept.z, 1};
    if (!Near(body->velocity, c.kept)) QT_FAIL(c.label);
    if (!Near(body->momentum, twice)) QT_FAIL(c.label);
    if (!Near(*RigidBodyPosition(body), c.at)) QT_FAIL(c.label);
  }
}

// Setting a place replaces the place before it and keeps the hinge and the angle limit.
QT_TEST(BodyConstraint, APlaceReplacesThePlaceAndKeepsTheTurns) {
  RigidBody* body = NewBody();
  BodyConstraint* c = &body->constraint;
  const Vector4 u{0.0f, 1.0f, 0.0f, 1.0f};
  FUN_00288950(c, &u, &u);
  FUN_00291910_n32(c, 0.5f);
  const Vector4 d{1.0f, 0.0f, 0.0f, 1.0f};
  const Vector4 plane{0.0f, 1.0f, 0.0f, 0.0f};
  FUN_002919a0(c, &d);
  QT_EXPECT_EQ(c->flags, kConstraintHinge | kConstraintAngleLimit | kConstraintLine);
  FUN_00291a78(c, &plane);
  QT_EXPECT_EQ(c->flags, kConstraintHinge | kConstraintAngleLimit | kConstraintPlane);
  FUN_00291980(c, &d);
  QT_EXPECT_EQ(c->flags, kConstraintHinge | kConstraintAngleLimit | kConstraintPin);
  FUN_00291a38(c, &u);
  QT_EXPECT_EQ(c->flags, kConstraintHinge | kConstraintAngleLimit | kConstraintPlane);
}

QT_TEST(BodyConstraint, HingeAboutItsOwnAxis) {
  RigidBody* body = NewBody();
  const Vector4 u{0.0f, 1.0f, 0.0f, 1.0f};
  FUN_00288950(&body->constraint, &u, &u);
  const BodyConstraint& c = body->constraint;
  QT_EXPECT_EQ(c.hinge_q1.x, 0.0f);
  QT_EXPECT_EQ(c.hinge_q1.y, 0.0f);
  QT_EXPECT_EQ(c.hinge_q1.w, 1.0f);
  QT_EXPECT_EQ(c.hinge_q2.y, -1.0f);
  QT_EXPECT_EQ(c.hinge_q2.w, 0.0f);
  // A turn about x is taken out; angular momentum keeps only its part along the axis.
  body->orientation = AboutX(0.19866933f, 0.98006658f);  // 0.4 radians
  body->angular_momentum = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  Refresh(body);
  QT_EXPECT_NEAR(body->orientation.x, 0.0f, 1e-6f);
  QT_EXPECT_NEAR(
      body->orientation.w * body->orientation.w + body->orientation.y * body->orientation.y, 1.0f,
      1e-5f);
  QT_EXPECT_EQ(body->angular_momentum.x, 0.0f);
  QT_EXPECT_EQ(body->angular_momentum.y, 2.0f);
  QT_EXPECT_EQ(body->angular_momentum.z, 0.0f);
}

// Applied on its own, the constraint reduces the momenta and velocities it holds with their w made 1:
// a line or a plane (as above) the linear ones, a pin zeroes them, a hinge about y keeps the angular
// ones' y. All start with w 0.5: linear (3, 0, 0), angular momentum (1, 2, 3), velocity (4, 5, 6).
QT_TEST(BodyConstraint, ApplyingReducesEachMotion) {
  const struct {
    const char* label;
    Place kind;
    bool hinge;
    Vector4 linear;                 // of (3, 0, 0, 0.5), momentum and velocity alike
    Vector4 spin_momentum, spin_velocity;
  } cases[] = {
      {"on a line", Place::kLine, false, {1.0f / 3, 2.0f / 3, 2.0f / 3, 1}, {1, 2, 3, 0.5f},
       {4, 5, 6, 0.5f}},
      {"in a plane", Place::kPlaneHere, false, {3 - 4.0f / 3, -4.0f / 3, -2.0f / 3, 0.5f},
       {1, 2, 3, 0.5f}, {4, 5, 6, 0.5f}},
      {"pinned", Place::kPinAt, false, {0, 0, 0, 1}, {1, 2, 3, 0.5f}, {4, 5, 6, 0.5f}},
      {"pinned, a hinge about y", Place::kPinAt, true, {0, 0, 0, 1}, {0, 2, 0, 1}, {0, 5, 0, 1}},
  };
  for (const auto& c : cases) {
    RigidBody* body = PlacedBody(c.kind);
    const Vector4 y{0.0f, 1.0f, 0.0f, 1.0f};
    if (c.hinge) FUN_00288950(&body->constraint, &y, &y);
    body->momentum = body->velocity = Vector4{3.0f, 0.0f, 0.0f, 0.5f};
    body->angular_momentum = Vector4{1.0f, 2.0f, 3.0f, 0.5f};
    body->angular_velocity = Vector4{4.0f, 5.0f, 6.0f, 0.5f};
    FUN_002897b0(body);
    if (!Near(body->momentum, c.linear) || !Near(body->velocity, c.linear)) QT_FAIL(c.label);
    if (!Near(body->angular_momentum, c.spin_momentum)) QT_FAIL(c.label);
    if (!Near(body->angular_velocity, c.spin_velocity)) QT_FAIL(c.label);
  }
}

// A hinge from x to y: the half angle 45 degrees about z, so q1 = (0, 0, -h, h) and q2 = q1 (x, 0),
// (-h, -h, 0, 0) once negated, h = sqrt(1/2).
QT_TEST(BodyConstraint, HingeBetweenTwoAxes) {
  RigidBody* body = NewBody();
  const Vector4 u{1.0f, 0.0f, 0.0f, 1.0f};
  const Vector4 a{0.0f, 1.0f, 0.0f, 1.0f};
  FUN_00288950(&body->constraint, &u, &a);
  const BodyConstraint& c = body->constraint;
  const f32 h = 0.70710677f;
  QT_EXPECT_EQ(c.flags, kConstraintHinge);
  QT_EXPECT_TRUE(Near(c.hinge_q1, Vector4{0.0f, 0.0f, -h, h}));
  QT_EXPECT_TRUE(Near(c.hinge_q2, Vector4{-h, -h, 0.0f, 0.0f}));
  QT_EXPECT_TRUE(Near(c.hinge_body_axis, u));
  QT_EXPECT_TRUE(Near(c.hinge_world_axis, a));
}

QT_TEST(BodyConstraint, AngleLimitBringsTurnsBack) {
  struct Case {
    const char* label;
    Vector4 turn;
    f32 kept_x;  // sine of the kept half angle
  };
  const Case cases[] = {
      {"0.7 back to 0.5", {0.34289781f, 0.0f, 0.0f, 0.93937271f}, 0.24740396f},
      {"-0.7 back to -0.5", {-0.34289781f, 0.0f, 0.0f, 0.93937271f}, -0.24740396f},
      {"0.3 kept", {0.14943813f, 0.0f, 0.0f, 0.98877108f}, 0.14943813f},
  };
  for (const Case& c : cases) {
    RigidBody* body = NewBody();
    FUN_00291910_n32(&body->constraint, 0.5f);
    body->orientation = c.turn;
    Refresh(body);
    QT_EXPECT_NEAR(body->orientation.x, c.kept_x, 0.0001f);  // 16-bit angle precision
    QT_EXPECT_NEAR(body->orientation.y, 0.0f, 1e-6f);
    QT_EXPECT_NEAR(body->orientation.z, 0.0f, 1e-6f);
  }
}

QT_TEST(BodyState, FreezeAndWake) {
  qt::InitInstanceFramework();
  InstanceContext* owner = qt::NewBodyOwner();
  RigidBody* body = NewBody();
  body->node.owner = owner;
  body->momentum = Vector4{1.0f, 2.0f, 3.0f, 7.0f};
  body->angular_momentum = Vector4{1.0f, 2.0f, 3.0f, 5.0f};
  body->frame_force = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  body->frame_torque = Vector4{0.0f, 0.0f, 2.0f, 1.0f};
  body->touched = 9;
  // Waking a body that is not frozen changes nothing.
  FUN_00291b60(body);
  QT_EXPECT_EQ(body->frame_force.x, 1.0f);
  FUN_00291ad8(body);
  const Vector4 &p = body->momentum, &l = body->angular_momentum;
  if (p.x != 0.0f || p.y != 0.0f || p.z != 0.0f || l.x != 0.0f || l.y != 0.0f || l.z != 0.0f)
    QT_FAIL("the momenta stopped");
  QT_EXPECT_EQ(body->momentum.w, 7.0f);
  QT_EXPECT_EQ(body->angular_momentum.w, 5.0f);
  QT_EXPECT_EQ(body->touched, 0u);
  QT_EXPECT_EQ(body->flags & kBodyFrozen, kBodyFrozen);
  // An owner taking contact responses asks its object node whether to put its trajectory back.
  owner->flags |= 0x8000;
  qt::Answer("ObjectNodeStuck", 1);
  auto* object_node = reinterpret_cast<InstanceNodeType0*>(owner->nodes.nodes[1]);
  Trajectory* track = ConstructTrajectory(qt::NewRecord<Trajectory>());
  track->pose.node = object_node;
  track->state |= 7u;
  object_node->trajectory = track;
  FUN_00291b60(body);
  QT_EXPECT_EQ(body->flags & kBodyFrozen, 0u);
  QT_EXPECT_EQ(body->frame_force.x, 0.0f);
  QT_EXPECT_EQ(body->frame_torque.z, 0.0f);
  QT_EXPECT_EQ(body->frame_torque.w, 1.0f);
  QT_EXPECT_EQ(qt::Calls("ObjectNodeStuck"), 1u);
  QT_EXPECT_EQ(track->state & kTrajectoryStateCounter, 0u);  // its stuck track put back
}

QT_TEST(BodyState, WakeAsksTheNodeOnlyUnderContactResponses) {
  struct Case {
    const char* label;
    u32 owner_flags;
    u32 asked;
    u32 counter;  // the trajectory's counter bits after the wake
  };
  const Case cases[] = {
      {"contact responses", 0x8000, 1, 0},
      {"no contact responses", 0, 0, 7},
  };
  for (const Case& c : cases) {
    qt::InitInstanceFramework();
    qt::ClearCalls();
    InstanceContext* owner = qt::NewBodyOwner();
    owner->flags = (owner->flags & ~0x8000u) | c.owner_flags;
    qt::Answer("ObjectNodeStuck", 1);
    InstanceNodeType0* object_node = qt::OwnerNode(owner);
    Trajectory* track = ConstructTrajectory(qt::NewRecord<Trajectory>());
    track->pose.node = object_node;
    track->state |= 7u;
    object_node->trajectory = track;
    RigidBody* body = NewBody();
    body->node.owner = owner;
    FUN_00291ad8(body);
    FUN_00291b60(body);
    QT_EXPECT_EQ(qt::Calls("ObjectNodeStuck"), c.asked);
    QT_EXPECT_EQ(track->state & kTrajectoryStateCounter, c.counter);
  }
}

QT_TEST(BodyState, WakeDerivesTheVelocityAtOnce) {
  qt::InitInstanceFramework();
  RigidBody* body = NewBody();
  body->node.owner = qt::NewBodyOwner();
  body->mass = 2.0f;
  body->inverse_mass = 0.5f;
  Refresh(body);
  FUN_00291ad8(body);
  // Momenta given to the frozen body are derived by the wake itself.
  body->momentum = Vector4{3.0f, 0.0f, -1.0f, 1.0f};
  body->flags |= kBodyMomentaNewer;
  FUN_00291b60(body);
  QT_EXPECT_EQ(body->flags & kBodyMomentaNewer, 0u);
  QT_EXPECT_EQ(body->velocity.x, 1.5f);
  QT_EXPECT_EQ(body->velocity.z, -0.5f);
}

QT_TEST(BodyState, VelocityIsSetAboveTheSpeedLimit) {
  RigidBody* body = NewBody();
  body->mass = 2.0f;
  body->inverse_mass = 0.5f;
  body->speed_limit = 0.5f;
  body->momentum.w = 7.0f;
  body->flags |= kBodyMomentaNewer;  // cleared before the refresh: the limit is not applied
  body->flags |= kBodyPlaceChanged;  // and the refresh derives the rest
  const Vector4 v{1.0f, 0.0f, 0.0f, 1.0f};
  SetLinearVelocity(body, &v);
  QT_EXPECT_EQ(body->flags & (kBodyMomentaNewer | kBodyPlaceChanged), 0u);
  QT_EXPECT_EQ(body->momentum.x, 2.0f);
  QT_EXPECT_EQ(body->momentum.w, 1.0f);
  QT_EXPECT_EQ(body->velocity.x, 1.0f);
  // Stopping a spinning body: w and v (0, 0, 0, 1), both momenta none.
  body->angular_momentum = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  body->flags |= kBodyPlaceChanged;
  FUN_00289368(body);
  body->angular_velocity.w = 5.0f;
  body->velocity.w = 5.0f;
  qt::LeaveWordsOnTheStack(0x7FC00000u);  // NaN: L comes from the body's own inertia tensor
  FUN_00291bf0(body);
  const Vector4 &w = body->angular_velocity, &l = body->angular_momentum, &u = body->velocity;
  if (w.x != 0.0f || w.y != 0.0f || w.z != 0.0f || w.w != 1.0f || u.x != 0.0f || u.y != 0.0f ||
      u.z != 0.0f || u.w != 1.0f)
    QT_FAIL("stopped velocities");
  if (l.x != 0.0f || l.y != 0.0f || l.z != 0.0f || body->momentum.x != 0.0f)
    QT_FAIL("stopped momenta");
  // The frame's close: the refresh, then both frame sums (0, 0, 0, 1).
  body->frame_force = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  body->frame_torque = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  body->momentum = Vector4{0.5f, 0.0f, 0.0f, 1.0f};  // mass 2: below the limit of 0.5
  body->flags |= kBodyMomentaNewer;
  FUN_00291c40(body);
  QT_EXPECT_EQ(body->velocity.x, 0.25f);
  QT_EXPECT_EQ(body->frame_force.y, 0.0f);
  QT_EXPECT_EQ(body->frame_torque.z, 0.0f);
}

QT_TEST(BodyState, PlacingByMatrixAndPoint) {
  RigidBody* body = NewBody();
  Matrix4x4 m = TurnedHalfRadianAt456();
  PlaceBodyAtMatrix(body, &m);
  QT_EXPECT_EQ(body->flags & (kBodyMomentaNewer | kBodyPlaceChanged),
               kBodyMomentaNewer | kBodyPlaceChanged);
  FUN_00289368(body);
  for (int k = 0; k < 16; ++k) QT_EXPECT_NEAR(body->body_to_world.m[k], m.m[k], 1e-5f);
  // Rows with every entry of its own: (2, -1, 2) / 3, (2, 2, -1) / 3, (-1, 2, 2) / 3.
  const f32 t = 1.0f / 3.0f;
  const f32 rows[12] = {2 * t, -t, 2 * t, 0.0f, 2 * t, 2 * t, -t, 0.0f, -t, 2 * t, 2 * t, 0.0f};
  Matrix4x4 general = m;
  for (int k = 0; k < 12; ++k) general.m[k] = rows[k];
  RigidBody* turned = NewBody();
  PlaceBodyAtMatrix(turned, &general);
  FUN_00289368(turned);
  for (int k = 0; k < 16; ++k) QT_EXPECT_NEAR(turned->body_to_world.m[k], general.m[k], 1e-5f);
  // A new point takes effect in the world-to-body matrix at once.
  const Vector4 p{-1.0f, 0.0f, 2.0f, 1.0f};
  FUN_00291d08(body, &p);
  Vector4 back;
  MultiplyMatrixByVector(&body->world_to_body, &p, &back);
  QT_EXPECT_NEAR(back.x, 0.0f, 1e-6f);
  QT_EXPECT_NEAR(back.y, 0.0f, 1e-6f);
  QT_EXPECT_NEAR(back.z, 0.0f, 1e-6f);
  QT_EXPECT_EQ(body->flags & kBodyPlaceChanged, 0u);
}

QT_TEST(BodyState, TurningToAMatrixKeepsThePosition) {
  RigidBody* body = NewBody();
  const Vector4 here{1.0f, 2.0f, 3.0f, 1.0f};
  FUN_00291d08(body, &here);
  Refresh(body);
  Matrix4x4 m = TurnedHalfRadianAt456();  // its position the turn does not take
  FUN_00291de0(body, &m);
  QT_EXPECT_EQ(body->flags & (kBodyMomentaNewer | kBodyPlaceChanged),
               kBodyMomentaNewer | kBodyPlaceChanged);
  QT_EXPECT_NEAR(body->orientation.x, 0.24740396f, 1e-6f);
  QT_EXPECT_NEAR(body->orientation.w, 0.96891242f, 1e-6f);
  FUN_00289368(body);
  for (int k = 0; k < 12; ++k) QT_EXPECT_NEAR(body->body_to_world.m[k], m.m[k], 1e-5f);
  QT_EXPECT_EQ(RigidBodyPosition(body)->x, 1.0f);
  QT_EXPECT_EQ(RigidBodyPosition(body)->y, 2.0f);
  QT_EXPECT_EQ(RigidBodyPosition(body)->z, 3.0f);
}

QT_TEST(BodyState, MovedRestingBodyDoesNotTurn) {
  RigidBody* body = NewBody();
  Refresh(body);  // at rest, nothing left to derive: the integration derives nothing again
  const Vector4 p{-1.0f, 0.0f, 2.0f, 1.0f};
  FUN_00291d08(body, &p);
  QT_EXPECT_EQ(body->orientation_rate.x, 0.0f);
  FUN_0028a160_n32(body, 1.0f / 60.0f);
  const Vector4& q = body->orientation;
  if (q.x != 0.0f || q.y != 0.0f || q.z != 0.0f || q.w != 1.0f) QT_FAIL("the resting body turned");
  QT_EXPECT_EQ(RigidBodyPosition(body)->x, -1.0f);
  QT_EXPECT_EQ(RigidBodyPosition(body)->z, 2.0f);
}

// The limit is taken around the orientation the body had when it was set: 0.2 radians about x, a
// limit of 0.5, so turns are kept between -0.3 and 0.7.
QT_TEST(BodyConstraint, AngleLimitAroundItsReference) {
  struct Case {
    const char* label;
    Vector4 turn;
    f32 kept_x;  // sine of the kept half angle
  };
  const Case cases[] = {
      {"0.9 back to 0.7", AboutX(0.43496553f, 0.90044710f), 0.34289781f},
      {"-0.5 back to -0.3", AboutX(-0.24740396f, 0.96891242f), -0.14943813f},
      {"0.5 kept", AboutX(0.24740396f, 0.96891242f), 0.24740396f},
  };
  for (const Case& c : cases) {
    RigidBody* body = NewBody();
    body->orientation = AboutX(0.09983342f, 0.99500417f);
    FUN_00291910_n32(&body->constraint, 0.5f);
    body->orientation = c.turn;
    Refresh(body);
    if (gm::Abs(body->orientation.x - c.kept_x) > 0.0001f) QT_FAIL(c.label);  // 16-bit angles
    if (gm::Abs(body->orientation.y) > 1e-6f || gm::Abs(body->orientation.z) > 1e-6f)
      QT_FAIL(c.label);
  }
}

// A hinge about an axis e keeps of an orientation its parts in the plane of q1 = (0, 0, 0, 1) and
// q2 = (-e, 0), scaled to unit length: (0.5, 0.5, 0.5, 0.5) becomes h e with w h.
QT_TEST(BodyConstraint, HingeProjectsTheOrientation) {
  const f32 h = 0.70710677f;
  const struct {
    const char* label;
    Vector4 axis, kept;
  } cases[] = {
      {"about x", {1, 0, 0, 1}, {h, 0, 0, h}},
      {"about y", {0, 1, 0, 1}, {0, h, 0, h}},
      {"about z", {0, 0, 1, 1}, {0, 0, h, h}},
  };
  for (const auto& c : cases) {
    RigidBody* body = NewBody();
    FUN_00288950(&body->constraint, &c.axis, &c.axis);
    Vector4 q{0.5f, 0.5f, 0.5f, 0.5f};
    FUN_00288f50(&body->constraint, &q);
    if (!Near(q, c.kept)) QT_FAIL(c.label);
  }
}

// A hinge about a body axis as it points now: the body turned a right angle about z (the game's
// orientation (0, 0, -h, h)) carries its x onto the world's y, the hinge's world axis.
QT_TEST(BodyConstraint, HingeAboutABodyAxisAsItPointsNow) {
  RigidBody* body = NewBody();
  const f32 h = 0.70710677f;
  body->orientation = Vector4{0.0f, 0.0f, -h, h};
  Refresh(body);
  const Vector4 x{1.0f, 0.0f, 0.0f, 1.0f};
  FUN_002918c0(&body->constraint, &x);
  const BodyConstraint& c = body->constraint;
  QT_EXPECT_EQ(c.flags, kConstraintHinge);
  QT_EXPECT_TRUE(Near(c.hinge_body_axis, x));
  QT_EXPECT_NEAR(c.hinge_world_axis.x, 0.0f, 1e-6f);
  QT_EXPECT_NEAR(c.hinge_world_axis.y, 1.0f, 1e-6f);
  QT_EXPECT_NEAR(c.hinge_world_axis.z, 0.0f, 1e-6f);
  // From x to y: the quaternions of the hinge between two axes.
  QT_EXPECT_TRUE(Near(c.hinge_q1, Vector4{0.0f, 0.0f, -h, h}));
}
