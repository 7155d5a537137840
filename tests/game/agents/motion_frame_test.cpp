// The behaviour motion frame on the kit's packet scene: kind 0 and a node without a Mover, the
// preset move-done bit, a cutscene skip completing a move, the catch-up of skipped frames, facing
// the velocity; and the move step by motion kind: the spring's limit and settling, the launch's
// landing, the steering's smallest step, surface walking toward a goal below and the flight of a
// dynamic body toward a goal straight above.
#include "game/agents/interpolation.h"
#include "game/agents/motion_frame.h"
#include "game/agents/motion_kinds.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"
#include "game/testkit/animation/cutscene_skip_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/packet_kit.h"

namespace {

constexpr u8 kPlacesItself = 255;
constexpr u32 kDone = kMoverMoveDone | kMoverTurnDone;
constexpr u32 Kind(u32 k) { return k << kPacketMotionKindShift; }

// The node stands at the origin, its goal at (10, 0, 0); the frame is one second (4 clock units
// of a quarter second since the node's last frame); the packet places the node itself.
struct Motion {
  qt::PacketScene s;
  PacketFlightRecord* physics;
  explicit Motion(u32 mode) {
    qr::guest::TimeToTicks() = 0.25f;
    qt::NoSkip();
    qt::SetPlacePosition(s.context, 0.0f, 0.0f, 0.0f);
    auto* move = qt::NewRecord<PacketMoveRecord>();
    move->target = Vector4{10.0f, 0.0f, 0.0f, 1.0f};
    s.agent->move_record = move;
    auto* turn = qt::NewRecord<PacketTurnRecord>();
    turn->target = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    s.agent->turn_record = turn;
    physics = InitPacketFlightRecord(qt::NewRecord<PacketFlightRecord>());
    physics->mover = s.agent->mover;
    s.agent->flight_record = physics;
    s.r->packet = qt::KitPacket(mode).Build();
    s.r->pose = kPlacesItself;
    s.r->packet_start = s.clock->time - 4;
    s.agent->prototype.base.stamp = static_cast<u32>(s.clock->time - 4);
    s.context->flags &= ~kContextOnMovedList;
  }
  Vector4 Here() const { return s.context->place->position; }
  TrajectoryPose* Pose() const { return reinterpret_cast<TrajectoryPose*>(s.agent->trajectory); }
  bool Moved() const { return (s.context->flags & kContextOnMovedList) != 0; }
  ObjectRigidBody* Body() {
    s.agent->rigid_body = qt::NewRecord<ObjectRigidBody>();
    s.agent->rigid_body->up = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
    return s.agent->rigid_body;
  }
};

bool Near(f32 a, f32 b) { return a - b < 1e-4f && b - a < 1e-4f; }

}  // namespace

QT_TEST(MotionFrame, NoKindOrNoMoverAnswersFalseAfterTheGoalApplication) {
  struct Case {
    const char* label;
    u32 mode;
    bool mover;
  } cases[] = {{"motion kind 0", kPacketTranslates, true}, {"no Mover", Kind(3) | kPacketTranslates, false}};
  for (const Case& c : cases) {
    Motion m(c.mode);
    if (!c.mover) m.s.agent->mover = nullptr;
    else m.s.agent->mover->flags = kDone;
    TrajectoryMotion* record = qt::NewRecord<TrajectoryMotion>();
    record->pose_owner = 255;
    m.Pose()->active_motion = record;
    m.Pose()->position = Vector4{5.0f, 6.0f, 7.0f, 1.0f};
    if (MotionFrame(m.s.r, m.s.clock) != 0) QT_FAIL(c.label);
    if (m.Here().x != 5.0f || m.Here().z != 7.0f) QT_FAIL(c.label);  // the goal went into the place
  }
}

QT_TEST(MotionFrame, ATurnOnlyPacketEndsByThePresetMoveDoneBit) {
  struct Case {
    const char* label;
    u32 preset;
    s32 result;
  } cases[] = {{"move preset done", kMoverMoveDone, 1}, {"move not done", 0, 0}};
  for (const Case& c : cases) {
    Motion m(Kind(3) | kPacketRotates);
    m.s.agent->mover->rate = 1.0f;  // the one-second turn is over
    m.s.agent->mover->flags = c.preset;
    GetContextClock(m.s.context)->time = m.s.r->packet_start + 4;
    if (MotionFrame(m.s.r, m.s.clock) != c.result) QT_FAIL(c.label);
    if ((m.s.agent->mover->flags & kMoverTurnDone) == 0) QT_FAIL(c.label);
  }
}

QT_TEST(MotionFrame, ACutsceneSkipEndsAMoveAtTheGoalLessTheArrivalRadius) {
  struct Case {
    const char* label;
    f32 start_x;
    f32 arrival;  // squared
    u8 placement;
    f32 goal_x;   // where the move ends
    f32 stands_x;
  } cases[] = {
      {"pulled back by 2", 0.0f, 4.0f, kPlacesItself, 8.0f, 8.0f},
      {"already inside: stays", 9.0f, 4.0f, kPlacesItself, 9.0f, 9.0f},
      {"no arrival radius: at the goal", 0.0f, 0.0f, kPlacesItself, 10.0f, 10.0f},
      {"placement mode 3: only the trajectory's goal", 0.0f, 4.0f, 3, 8.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Motion m(Kind(9) | kPacketTranslates | kPacketRotates);
    m.Body();
    qt::SetPlacePosition(m.s.context, c.start_x, 0.0f, 0.0f);
    m.s.r->arrival_distance = c.arrival;
    m.s.r->pose = c.placement;
    qt::SkipDrives(&m.s.agent->prototype.base);
    if (MotionFrame(m.s.r, m.s.clock) != 1) QT_FAIL(c.label);
    if ((m.s.agent->mover->flags & kDone) != kDone) QT_FAIL(c.label);
    if (!Near(m.Pose()->position.x, c.goal_x)) QT_FAIL(c.label);
    if (!Near(m.Here().x, c.stands_x)) QT_FAIL(c.label);
    if (c.placement == kPlacesItself && !Near(m.s.agent->position_copy.x, c.stands_x)) QT_FAIL(c.label);
  }
  qt::NoSkip();
}

QT_TEST(MotionFrame, TheCatchUpReplaysTheFramesInBetween) {
  // An undamped spring without stiffness at 4 a second: one unit a replayed frame of one clock unit.
  Motion m(Kind(3) | kPacketTranslates);
  m.s.agent->mover->flags = kMoverTurnDone;
  m.s.agent->mover->velocity = Vector4{4.0f, 0.0f, 0.0f, 1.0f};
  m.s.agent->move_record->target = Vector4{100.0f, 0.0f, 0.0f, 1.0f};
  m.s.clock->delta = 1;
  TimeClock* own = GetContextClock(m.s.context);
  own->time = 55;
  // The packet began 4 frames ago without a skip: the first catch-up replays nothing.
  m.s.r->catch_up = 0;
  QT_EXPECT_EQ(CatchUpSkippedMove(m.s.r, m.s.clock), 0);
  QT_EXPECT_EQ(static_cast<u32>(m.s.r->catch_up), 0x80000004u);
  QT_EXPECT_BITS(m.Here().x, 0u);
  // Three frames later it replays frames 5 and 6 and leaves the clocks and the node's tick.
  m.s.clock->time += 3;
  const u32 stamp = m.s.agent->prototype.base.stamp;
  QT_EXPECT_EQ(CatchUpSkippedMove(m.s.r, m.s.clock), 0);
  QT_EXPECT_BITS(m.Here().x, __builtin_bit_cast(u32, 2.0f));
  QT_EXPECT_EQ(static_cast<u32>(m.s.r->catch_up), 0x80000007u);
  QT_EXPECT_EQ(m.s.clock->time, 103);
  QT_EXPECT_EQ(own->time, 55);
  QT_EXPECT_EQ(m.s.agent->prototype.base.stamp, stamp);
  QT_EXPECT_BITS(m.s.agent->position_copy.x, __builtin_bit_cast(u32, 2.0f));
  // A clock without a step changes nothing.
  m.s.clock->delta = 0;
  QT_EXPECT_EQ(CatchUpSkippedMove(m.s.r, m.s.clock), 0);
  QT_EXPECT_EQ(static_cast<u32>(m.s.r->catch_up), 0x80000007u);
}

QT_TEST(MotionFrame, FacingTheVelocity) {
  struct Case {
    const char* label;
    Vector4 velocity;
    bool turned;
  } cases[] = {
      {"along +x", {1.0f, 0.0f, 0.0f, 1.0f}, true},
      {"straight up", {0.0f, 3.0f, 0.0f, 1.0f}, false},
      {"x² + z² at 1e-6 after normalising", {0.001f, 1.0f, 0.0f, 1.0f}, false},
      {"zero", {0.0f, 0.0f, 0.0f, 1.0f}, false},
  };
  for (const Case& c : cases) {
    Motion m(Kind(3) | kPacketFacesVelocity);
    m.s.agent->mover->flags = kDone;
    m.s.agent->mover->velocity = c.velocity;
    const Vector4 before = m.s.context->place->rotation;
    QT_EXPECT_EQ(MotionFrame(m.s.r, m.s.clock), 1);
    const Vector4& q = m.s.context->place->rotation;
    const bool turned = q.x != before.x || q.y != before.y || q.z != before.z || q.w != before.w;
    if (turned != c.turned || m.Moved() != c.turned) QT_FAIL(c.label);
    if (c.turned && !Near(q.y * q.y, 0.5f)) QT_FAIL(c.label);  // a quarter turn about y
  }
}

QT_TEST(MotionKinds, TheSpringsSpeedLimitAndSettling) {
  // B = -2: a stiff pull is held to speed 2.
  Motion limited(Kind(3) | kPacketTranslates);
  limited.physics->tuning[0] = 50.0f;
  limited.physics->tuning[1] = -2.0f;
  QT_EXPECT_EQ(FUN_00231050(limited.s.agent, limited.s.r, limited.s.clock), 0);
  const Vector4& v = limited.s.agent->mover->velocity;
  QT_EXPECT_TRUE(gm::LengthSquared3(&v) <= 4.0001f);
  QT_EXPECT_TRUE(Near(limited.Here().x, 2.0f));

  // Without snap and with placement mode 3: settled only below 0.08, the node never moved.
  struct Case {
    const char* label;
    f32 speed;
    s32 result;
  } cases[] = {{"speed 0.2: 0.04", 0.2f, 1}, {"speed 0.3: 0.09", 0.3f, 0}};
  for (const Case& c : cases) {
    Motion m(Kind(3) | kPacketTranslates);
    qt::SetPlacePosition(m.s.context, 10.0f, 0.0f, 0.0f);  // at the goal: no pull
    m.s.r->pose = 3;
    m.s.agent->mover->velocity = Vector4{c.speed, 0.0f, 0.0f, 1.0f};
    if (FUN_00231050(m.s.agent, m.s.r, m.s.clock) != c.result) QT_FAIL(c.label);
    if (m.Here().x != 10.0f) QT_FAIL(c.label);
  }
}

QT_TEST(MotionKinds, ALaunchLands) {
  // Thrown at (2, 4, 0) under gravity 2, the flight of one second over: with bit 7 at the point
  // integrated from the origin (2, 3, 0), else at the goal.
  struct Case {
    const char* label;
    u32 bits;
    f32 x, y;
  } cases[] = {{"with bit 7", 1u << 7, 2.0f, 3.0f}, {"without", 0, 10.0f, 0.0f}};
  for (const Case& c : cases) {
    Motion m(Kind(4) | kPacketTranslates | c.bits);
    m.physics->tuning[2] = 2.0f;
    m.s.agent->mover->duration = 1.0f;
    m.s.agent->mover->velocity = Vector4{2.0f, 4.0f, 0.0f, 1.0f};
    GetContextClock(m.s.context)->time = m.s.r->packet_start + 4;
    if (FUN_00231050(m.s.agent, m.s.r, m.s.clock) != 1) QT_FAIL(c.label);
    if (!Near(m.Here().x, c.x) || !Near(m.Here().y, c.y)) QT_FAIL(c.label);
    if ((m.s.agent->mover->flags & kMoverTurnDone) == 0) QT_FAIL(c.label);
    if (!Near(m.s.agent->mover->velocity.y, 2.0f)) QT_FAIL(c.label);
  }
}

QT_TEST(MotionKinds, SteeringMovesOnlyAStepAbove5em5) {
  struct Case {
    const char* label;
    f32 speed;
    bool moved;
  } cases[] = {{"4e-5 a second", 4e-5f, false}, {"1e-4 a second", 1e-4f, true}};
  for (const Case& c : cases) {
    Motion m(Kind(9) | kPacketTranslates);
    m.s.agent->move_record->target = Vector4{0.0f, 0.0f, 10.0f, 1.0f};  // straight ahead: no turn
    m.s.agent->mover->steered_speed = c.speed;
    if (FUN_00231050(m.s.agent, m.s.r, m.s.clock) != 0) QT_FAIL(c.label);
    if (m.Moved() != c.moved) QT_FAIL(c.label);
    if ((m.s.agent->prototype.flags & kNodePlacedByMotion) == 0) QT_FAIL(c.label);
  }
  // Inside the arrival radius the step ends before it turns or moves.
  Motion m(Kind(9) | kPacketTranslates);
  qt::SetPlacePosition(m.s.context, 9.0f, 0.0f, 0.0f);
  m.s.r->arrival_distance = 2.0f;
  m.s.agent->mover->steered_speed = 1.0f;
  QT_EXPECT_EQ(FUN_00231050(m.s.agent, m.s.r, m.s.clock), 1);
  QT_EXPECT_EQ(m.Here().x, 9.0f);
}

QT_TEST(MotionKinds, SurfaceWalkingTowardAGoalBelowFlipsSideAndTravel) {
  // On a flat surface (up (0, 1, 0), box centre one radius above it), the goal below and ahead:
  // travel along -z, side along -x, with the whole turn of a frame.
  Motion m(Kind(13) | kPacketTranslates);
  ObjectRigidBody* body = m.Body();
  body->flags_f = 1u << 20;  // a contact: the goal goes onto the surface
  m.s.agent->radius = 1.0f;
  m.physics->tuning[0] = 2.0f;
  auto* box = reinterpret_cast<Vector4*>(m.s.context->collision.world_box);
  box[0] = Vector4{-1.0f, 0.0f, -1.0f, 1.0f};
  box[1] = Vector4{1.0f, 2.0f, 1.0f, 1.0f};
  qt::SetPlacePosition(m.s.context, 0.0f, 1.0f, 0.0f);
  m.s.agent->move_record->target = Vector4{0.0f, -5.0f, 10.0f, 1.0f};
  QT_EXPECT_EQ(FUN_00231050(m.s.agent, m.s.r, m.s.clock), 0);
  ObjectPlace* place = m.s.context->place;
  RotateAndTranslate(place);
  const f32* r = place->matrix.m;
  QT_EXPECT_TRUE(Near(r[0], -1.0f));  // side
  QT_EXPECT_TRUE(Near(r[6], -1.0f));  // travel
  QT_EXPECT_TRUE(Near(r[9], -1.0f));  // forward into the surface
}

QT_TEST(MotionKinds, ADynamicBodyFliesTowardAGoalStraightAbove) {
  // The goal straight above: the direction (0.01, 10, 0) before normalising, so the yaw torque
  // turns toward +x by a quarter turn and the upright torque is about z; the push is along forward.
  // Without the nudge the direction would have no heading at all.
  Motion m(Kind(10) | kPacketTranslates);
  ObjectRigidBody* record = m.Body();
  RigidBody* b = qt::NewRecord<RigidBody>();
  b->mass = 2.0f;
  InitIdentityMatrix(&b->body_to_world);
  record->dynamic_body = GuestAddress(b);
  m.physics->tuning[0] = 0.5f;
  m.s.agent->mover->speed = 3.0f;
  m.s.agent->move_record->target = Vector4{0.0f, 10.0f, 0.0f, 1.0f};
  QT_EXPECT_EQ(FUN_00231050(m.s.agent, m.s.r, m.s.clock), 0);
  const f32 k = -0.5f * (2.0f * 60.0f);
  const f32 yaw = gm::Abs(b->frame_torque.y) - gm::Abs(k) * 1.5707964f;  // within a unit of angle
  QT_EXPECT_TRUE(yaw < 0.05f && yaw > -0.05f);
  QT_EXPECT_TRUE(Near(b->frame_torque.z, k));
  QT_EXPECT_TRUE(Near(b->frame_torque.x, 0.0f));
  QT_EXPECT_TRUE(Near(b->frame_force.z, 2.0f * 6.0f));
  QT_EXPECT_EQ(m.Moved(), false);
}

QT_TEST(MotionKinds, TheWholeTurnSpeedDrag) {
  // Target speed 10: the drag C x 100 x dt takes that share of it, at most 0.9; none for C <= 0.
  struct Case {
    const char* label;
    f32 drag, dt, speed;
  } cases[] = {
      {"a share", 0.1f, 0.05f, 5.0f},
      {"at most 0.9", 0.1f, 0.5f, 1.0f},
      {"no drag", 0.0f, 0.5f, 10.0f},
      {"a negative drag", -1.0f, 0.5f, 10.0f},
  };
  for (const Case& c : cases) {
    PacketFlightRecord* physics = InitPacketFlightRecord(qt::NewRecord<PacketFlightRecord>());
    Mover* mover = qt::NewRecord<Mover>();
    physics->tuning[2] = c.drag;
    mover->steered_speed = 10.0f;
    const f32 r = FUN_0020f950_n32(physics, mover, c.dt);
    if (!Near(r, c.speed) || mover->speed != r) QT_FAIL(c.label);
  }
}
