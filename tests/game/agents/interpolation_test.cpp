// Timed interpolation on the kit's packet scene: linear and eased steps with the Mover's velocity,
// the arrival radius, the ends at t = -1, the speed profile, and the two placement primitives with
// the second place.
#include "game/agents/interpolation.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/libc/string.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/packet_kit.h"

namespace {

constexpr u8 kPlacesItself = 255;

bool Close(f32 a, f32 b) { return a - b < 1e-5f && b - a < 1e-5f; }

// A move from the origin to (8, 0, 0) over one second, a turn from unturned to half a turn about
// Y; a clock unit is a quarter second.
struct Timed {
  qt::PacketScene s;
  Timed(u32 mode, f32 arrival = 0.0f) {
    qr::guest::TimeToTicks() = 0.25f;
    s.agent->mover->duration = 1.0f;
    s.agent->mover->rate = 1.0f;
    auto* move = qt::NewRecord<PacketMoveRecord>();
    move->start = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    move->target = Vector4{8.0f, 0.0f, 0.0f, 1.0f};
    s.agent->move_record = move;
    auto* turn = qt::NewRecord<PacketTurnRecord>();
    turn->start = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    turn->target = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    s.agent->turn_record = turn;
    s.r->packet = qt::KitPacket(mode).Build();
    s.r->pose = kPlacesItself;
    s.r->arrival_distance = arrival;
    s.context->flags &= ~kContextOnMovedList;
  }
  Vector4 Here() const { return s.context->place->position; }
  bool Moved() const { return (s.context->flags & kContextOnMovedList) != 0; }
};

}  // namespace

QT_TEST(Interpolation, StepsMoveAndSetTheVelocity) {
  struct Case {
    const char* label;
    u32 mode;
    s32 ticks;
    f32 arrival;
    s32 result;
    f32 x;         // where the node stands (1 when left at its start)
    f32 velocity;  // the Mover's x
  } cases[] = {
      {"linear at 0.25", kPacketTranslates, 1, 0.0f, 0, 2.0f, 1.125f},
      {"eased at 0.25", kPacketTranslates | kPacketEased, 1, 0.0f, 0, 1.25f, 0.791015625f},
      // Smoothstep keeps the middle and gives the velocity factor 6 x (0.5 - 0.25).
      {"eased at 0.5", kPacketTranslates | kPacketEased, 2, 0.0f, 0, 4.0f, 1.5f},
      // At 4 from the goal, inside a squared radius of 20: done, neither moved nor turned.
      {"inside the arrival radius", kPacketTranslates | kPacketRotates | kPacketEased, 2, 20.0f, 1, 1.0f, 1.5f},
      {"outside it", kPacketTranslates | kPacketEased, 2, 10.0f, 0, 4.0f, 1.5f},
  };
  for (const Case& k : cases) {
    Timed t(k.mode, k.arrival);
    if (InterpolationFrame(t.s.agent, t.s.r, k.ticks) != k.result) QT_FAIL(k.label);
    if (t.Here().x != k.x) QT_FAIL(k.label);
    if (t.s.agent->mover->velocity.x != k.velocity) QT_FAIL(k.label);
    const u32 done = t.s.agent->mover->flags & (kMoverMoveDone | kMoverTurnDone);
    if (done != (k.result != 0 ? kMoverMoveDone | kMoverTurnDone : 0u)) QT_FAIL(k.label);
    if (k.result != 0 && t.s.context->place->rotation.y != 0.0f) QT_FAIL(k.label);
    if (t.Moved() != (k.result == 0)) QT_FAIL(k.label);
  }
}

// t of exactly -1 ends a timed move (at its goal) but not a timed turn; above -1 neither ends,
// below it both.
QT_TEST(Interpolation, EndsAtMinusOne) {
  struct Case {
    const char* label;
    s32 ahead;  // clock units the packet starts after the clock's time
    s32 move, turn;
  } cases[] = {{"t = -1", 4, 1, 0}, {"t = -0.75", 3, 0, 0}, {"t = -1.25", 5, 1, 1}};
  for (const Case& k : cases) {
    Timed t(kPacketTranslates | kPacketRotates);
    t.s.r->packet_start = GetContextClock(t.s.context)->time + k.ahead;
    if (FUN_00232e30(t.s.agent, t.s.r) != k.move) QT_FAIL(k.label);
    if ((t.s.agent->prototype.flags & kAgentInterpolated) == 0) QT_FAIL(k.label);
    if (k.move != 0 && t.Here().x != 8.0f) QT_FAIL(k.label);
    t.s.agent->mover->flags = 0;
    if (FUN_00233500(t.s.agent, t.s.r) != k.turn) QT_FAIL(k.label);
  }
}

// Acceleration 1 s, deceleration 1 s, 4 s at a cruise speed of 2 over a path of 1.
QT_TEST(Interpolation, SpeedProfile) {
  struct Case {
    const char* label;
    f32 accelerate, decelerate, tau, expected;
  } cases[] = {
      {"accelerating", 1.0f, 1.0f, 0.5f, 0.25f},
      {"cruising", 1.0f, 1.0f, 2.0f, 3.0f},
      {"decelerating", 1.0f, 1.0f, 3.5f, 5.75f},
      {"at the end", 1.0f, 1.0f, 4.0f, 6.0f},
      // Phases of length 0 add nothing: no division by them.
      {"no deceleration time, past the end", 0.0f, 0.0f, 4.5f, 8.0f},
      {"no acceleration time, before the start", 0.0f, 0.0f, -0.5f, -1.0f},
  };
  for (const Case& k : cases) {
    Timed t(kPacketTranslates);
    t.s.agent->mover->duration = 4.0f;
    t.s.agent->mover->speed = 2.0f;
    t.s.agent->move_record->ramp_amount = 1.0f;
    ControlPacket* packet = qt::KitPacket(kPacketTranslates).Float(19, k.decelerate).Float(20, k.accelerate).Build();
    const f32 f = FUN_00233768_n32(t.s.agent, packet, k.tau);
    if (!(f - k.expected < 1e-5f && k.expected - f < 1e-5f)) QT_FAIL(k.label);
  }
  Timed t(kPacketTranslates);
  t.s.agent->move_record->ramp_amount = 4e-5f;  // no path
  QT_EXPECT_EQ(FUN_00233768_n32(t.s.agent, t.s.r->packet, 0.5f), 1000000.0f);
  t.s.agent->move_record->ramp_amount = 5e-5f;  // a path of exactly the bound is none either
  QT_EXPECT_EQ(FUN_00233768_n32(t.s.agent, t.s.r->packet, 0.5f), 1000000.0f);
  t.s.agent->move_record = nullptr;  // no move record: no path
  QT_EXPECT_EQ(FUN_00233768_n32(t.s.agent, t.s.r->packet, 0.5f), 1000000.0f);
}

// With flag bit 18 the motion goes to the second place, unless the packet's steer mode is 7; without
// it the instance's place moves whatever the steer mode.
QT_TEST(Interpolation, PlacingTheSecondPlace) {
  struct Case {
    const char* label;
    bool second;
    u32 steer_mode;
    bool second_moved, instance_moved;
  } cases[] = {
      {"second place", true, 0, true, false},
      {"second place, steer mode 7", true, 7, false, false},
      {"own place, steer mode 7", false, 7, false, true},
  };
  for (const Case& k : cases) {
    Timed t(kPacketTranslates);
    auto* second = qt::NewRecord<ObjectPlace>();
    ConstructTransGeoPoint(second);
    t.s.agent->saved_place = second;
    if (k.second) t.s.agent->prototype.flags |= kNodeMovesSecondPlace;
    ControlPacket* packet = qt::KitPacket(k.steer_mode).Build();
    const Vector4 to{4.0f, 5.0f, 6.0f, 1.0f};
    const Vector4 q{0.0f, 1.0f, 0.0f, 0.0f};
    FUN_0023ca10(t.s.agent, packet, &to);
    FUN_0023cbf8(t.s.agent, packet, &q);
    if ((second->position.x == 4.0f) != k.second_moved) QT_FAIL(k.label);
    if ((second->rotation.y == 1.0f) != k.second_moved) QT_FAIL(k.label);
    if ((t.Here().x == 4.0f) != k.instance_moved) QT_FAIL(k.label);
    if (t.Moved() != k.instance_moved) QT_FAIL(k.label);
  }
  // Put where it stands already: not on the moved list.
  Timed t(kPacketTranslates);
  const Vector4 here = t.Here();
  FUN_0023ca10(t.s.agent, nullptr, &here);
  QT_EXPECT_FALSE(t.Moved());
  // Where its newer matrix says it stands is where it stands already.
  ObjectPlace* place = t.s.context->place;
  place->matrix.m[12] = 4.0f;
  place->matrix.m[13] = 5.0f;
  place->matrix.m[14] = 6.0f;
  place->matrix.m[15] = 1.0f;
  place->flags = kPlaceTranslationNewer;
  const Vector4 there{4.0f, 5.0f, 6.0f, 1.0f};
  FUN_0023ca10(t.s.agent, nullptr, &there);
  QT_EXPECT_FALSE(t.Moved());
  // So is the rotation its newer matrix holds (unturned, over a stale half turn).
  InitIdentityMatrix(&place->matrix);
  place->rotation = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
  place->flags = kPlaceMatrixNewer;
  const Vector4 unturned{0.0f, 0.0f, 0.0f, 1.0f};
  FUN_0023cbf8(t.s.agent, nullptr, &unturned);
  QT_EXPECT_FALSE(t.Moved());
}

// The two phases read their own fields (20 the acceleration time, 19 the deceleration time), and
// an absent field is a phase of length 0: 4 s at a cruise speed of 2 over a path of 1.
QT_TEST(Interpolation, SpeedProfileFields) {
  struct Case {
    const char* label;
    bool accelerate_given, decelerate_given;
    f32 accelerate, decelerate, tau, expected;
  } cases[] = {
      {"accelerating for 1 s", true, true, 1.0f, 0.5f, 0.5f, 0.25f},
      {"decelerating for 0.5 s", true, true, 1.0f, 0.5f, 3.75f, 6.375f},
      {"only an acceleration, at its end", true, false, 1.0f, 0.0f, 3.9f, 6.8f},
      {"only a deceleration, cruising", false, true, 0.0f, 1.0f, 2.0f, 4.0f},
      {"only a deceleration, decelerating", false, true, 0.0f, 1.0f, 3.5f, 6.75f},
      // Each time is clamped to the duration: 6 s read as 4.
      {"an acceleration past the duration", true, false, 6.0f, 0.0f, 2.0f, 1.0f},
      {"a deceleration past the duration", false, true, 0.0f, 6.0f, 1.0f, 1.75f},
  };
  for (const Case& k : cases) {
    Timed t(kPacketTranslates);
    t.s.agent->mover->duration = 4.0f;
    t.s.agent->mover->speed = 2.0f;
    t.s.agent->move_record->ramp_amount = 1.0f;
    qt::KitPacket packet(kPacketTranslates);
    if (k.decelerate_given) packet.Float(19, k.decelerate);
    if (k.accelerate_given) packet.Float(20, k.accelerate);
    const f32 f = FUN_00233768_n32(t.s.agent, packet.Build(), k.tau);
    if (!(f - k.expected < 1e-5f && k.expected - f < 1e-5f)) QT_FAIL(k.label);
  }
}

// t of 1 and above ends a timed move (at its goal) and a timed turn (at its goal rotation, with the
// turn-done bit); below 1 neither ends, and the turn is on its way.
QT_TEST(Interpolation, EndsAtOne) {
  struct Case {
    const char* label;
    s32 behind;  // clock units the packet started before the clock's time
    s32 ended;
  } cases[] = {{"t = 0.75", 3, 0}, {"t = 1", 4, 1}, {"t = 1.5", 6, 1}};
  for (const Case& k : cases) {
    Timed move(kPacketTranslates);
    move.s.r->packet_start = GetContextClock(move.s.context)->time - k.behind;
    if (FUN_00232e30(move.s.agent, move.s.r) != k.ended) QT_FAIL(k.label);
    if (k.ended != 0 && move.Here().x != 8.0f) QT_FAIL(k.label);
    Timed turn(kPacketRotates);
    turn.s.r->packet_start = GetContextClock(turn.s.context)->time - k.behind;
    if (FUN_00233500(turn.s.agent, turn.s.r) != k.ended) QT_FAIL(k.label);
    if (k.ended != 0 && turn.s.context->place->rotation.y != 1.0f) QT_FAIL(k.label);
    if (k.ended == 0 && turn.s.context->place->rotation.y == 0.0f) QT_FAIL(k.label);  // on its way
    if ((turn.s.agent->mover->flags & kMoverTurnDone) != (k.ended != 0 ? kMoverTurnDone : 0u))
      QT_FAIL(k.label);
  }
}

// A move along every axis puts the node at S + (G - S) x f with w 1; a turn alone turns it by the
// shorter arc and leaves its position; a squared arrival radius of 1 ends a move that came within
// it.
QT_TEST(Interpolation, MovesTurnsAndTheArrivalRadius) {
  {
    Timed t(kPacketTranslates);
    t.s.agent->move_record->start = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    t.s.agent->move_record->target = Vector4{9.0f, -6.0f, 7.0f, 1.0f};
    QT_EXPECT_EQ(InterpolationFrame(t.s.agent, t.s.r, 1), 0);
    const Vector4 p = t.Here();
    QT_EXPECT_BITS(p.x, 3.0f);
    QT_EXPECT_BITS(p.y, 0.0f);
    QT_EXPECT_BITS(p.z, 4.0f);
    QT_EXPECT_BITS(p.w, 1.0f);
    // The velocity: the unit direction (2, -2, 1) / 3 by 6 x (0.25 - 0.0625).
    const Vector4 v = t.s.agent->mover->velocity;
    QT_EXPECT_TRUE(Close(v.x, 0.75f) && Close(v.y, -0.75f) && Close(v.z, 0.375f));
  }
  {
    Timed t(kPacketRotates);
    QT_EXPECT_EQ(InterpolationFrame(t.s.agent, t.s.r, 2), 0);  // half way
    const Vector4 q = t.s.context->place->rotation;
    QT_EXPECT_BITS(q.y, 0x3F350362u);  // the slerp's 0.70708 (an eighth turn's sine)
    QT_EXPECT_BITS(q.w, 0x3F350366u);
    QT_EXPECT_BITS(t.Here().x, 1.0f);  // not moved
  }
  struct Case {
    const char* label;
    s32 ticks;  // a clock unit a tenth of a second
    s32 result;
  } cases[] = {{"0.8 from the goal", 9, 1}, {"2.4 from it", 7, 0}};
  for (const Case& k : cases) {
    Timed t(kPacketTranslates, 1.0f);
    qr::guest::TimeToTicks() = 0.1f;
    if (InterpolationFrame(t.s.agent, t.s.r, k.ticks) != k.result) QT_FAIL(k.label);
  }
}

namespace {

// A turn's goal with three distinct angles.
constexpr Vector4 kTilted{0.1f, 0.2f, 0.3f, 0.92736185f};

TrajectoryPose* Pose(Timed& t) { return reinterpret_cast<TrajectoryPose*>(t.s.agent->trajectory); }

}  // namespace

// Half way, the node is placed (and flagged placed by its motion) only in placement mode 255, and
// only in what its packet asks: a move-only packet leaves the rotation, a turn-only the position.
QT_TEST(Interpolation, WhatAStepPlaces) {
  struct Case {
    const char* label;
    u32 mode;
    u8 placement;
    f32 x;       // where the node stands after (1 where it was)
    u32 turned;  // its rotation's y bits after (0 unturned)
  } cases[] = {
      {"a move, placing itself", kPacketTranslates, kPlacesItself, 4.0f, 0},
      {"a move, placed by others", kPacketTranslates, 0, 1.0f, 0},
      {"a turn, placing itself", kPacketRotates, kPlacesItself, 1.0f, 0x3F350362u},
      {"a turn, placed by others", kPacketRotates, 0, 1.0f, 0},
  };
  for (const Case& k : cases) {
    Timed t(k.mode);
    t.s.r->pose = k.placement;
    if (InterpolationFrame(t.s.agent, t.s.r, 2) != 0) QT_FAIL(k.label);
    if (t.Here().x != k.x) QT_FAIL(k.label);
    if (__builtin_bit_cast(u32, t.s.context->place->rotation.y) != k.turned) QT_FAIL(k.label);
    const bool flagged = (t.s.agent->prototype.flags & kNodePlacedByMotion) != 0;
    if (flagged != (k.x != 1.0f)) QT_FAIL(k.label);
  }
  // At a squared distance equal to the arrival radius the move goes on.
  Timed t(kPacketTranslates, 4.0f);
  QT_EXPECT_EQ(InterpolationFrame(t.s.agent, t.s.r, 3), 0);  // 2 from the goal
  QT_EXPECT_BITS(t.Here().x, 6.0f);
}

// The end of a motion: the node is put at the goals in placement mode 255 only; the move-done bit
// for a move, the turn-done bit always; the trajectory takes the goal position and rotation, and
// the rotation's angles when the node does not place itself.
QT_TEST(Interpolation, TheEndOfAMotion) {
  struct Case {
    const char* label;
    u32 mode;
    u8 placement;
    bool trajectory;
    f32 x;          // where the node stands after (1 where it was)
    f32 turned;     // its rotation's y after (0 unturned)
    u32 done;       // the Mover's bits
    f32 pose_x;     // the trajectory's goal position x (0 untouched)
    f32 pose_turn;  // the trajectory's goal rotation y (0 untouched)
    bool angles;    // the trajectory's angles set
  } cases[] = {
      {"a move, placing itself", kPacketTranslates, kPlacesItself, true, 8.0f, 0.0f,
       kMoverMoveDone | kMoverTurnDone, 8.0f, 0.0f, false},
      {"a move, placed by others", kPacketTranslates, 0, true, 1.0f, 0.0f,
       kMoverMoveDone | kMoverTurnDone, 8.0f, 0.0f, false},
      {"a turn, placing itself", kPacketRotates, kPlacesItself, true, 1.0f, 0.2f, kMoverTurnDone,
       0.0f, 0.2f, false},
      {"a turn, placed by others", kPacketRotates, 0, true, 1.0f, 0.0f, kMoverTurnDone, 0.0f,
       0.2f, true},
      {"both, without a trajectory", kPacketTranslates | kPacketRotates, kPlacesItself, false,
       8.0f, 0.2f, kMoverMoveDone | kMoverTurnDone, 0.0f, 0.0f, false},
  };
  for (const Case& k : cases) {
    Timed t(k.mode);
    t.s.agent->turn_record->target = kTilted;
    t.s.r->pose = k.placement;
    TrajectoryPose* pose = Pose(t);
    if (!k.trajectory) t.s.agent->trajectory = nullptr;
    if (InterpolationFrame(t.s.agent, t.s.r, 4) != 1) QT_FAIL(k.label);
    if (t.Here().x != k.x) QT_FAIL(k.label);
    if (t.s.context->place->rotation.y != k.turned) QT_FAIL(k.label);
    if ((t.s.agent->mover->flags & (kMoverMoveDone | kMoverTurnDone)) != k.done) QT_FAIL(k.label);
    if (pose->position.x != k.pose_x || pose->rotation.y != k.pose_turn) QT_FAIL(k.label);
    const bool angles = pose->euler[0] != 0 || pose->euler[1] != 0 || pose->euler[2] != 0;
    if (angles != k.angles) QT_FAIL(k.label);
    if (k.angles) {  // x, y and z of the tilted goal, each in its own word
      QT_EXPECT_EQ(pose->euler[0], 3411);
      QT_EXPECT_EQ(pose->euler[1], 3298);
      QT_EXPECT_EQ(pose->euler[2], 7073);
    }
  }
}

// With the profile flag a timed turn follows the profile fraction and turns the node whatever its
// placement mode (without it a node placed by others is left unturned); at its end it takes the
// goal rotation and the turn-done bit. The profile here
// is a speed of 1 over a path of 1: the fraction is the elapsed seconds.
QT_TEST(Interpolation, TheProfiledTurn) {
  struct Case {
    const char* label;
    s32 behind;   // clock units the packet started before the clock's time
    s32 result;
    u32 turned;   // the rotation's y bits after
    u32 done;     // the Mover's turn-done bit after
    bool ramped = true;
  } cases[] = {{"half way", 2, 0, 0x3F350362u, 0},
               {"at the end", 4, 1, 0x3F800000u, kMoverTurnDone},
               {"half way without the flag: left to others", 2, 0, 0, 0, false}};
  for (const Case& k : cases) {
    Timed t(kPacketRotates);
    if (k.ramped) t.s.agent->prototype.flags |= kAgentRamped;
    t.s.agent->mover->speed = 1.0f;
    t.s.agent->move_record->ramp_amount = 1.0f;
    t.s.r->pose = 0;
    t.s.r->packet_start = GetContextClock(t.s.context)->time - k.behind;
    if (FUN_00233500(t.s.agent, t.s.r) != k.result) QT_FAIL(k.label);
    if (__builtin_bit_cast(u32, t.s.context->place->rotation.y) != k.turned) QT_FAIL(k.label);
    if ((t.s.agent->mover->flags & kMoverTurnDone) != k.done) QT_FAIL(k.label);
  }
}
