// An object node's movement step: the countdown, the collider motion of kinematic objects (gravity,
// the least move, motion kinds, a stale position, the impact slow-down) and of body-driven ones,
// and the end of the frame's contact bits; the rest release.
#include "game/agents/object_movement.h"
#include "game/core/clock.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/physics/object_rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"

namespace {

constexpr u32 kGravity = 0x20000, kSlowsOnImpact = 0x4000, kFullVelocity = 0x1000000;

struct Moving {
  InstanceNodeType0* n;
  ObjectRigidBody* r;
  TimeClock clock;
};

// A kinematic object at (0, 5, 0) last updated at time 10, its clock at 20 (0.5 s a tick here).
Moving NewMoving(u32 flags, Vector4 velocity) {
  qt::InitInstanceFramework();
  qr::guest::TimeToTicks() = 0.05f;
  InstanceContext* c = qt::NewBodyOwner();
  Moving m;
  m.n = qt::OwnerNode(c);
  m.n->radius = 2.0f;
  m.n->mover = qt::NewRecord<Mover>();
  m.n->mover->velocity = velocity;
  m.r = qt::NewRecord<ObjectRigidBody>();
  InitObjectRigidBody(m.r, m.n);
  m.n->rigid_body = m.r;
  m.r->flags_f = (m.r->flags_f & ~0xFFFFu) | flags;
  m.r->tuning[3] = 1.0f;  // gravity scale
  m.n->prototype.base.stamp = 10;
  const Vector4 at{0, 5, 0, 1};
  c->place->MoveTo(&at);
  m.clock = TimeClock{kClockRunning, 20, 10};
  qt::ClearCalls();
  return m;
}

Vector4 Position(const Moving& m) { return m.n->prototype.base.owner->place->position; }

}  // namespace

QT_TEST(ObjectMovement, Countdown) {
  const struct {
    u32 countdown, node_flags, after;
  } cases[] = {{3, 0, 2}, {0, 0, 0}, {3, 0x800000, 3}};
  for (const auto& c : cases) {
    Moving m = NewMoving(0, Vector4{0, 0, 0, 1});
    m.n->rigid_body = nullptr;  // without a record only the countdown changes
    m.n->sense_word = 0x100 | c.countdown;
    m.n->prototype.flags |= c.node_flags;
    FUN_00230e58(m.n, &m.clock);
    QT_EXPECT_EQ(m.n->sense_word, 0x100 | c.after);
  }
}

QT_TEST(ObjectMovement, KinematicMotion) {
  const struct {
    const char* label;
    u32 flags;
    Vector4 velocity;
    Vector4 after;  // position
  } cases[] = {
      {"gravity scale 0: nothing moves", kFullVelocity, {1, 0, 0, 1}, {0, 5, 0, 1}},
      {"full velocity and gravity over 0.5 s", kFullVelocity | kGravity, {1, 0, 0, 1}, {0.5f, 4.75f, 0, 1}},
      {"motion kind 1: only the fall", 0x100 | kGravity, {1, 0, 0, 1}, {0, 4.75f, 0, 1}},
      {"motion kind 3: only the fall", 0x300 | kGravity, {1, 0.5f, 0, 1}, {0, 5, 0, 1}},
      {"the least move: within 5e-5", kFullVelocity | kGravity, {0.0000f, 0.50008f, 0, 1}, {0, 5, 0, 1}},
  };
  for (const auto& c : cases) {
    Moving m = NewMoving(c.flags, c.velocity);
    FUN_00230e58(m.n, &m.clock);
    const Vector4 p = Position(m);
    if (gm::Abs(p.x - c.after.x) > 1e-5f || gm::Abs(p.y - c.after.y) > 1e-5f) QT_FAIL(c.label);
    if ((m.n->prototype.flags & 0x10) == 0) QT_FAIL(c.label);  // collider motion ran
  }
  // The previous velocity is refreshed even when gravity is off.
  Moving m = NewMoving(kFullVelocity, Vector4{1, 2, 3, 1});
  FUN_00230e58(m.n, &m.clock);
  QT_EXPECT_EQ(m.n->mover->previous_velocity.y, 2.0f);
}

QT_TEST(ObjectMovement, StalePositionAndSlowDown) {
  Moving m = NewMoving(kFullVelocity | kGravity, Vector4{0, 0, 0, 1});
  ObjectPlace* place = m.n->prototype.base.owner->place;
  RotateAndTranslate(place);
  place->matrix.m[12] = 7.0f;              // the matrix moved on; the position is stale
  place->flags |= kPlaceTranslationNewer;
  FUN_00230e58(m.n, &m.clock);
  QT_EXPECT_NEAR(place->position.x, 7.0f, 1e-6f);
  QT_EXPECT_NEAR(place->position.y, 4.75f, 1e-5f);
  QT_EXPECT_EQ(place->flags & kPlaceTranslationNewer, 0u);
  // Slow-down 2.5 in contact: clamped to 1, the velocity stops, the amount reads 0 after.
  Moving s = NewMoving(kFullVelocity | kGravity | kSlowsOnImpact | 0x80000, Vector4{3, 0, 0, 1});
  s.r->tuning[12] = 2.5f;
  FUN_00230e58(s.n, &s.clock);
  QT_EXPECT_EQ(s.n->mover->velocity.x, 0.0f);
  QT_EXPECT_EQ(s.n->mover->velocity.y, 0.0f);
  QT_EXPECT_EQ(s.r->tuning[12], 0.0f);
  // The frame's contact bits end; the record remembers the contact for one more frame.
  QT_EXPECT_EQ(s.r->flags_f & 0x380000u, 0u);
  QT_EXPECT_EQ(s.r->flags_g & 0x1000000u, 0x1000000u);
}

QT_TEST(ObjectMovement, RestRelease) {
  constexpr u32 kReleaseAtRest = 0x400000, kWorldContact = 0x100000;
  // The step clears the contact bit before it asks: the record stays.
  Moving m = NewMoving(kReleaseAtRest | kWorldContact, Vector4{0, 0, 0, 1});
  FUN_00230e58(m.n, &m.clock);
  QT_EXPECT_EQ(m.n->rigid_body, m.r);
  // Asked directly: a world contact and a nearly still mover free the collision set-up; a moving
  // one keeps it.
  const struct {
    const char* label;
    f32 speed;
    bool freed;
  } cases[] = {{"nearly still", 0.0009f, true}, {"moving", 0.5f, false}};
  for (const auto& c : cases) {
    Moving r = NewMoving(kWorldContact, Vector4{c.speed, 0, 0, 1});
    FUN_0023df20(r.n);
    if ((r.n->rigid_body == nullptr) != c.freed) QT_FAIL(c.label);
  }
}
