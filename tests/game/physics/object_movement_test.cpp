// An object node's movement step: the countdown, the collider motion of kinematic objects (gravity,
// the least move, motion kinds, damping, the radius limit, a stale position, the impact slow-down,
// stopping when still) and of body-driven ones (the force volumes a queued record asks for), the
// node's centre and the end of the frame's contact bits; the rest release.
#include "game/agents/motion_block.h"
#include "game/agents/object_movement.h"
#include "game/core/clock.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/world/collision_information.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/testkit/qtest.h"

namespace {

constexpr u32 kGravity = 0x20000, kDamped = 0x2000, kSlowsOnImpact = 0x4000, kFullVelocity = 0x1000000;
constexpr u32 kStopWhenStill = 0x2000000, kMode1 = 0x10;
// Velocities whose squared speed is the still bound 0.001 to the bit, and the float below it.
constexpr f32 kStillToTheBit = __builtin_bit_cast(f32, 0x3D0186E3u);
constexpr f32 kStillBitBelowX = __builtin_bit_cast(f32, 0x3D0186E2u);
constexpr f32 kStillBitBelowY = __builtin_bit_cast(f32, 0x373504F4u);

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
  m.r->tuning[3] = 1.0f;   // gravity scale
  m.r->tuning[2] = 0.25f;  // the word before it, apart
  m.n->prototype.base.stamp = 10;
  const Vector4 at{0, 5, 0, 1};
  c->place->MoveTo(&at);
  c->flags &= ~kContextOnMovedList;
  m.clock = TimeClock{kClockRunning, 20, 10};
  qt::ClearCalls();
  return m;
}

Vector4 Position(const Moving& m) { return m.n->prototype.base.owner->place->position; }

}  // namespace

QT_TEST(ObjectMovement, Countdown) {
  const struct {
    u32 countdown, node_flags, after;
  } cases[] = {{3, 0, 2}, {1, 0, 0}, {0, 0, 0}, {3, 0x800000, 3}};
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
  // Gravity scale 1 over 0.5 s: the velocity's y falls by 0.5 before the move. A motion mode (bits
  // 4-7) holds the move to the collision radius, 2: (3, -0.25, 4) becomes 2 / 5.00625 of it.
  const struct {
    const char* label;
    u32 flags;
    Vector4 velocity;
    Vector4 after;  // position
    f32 damping = 0.0f;
    u32 stamp = 10;  // the node's last update, 0: never
    f32 gravity = 1.0f;  // the gravity scale
  } cases[] = {
      {"gravity scale 0: nothing moves", kFullVelocity, {1, 0, 0, 1}, {0, 5, 0, 1}},
      {"full velocity and gravity over 0.5 s", kFullVelocity | kGravity, {1, 0, 0, 1}, {0.5f, 4.75f, 0, 1}},
      {"motion kind 1: only the fall", 0x100 | kGravity, {1, 0, 0, 1}, {0, 4.75f, 0, 1}},
      {"motion kind 2: the full velocity", 0x200 | kGravity, {1, 0, 0, 1}, {0.5f, 4.75f, 0, 1}},
      {"motion kind 3: only the fall", 0x300 | kGravity, {1, 0.5f, 0, 1}, {0, 5, 0, 1}},
      {"the least move: within 5e-5", kFullVelocity | kGravity, {0.0000f, 0.50008f, 0, 1}, {0, 5, 0, 1}},
      {"damped by a half after the fall", kFullVelocity | kGravity | kDamped, {1, 0, 0, 1}, {0.25f, 4.875f, 0, 1},
       0.5f},
      {"no motion mode: no limit", kFullVelocity | kGravity, {6, 0, 8, 1}, {3, 4.75f, 4, 1}},
      {"a motion mode: the radius at most", kFullVelocity | kGravity | kMode1, {6, 0, 8, 1},
       {1.1985028f, 4.9001248f, 1.5980037f, 1}},
      {"a motion mode on the fall alone", 0x100 | kGravity | kMode1, {0, -10, 0, 1}, {0, 3, 0, 1}},
      {"a node never updated: no time", kFullVelocity | kGravity, {1, 0, 0, 1}, {0, 5, 0, 1}, 0.0f, 0},
      {"a node last updated at time 1: 0.95 s", kFullVelocity | kGravity, {1, 0, 0, 1}, {0.95f, 4.0975f, 0, 1},
       0.0f, 1},
      // Without gravity's pull (scale 0), 1e-4 over 0.5 s: a move of 5e-5 to the bit on one axis.
      {"5e-5 to the bit along x: none", kFullVelocity | kGravity, {1e-4f, 0, 0, 1}, {0, 5, 0, 1}, 0.0f, 10, 0.0f},
      {"5e-5 to the bit along y: none", kFullVelocity | kGravity, {0, 1e-4f, 0, 1}, {0, 5, 0, 1}, 0.0f, 10, 0.0f},
      {"5e-5 to the bit along z: none", kFullVelocity | kGravity, {0, 0, 1e-4f, 1}, {0, 5, 0, 1}, 0.0f, 10, 0.0f},
      {"a bit above 5e-5 along x: moves", kFullVelocity | kGravity, {__builtin_bit_cast(f32, 0x38D1B718u), 0, 0, 1},
       {5e-5f, 5, 0, 1}, 0.0f, 10, 0.0f},
  };
  for (const auto& c : cases) {
    Moving m = NewMoving(c.flags, c.velocity);
    m.r->tuning[4] = c.damping;
    m.r->tuning[3] = c.gravity;
    m.n->prototype.base.stamp = c.stamp;
    FUN_00230e58(m.n, &m.clock);
    const Vector4 p = Position(m);
    if (gm::Abs(p.x - c.after.x) > 1e-5f || gm::Abs(p.y - c.after.y) > 1e-5f || gm::Abs(p.z - c.after.z) > 1e-5f)
      QT_FAIL(c.label);
    if ((m.n->prototype.flags & 0x10) == 0) QT_FAIL(c.label);  // collider motion ran
    const bool moved = p.x != 0.0f || p.y != 5.0f || p.z != 0.0f;
    if (((m.n->prototype.base.owner->flags & kContextOnMovedList) != 0) != moved) QT_FAIL(c.label);
  }
  // The previous velocity is refreshed even when gravity is off.
  Moving m = NewMoving(kFullVelocity, Vector4{1, 2, 3, 1});
  FUN_00230e58(m.n, &m.clock);
  QT_EXPECT_EQ(m.n->mover->previous_velocity.y, 2.0f);
}

QT_TEST(ObjectMovement, StoppingWhenStill) {
  // Asked directly with an out vector (9s before). The count of frames since the last push (bits
  // 11-14 of the control word) rises by one up to 15; at 15, a contact or a speed² below 0.001
  // stops the object: the origin out, bits 24 and 25 cleared, nothing moved. A move hands out the
  // displacement with the velocity's w (3): (1, -0.5, 0) x 0.5 s. Squares and sums rounded toward
  // zero: x 0x3D0186E3 alone gives 0.001 to the bit (0x3A83126F), x 0x3D0186E2 with y 0x373504F4
  // the float below it.
  const struct {
    const char* label;
    u32 pushed, contact;
    f32 speed;
    bool stops;
    u32 pushed_after;
    f32 vy = 0.0f;
  } cases[] = {
      {"the 15th frame, a contact", 14, 0x80000, 1.0f, true, 15},
      {"the 14th frame, a contact: moves", 13, 0x80000, 1.0f, false, 14},
      {"15 frames, a world contact", 15, 0x100000, 1.0f, true, 15},
      {"15 frames, speed² 0.0009", 15, 0, 0.03f, true, 15},
      {"15 frames, speed² 0.0016: moves", 15, 0, 0.04f, false, 15},
      {"15 frames, speed² 0.001 to the bit: moves", 15, 0, kStillToTheBit, false, 15},
      {"15 frames, speed² a bit below 0.001", 15, 0, kStillBitBelowX, true, 15, kStillBitBelowY},
  };
  for (const auto& c : cases) {
    Moving m = NewMoving(kFullVelocity | kGravity | kStopWhenStill | c.contact, Vector4{c.speed, c.vy, 0, 3});
    m.r->flags_g = (m.r->flags_g & ~0x7800u) | c.pushed << 11;
    Vector4 out{9, 9, 9, 9};
    FUN_0024bca0(m.r, &m.clock, &out);
    if (((m.r->flags_g >> 11) & 0xFu) != c.pushed_after) QT_FAIL(c.label);
    const Vector4 p = Position(m);
    if (c.stops) {
      if (out.x != 0.0f || out.y != 0.0f || out.z != 0.0f || out.w != 1.0f || p.y != 5.0f) QT_FAIL(c.label);
      if ((m.r->flags_f & (kFullVelocity | kStopWhenStill)) != 0) QT_FAIL(c.label);
    } else {
      const f32 x = 0.5f * c.speed;
      if (gm::Abs(out.x - x) > 1e-6f || gm::Abs(out.y + 0.25f) > 1e-6f || out.z != 0.0f || out.w != 3.0f) QT_FAIL(c.label);
      if (gm::Abs(p.x - x) > 1e-6f || gm::Abs(p.y - 4.75f) > 1e-6f) QT_FAIL(c.label);
      if ((m.r->flags_f & (kFullVelocity | kStopWhenStill)) != (kFullVelocity | kStopWhenStill)) QT_FAIL(c.label);
    }
  }
}

QT_TEST(ObjectMovement, TheFrameEnds) {
  // The node's centre from the world box (0, 0, 0)-(2, 4, 6) with the maximum's w 7; the frame's
  // contact bits of word +140 end, bits 1 and 5 of +144 too, and +144 bit 24 tells whether the frame
  // had a contact (bit 19 or 20). Collider motion runs for bit 13, 17 or 24 of an unattached
  // instance only.
  const struct {
    const char* label;
    u32 flags;
    bool attached;
    bool ran;
    bool had_contact;
  } cases[] = {
      {"a contact with the objects", kFullVelocity | 0x80000, false, true, true},
      {"a contact with the world", kFullVelocity | 0x100000, false, true, true},
      {"bit 21 alone is no contact", kFullVelocity | 0x200000, false, true, false},
      {"damping alone runs the motion", kDamped, false, true, false},
      {"gravity alone runs the motion", kGravity, false, true, false},
      {"motion kind 1 alone does not", 0x100, false, false, false},
      {"an attached instance does not", kFullVelocity | kGravity, true, false, false},
  };
  for (const auto& c : cases) {
    Moving m = NewMoving(c.flags, Vector4{1, 0, 0, 1});
    InstanceContext* context = m.n->prototype.base.owner;
    if (c.attached) context->flags |= 0x40;
    BoundingBox* box = WorldBox(&context->collision);
    box->min = Vector4{0, 0, 0, 1};
    box->max = Vector4{2, 4, 6, 7};
    m.r->flags_g |= 0x2 | 0x20 | 0x1000000;
    FUN_00230e58(m.n, &m.clock);
    const Vector4& centre = m.n->prototype.box_centre;
    if (centre.x != 1.0f || centre.y != 2.0f || centre.z != 3.0f || centre.w != 7.0f) QT_FAIL(c.label);
    if ((m.r->flags_f & 0x380000u) != 0 || (m.r->flags_g & 0x22u) != 0) QT_FAIL(c.label);
    if (((m.r->flags_g & 0x1000000u) != 0) != c.had_contact) QT_FAIL(c.label);
    if (((m.n->prototype.flags & 0x10) != 0) != c.ran) QT_FAIL(c.label);
    if (Position(m).y != 5.0f) QT_FAIL(c.label);  // gravity without a kinematic bit moves nothing
  }
}

QT_TEST(ObjectMovement, BodyDrivenObjects) {
  // A physics-world body of mass 2 under gravity scale 1 takes -2 in its frame force's y (from 1);
  // the node's place is the world's to move. A frozen body is moved as a kinematic object. A queued
  // motion record whose byte +93 has bit 6 lets the force volumes around the instance act: in
  // contact mode 1 one volume of force (2, 0, 0) adds 2 x 0.5 s to the mover's velocity.
  const struct {
    const char* label;
    u32 flags;
    bool running, frozen;
    f32 force_y;
    f32 y;  // the node's height afterwards
    s32 queued = -1;   // the queued record's byte +93 (-1: no record), beside a force volume
    f32 pushed = 0.0f;  // the mover's velocity x after
  } cases[] = {
      {"gravity", kFullVelocity | kGravity, true, false, -1.0f, 5.0f},
      {"no gravity", kFullVelocity, true, false, 1.0f, 5.0f},
      {"the clock stopped", kFullVelocity | kGravity, false, false, 1.0f, 5.0f},
      {"frozen: kinematic", kFullVelocity | kGravity, true, true, 1.0f, 4.75f},
      {"a queued record asking for the volumes", kFullVelocity | 1, true, false, 1.0f, 5.0f, 0x40, 1.0f},
      {"a queued record with every other bit", kFullVelocity | 1, true, false, 1.0f, 5.0f, 0xBF},
      {"a volume and no queued record", kFullVelocity | 1, true, false, 1.0f, 5.0f, -1},
  };
  for (const auto& c : cases) {
    Moving m = NewMoving(c.flags, Vector4{0, 0, 0, 1});
    if ((c.flags & 1) != 0) {  // contact mode 1: in a chunk, beside a force volume
      InstanceContext* owner = m.n->prototype.base.owner;
      ChunkData* chunk = qt::NewRecord<ChunkData>();
      const Vector4 lo{-0.5f, -0.5f, -0.5f, 1.0f}, hi{0.5f, 0.5f, 0.5f, 1.0f};
      SetCollisionBox(&owner->collision, &lo, &hi, 0, 1);
      RotateAndTranslate(owner->place);
      GetInstanceHullBounds(&owner->collision, &owner->place->matrix, WorldBox(&owner->collision));
      qt::SortIntoChunk(chunk, owner);
      qt::NewForceVolume(chunk, Vector4{0, 5, 0, 1}, Vector4{2, 2, 2, 1}, Vector4{2, 0, 0, 1}, 1);
      GetContextClock(owner)->time = 20;
      if (c.queued >= 0) {
        auto* queued = qt::NewRecord<MotionBlock>();
        qt::FieldAt<u8>(queued, 93) = static_cast<u8>(c.queued);
        m.n->queued_motion = GuestAddress(queued);
      }
    }
    auto* body = qt::NewRecord<DynamicBody>();
    body->rigid.mass = 2.0f;
    body->rigid.frame_force = Vector4{0, 1, 0, 1};
    if (c.frozen) body->rigid.flags |= kBodyFrozen;
    m.r->dynamic_body = GuestAddress(body);
    if (!c.running) m.clock.flags &= ~kClockRunning;
    FUN_0024bca0(m.r, &m.clock, nullptr);
    if (body->rigid.frame_force.y != c.force_y || body->rigid.frame_force.x != 0.0f) QT_FAIL(c.label);
    if (gm::Abs(m.n->mover->velocity.x - c.pushed) > 1e-6f) QT_FAIL(c.label);
    if (gm::Abs(Position(m).y - c.y) > 1e-6f) QT_FAIL(c.label);
    if ((m.n->prototype.flags & 0x10) == 0) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectMovement, StalePositionAndSlowDown) {
  Moving m = NewMoving(kFullVelocity | kGravity, Vector4{0, 0, 0, 1});
  ObjectPlace* place = m.n->prototype.base.owner->place;
  RotateAndTranslate(place);
  place->matrix.m[12] = 7.0f;              // the matrix moved on; the position is stale
  place->matrix.m[14] = -3.0f;
  place->matrix.m[15] = 2.0f;
  place->flags |= kPlaceTranslationNewer;
  FUN_00230e58(m.n, &m.clock);
  QT_EXPECT_NEAR(place->position.x, 7.0f, 1e-6f);
  QT_EXPECT_NEAR(place->position.y, 4.75f, 1e-5f);
  QT_EXPECT_NEAR(place->position.z, -3.0f, 1e-6f);
  QT_EXPECT_EQ(place->position.w, 2.0f);
  QT_EXPECT_EQ(place->flags & kPlaceTranslationNewer, 0u);
  // The impact slow-down s of a velocity (3, 0, 0) after the fall's -0.5: by (1 - s) in contact with
  // the slow-down bit and s above 0, s at most 1; the amount reads 0 after in every case.
  const struct {
    const char* label;
    u32 flags;
    f32 amount;
    f32 x, y;  // the velocity afterwards
  } cases[] = {
      {"2.5 in contact: clamped to 1, stops", kSlowsOnImpact | 0x80000, 2.5f, 0.0f, 0.0f},
      {"1.5 in contact: clamped to 1, stops", kSlowsOnImpact | 0x80000, 1.5f, 0.0f, 0.0f},
      {"0.5 in contact: halved", kSlowsOnImpact | 0x100000, 0.5f, 1.5f, -0.25f},
      {"0.5 without contact: kept", kSlowsOnImpact, 0.5f, 3.0f, -0.5f},
      {"0.5 without the slow-down bit: kept", 0x80000, 0.5f, 3.0f, -0.5f},
      {"-0.5 in contact: kept", kSlowsOnImpact | 0x80000, -0.5f, 3.0f, -0.5f},
  };
  for (const auto& c : cases) {
    Moving s = NewMoving(kFullVelocity | kGravity | c.flags, Vector4{3, 0, 0, 1});
    s.r->tuning[12] = c.amount;
    FUN_00230e58(s.n, &s.clock);
    const Vector4& v = s.n->mover->velocity;
    if (gm::Abs(v.x - c.x) > 1e-6f || gm::Abs(v.y - c.y) > 1e-6f || s.r->tuning[12] != 0.0f) QT_FAIL(c.label);
    // The frame's contact bits end; the record remembers a contact for one more frame.
    if ((s.r->flags_f & 0x380000u) != 0) QT_FAIL(c.label);
    if (((s.r->flags_g & 0x1000000u) != 0) != ((c.flags & 0x180000u) != 0)) QT_FAIL(c.label);
  }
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
    f32 vy = 0.0f;
  } cases[] = {
      {"nearly still", 0.0009f, true},
      {"moving", 0.5f, false},
      {"speed² 0.001 to the bit", kStillToTheBit, false},
      {"speed² a bit below 0.001", kStillBitBelowX, true, kStillBitBelowY},
  };
  for (const auto& c : cases) {
    Moving r = NewMoving(kWorldContact, Vector4{c.speed, c.vy, 0, 1});
    FUN_0023df20(r.n);
    if ((r.n->rigid_body == nullptr) != c.freed) QT_FAIL(c.label);
  }
}
