// The behaviour motion frame on the kit's packet scene: kind 0 and a node without a Mover, the
// preset move-done bit and the turn's goal in the trajectory, the timed interpolation with a skip's
// catch-up count, a cutscene skip completing a move or a launch, the catch-up of skipped frames,
// facing the velocity (with the rotation change a kind-5 emitter keeps), rolling along the travel,
// the tracked target's wander; and the move step by motion kind: the spring's limit and settling,
// the launch's landing, the steering's smallest step on each axis, the steering turn's up and a
// tilting body's forward, surface walking (a part turn, heading up or down a slope) and the
// flight of a dynamic body toward a goal above.
#include "game/agents/interpolation.h"
#include "game/agents/motion_frame.h"
#include "game/agents/motion_kinds.h"
#include "game/agents/particle_set.h"
#include "game/agents/place_sync.h"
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
#include "game/script/key_path.h"
#include "game/testkit/animation/cutscene_skip_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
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
  // The turn's goal is a quarter turn about y: the trajectory's angles (0, 16384, 0), which only a
  // packet that does not place the node itself is given (-1: left as they were).
  const f32 h = 0.70710677f;
  struct Case {
    const char* label;
    u32 preset;
    u8 placement;
    s32 result;
    s32 euler_y;
  } cases[] = {
      {"move preset done", kMoverMoveDone, kPlacesItself, 1, -1},
      {"move not done", 0, kPlacesItself, 0, -1},
      {"placement mode 3: the goal's angles too", kMoverMoveDone, 3, 1, 16384},
  };
  for (const Case& c : cases) {
    Motion m(Kind(3) | kPacketRotates);
    m.s.agent->turn_record->target = Vector4{0.0f, h, 0.0f, h};
    m.s.r->pose = c.placement;
    m.s.agent->mover->rate = 1.0f;  // the one-second turn is over
    m.s.agent->mover->flags = c.preset;
    for (s32& a : m.Pose()->euler) a = -1;
    GetContextClock(m.s.context)->time = m.s.r->packet_start + 4;
    if (MotionFrame(m.s.r, m.s.clock) != c.result) QT_FAIL(c.label);
    if ((m.s.agent->mover->flags & kMoverTurnDone) == 0) QT_FAIL(c.label);
    const Vector4& q = m.Pose()->rotation;
    if (!Near(q.x, 0.0f) || !Near(q.y, h) || !Near(q.z, 0.0f) || !Near(q.w, h)) QT_FAIL(c.label);
    const s32 want[3] = {c.euler_y == -1 ? -1 : 0, c.euler_y, c.euler_y == -1 ? -1 : 0};
    for (u32 i = 0; i < 3; ++i) {
      const s32 off = m.Pose()->euler[i] - want[i];  // the conversion's float steps: within 4 units
      if (off > 4 || off < -4) QT_FAIL(c.label);
    }
  }
}

QT_TEST(MotionFrame, TheTimedInterpolationAndItsSkippedFrames) {
  // Kind 5 from the origin to (10, 0, 0) over one second, half of it gone (2 units of the instance
  // clock): the node stands at (5, 0, 0). Under a skip the catch-up word takes the frame count
  // plus 1 (2 + 1) with its own bit 31, and the frame start is marked only when the count it held
  // was below the frame count (and not 0), the packet places the node itself and translates.
  struct Case {
    const char* label;
    bool skip;
    s32 step;
    u32 translates;
    u8 placement;
    u32 catch_up, after;
    bool marked;
  } cases[] = {
      {"no skip", false, 1, kPacketTranslates, kPlacesItself, 0x80000001u, 0x80000001u, true},
      {"a count below the frames", true, 1, kPacketTranslates, kPlacesItself, 0x80000001u, 0x80000003u, true},
      {"without bit 31", true, 1, kPacketTranslates, kPlacesItself, 0x00000001u, 0x00000003u, true},
      {"a count at the frames", true, 1, kPacketTranslates, kPlacesItself, 0x80000002u, 0x80000003u, false},
      {"a count of 0", true, 1, kPacketTranslates, kPlacesItself, 0x80000000u, 0x80000003u, false},
      {"no clock step: the count stays", true, 0, kPacketTranslates, kPlacesItself, 0x80000002u, 0x80000002u, true},
      {"placement mode 3", true, 1, kPacketTranslates, 3, 0x80000001u, 0x80000003u, false},
      {"a turn only", true, 1, 0, kPlacesItself, 0x80000001u, 0x80000003u, false},
  };
  for (const Case& c : cases) {
    Motion m(Kind(5) | c.translates | kPacketRotates);
    qt::GiveTimedMove(m.s, Vector4{0.0f, 0.0f, 0.0f, 1.0f}, Vector4{10.0f, 0.0f, 0.0f, 1.0f});
    TimeClock* own = GetContextClock(m.s.context);
    own->time = m.s.r->packet_start + 2;
    own->delta = c.step;
    m.s.r->pose = c.placement;
    m.s.r->catch_up = static_cast<s32>(c.catch_up);
    m.s.agent->position_copy = Vector4{-1.0f, -1.0f, -1.0f, 1.0f};
    if (c.skip) qt::SkipDrives(&m.s.agent->prototype.base);
    if (MotionFrame(m.s.r, m.s.clock) != 0) QT_FAIL(c.label);
    if (c.translates != 0 && c.placement == kPlacesItself && !Near(m.Here().x, 5.0f)) QT_FAIL(c.label);
    if (static_cast<u32>(m.s.r->catch_up) != c.after) QT_FAIL(c.label);
    if (!Near(m.s.agent->position_copy.x, c.marked ? 5.0f : -1.0f)) QT_FAIL(c.label);
    qt::NoSkip();
  }
}

QT_TEST(MotionFrame, ACutsceneSkipEndsAMoveAtTheGoalLessTheArrivalRadius) {
  // A launch is thrown at (2, 4, -1) under gravity 2 (tuning word 2; words 1 and 3 differ) and has
  // flown one second of its `duration` (the instance clock 4 units past the packet's start).
  struct Case {
    const char* label;
    u32 kind;
    Vector4 start, goal;
    f32 arrival;  // squared
    u8 placement;
    f32 duration;
    Vector4 ends;  // where the move ends
    bool placed;   // the node stands there (else where it started)
    u32 moves = kPacketTranslates;
  } cases[] = {
      {"pulled back by 2", Kind(9), {0, 0, 0, 1}, {10, 0, 0, 1}, 4.0f, kPlacesItself, 0.0f, {8, 0, 0, 1}, true},
      {"already inside: stays", Kind(9), {9, 0, 0, 1}, {10, 0, 0, 1}, 4.0f, kPlacesItself, 0.0f, {9, 0, 0, 1}, true},
      {"no arrival radius: at the goal", Kind(9), {0, 0, 0, 1}, {10, 0, 0, 1}, 0.0f, kPlacesItself, 0.0f,
       {10, 0, 0, 1}, true},
      {"a radius below 1 pulls back by its root", Kind(9), {0, 0, 0, 1}, {10, 0, 0, 1}, 0.25f, kPlacesItself, 0.0f,
       {9.5f, 0, 0, 1}, true},
      {"pulled back on every axis", Kind(9), {1, 1, 1, 1}, {5, 5, 3, 1}, 9.0f, kPlacesItself, 0.0f, {3, 3, 2, 1}, true},
      {"placement mode 3: only the trajectory's goal", Kind(9), {0, 0, 0, 1}, {10, 0, 0, 1}, 4.0f, 3, 0.0f,
       {8, 0, 0, 1}, false},
      {"a launch is not pulled back", Kind(4), {0, 0, 0, 1}, {10, 0, 0, 1}, 4.0f, kPlacesItself, 1.5f,
       {10, 0, 0, 1}, true},
      // 0.5 s left: (1, 2, 3) + 0.5 (2, 4, -1) less 0.25 x 0.5 x 2 in y.
      {"bit 7: the launch's landing, half a second on", Kind(4) | (1u << 7), {1, 2, 3, 1}, {10, 0, 0, 1}, 4.0f,
       kPlacesItself, 1.5f, {2, 3.75f, 2.5f, 1}, true},
      {"bit 7: the flight over, where it is", Kind(4) | (1u << 7), {1, 2, 3, 1}, {10, 0, 0, 1}, 0.0f, kPlacesItself,
       0.5f, {1, 2, 3, 1}, true},
      {"a turn only: nothing ends", Kind(9), {0, 0, 0, 1}, {10, 0, 0, 1}, 4.0f, kPlacesItself, 0.0f, {0, 0, 0, 1},
       false, 0},
  };
  for (const Case& c : cases) {
    Motion m(c.kind | c.moves | kPacketRotates);
    m.Body();
    qt::SetPlacePosition(m.s.context, c.start.x, c.start.y, c.start.z);
    m.s.agent->move_record->target = c.goal;
    m.s.r->arrival_distance = c.arrival;
    m.s.r->pose = c.placement;
    m.physics->tuning[1] = 5.0f;
    m.physics->tuning[2] = 2.0f;
    m.physics->tuning[3] = 7.0f;
    m.s.agent->mover->duration = c.duration;
    m.s.agent->mover->velocity = Vector4{2.0f, 4.0f, -1.0f, 1.0f};
    GetContextClock(m.s.context)->time = m.s.r->packet_start + 4;
    qt::SkipDrives(&m.s.agent->prototype.base);
    m.Pose()->position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    if (MotionFrame(m.s.r, m.s.clock) != (c.moves != 0 ? 1 : 0)) QT_FAIL(c.label);
    if ((m.s.agent->mover->flags & kDone) != (c.moves != 0 ? kDone : 0u)) QT_FAIL(c.label);
    const Vector4 goal = m.Pose()->position;
    if (!Near(goal.x, c.ends.x) || !Near(goal.y, c.ends.y) || !Near(goal.z, c.ends.z)) QT_FAIL(c.label);
    const Vector4 stands = c.placed ? c.ends : c.start;
    if (!Near(m.Here().x, stands.x) || !Near(m.Here().y, stands.y) || !Near(m.Here().z, stands.z)) QT_FAIL(c.label);
    const Vector4& mark = m.s.agent->position_copy;
    if (c.placed && (!Near(mark.x, stands.x) || !Near(mark.y, stands.y) || !Near(mark.z, stands.z))) QT_FAIL(c.label);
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
  // No frame to replay: the frame start is still marked, from a place whose matrix moved on.
  m.s.clock->delta = 1;
  ObjectPlace* place = m.s.context->place;
  RotateAndTranslate(place);
  place->matrix.m[12] = 7.0f;
  place->flags |= kPlaceTranslationNewer;
  QT_EXPECT_EQ(CatchUpSkippedMove(m.s.r, m.s.clock), 0);
  QT_EXPECT_EQ(static_cast<u32>(m.s.r->catch_up), 0x80000007u);
  QT_EXPECT_BITS(m.s.agent->position_copy.x, __builtin_bit_cast(u32, 7.0f));
  // A launch of 1.5 s (six frames) replayed from frame 1 to 4 reads each frame's time on the
  // instance clock too, which stands 7 frames on: it is still in flight, 0.25 further each frame.
  Motion launch(Kind(4) | kPacketTranslates);
  launch.s.agent->mover->flags = kMoverTurnDone;
  launch.s.agent->mover->duration = 1.5f;
  launch.s.agent->mover->velocity = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  launch.s.clock->delta = 1;
  launch.s.r->packet_start = launch.s.clock->time - 5;
  launch.s.r->catch_up = static_cast<s32>(0x80000000u);
  GetContextClock(launch.s.context)->time = launch.s.r->packet_start + 7;
  QT_EXPECT_EQ(CatchUpSkippedMove(launch.s.r, launch.s.clock), 0);
  QT_EXPECT_EQ(static_cast<u32>(launch.s.r->catch_up), 0x80000005u);
  QT_EXPECT_NEAR(launch.Here().x, 1.0f, 1e-5f);
}

QT_TEST(MotionFrame, FacingTheVelocity) {
  // The frame is 2 s (8 units since the node's last frame). A quarter turn about y is the
  // quaternion (0, h, 0, h); from unturned, a set holding an emitter of kind 5 keeps the change
  // times 2 s. The change words start at 9 (left alone).
  const f32 h = 0.70710677f, k = 0.40824829f;  // 1 / sqrt 6
  enum Particles { kNone, kWithoutKind5, kWithKind5 };
  enum Start { kUnturned, kStaleMatrix, kTurned };  // kStaleMatrix: the matrix faces +x, its quaternion
                                                    // not brought up to date; kTurned: (0.5, 0.5, 0.5, 0.5)
  struct Case {
    const char* label;
    Vector4 velocity;
    Particles particles;
    Start start;
    u32 stamp_back;   // units since the node's last frame, 0: never updated
    bool turned;
    Vector4 forward;  // afterwards, when turned
    Vector4 change;
    f32 within = 1e-4f;  // the forward's tolerance
  } cases[] = {
      {"along +x", {1, 0, 0, 1}, kNone, kUnturned, 8, true, {1, 0, 0, 0}, {9, 9, 9, 9}},
      {"straight up", {0, 3, 0, 1}, kNone, kUnturned, 8, false, {}, {9, 9, 9, 9}},
      {"x² + z² at 1e-6 after normalising", {0.001f, 1, 0, 1}, kNone, kUnturned, 8, false, {}, {9, 9, 9, 9}},
      // Every product, sum, root and quotient rounded toward zero: x 0x3A831273 gives 1e-6 to the bit
      // (0x358637BD) after normalising, with z 0x34B58000 the float above it.
      {"x² + z² 1e-6 to the bit", {__builtin_bit_cast(f32, 0x3A831273u), 1, 0, 1}, kNone, kUnturned, 8, false, {},
       {9, 9, 9, 9}},
      {"x² + z² a bit above 1e-6", {__builtin_bit_cast(f32, 0x3A831273u), 1, __builtin_bit_cast(f32, 0x34B58000u), 1},
       kNone, kUnturned, 8, true, {0.001f, 1, 0, 0}, {9, 9, 9, 9}, 1e-3f},  // a look this steep loses bits
      {"zero", {0, 0, 0, 1}, kNone, kUnturned, 8, false, {}, {9, 9, 9, 9}},
      {"a slow velocity, normalised first", {0.0005f, 0.001f, -0.0005f, 1}, kNone, kUnturned, 8, true,
       {k, 2 * k, -k, 0}, {9, 9, 9, 9}},
      {"a set without kind 5: no change kept", {1, 0, 0, 1}, kWithoutKind5, kUnturned, 8, true, {1, 0, 0, 0},
       {9, 9, 9, 9}},
      {"a set with kind 5: the change times 2 s", {1, 0, 0, 1}, kWithKind5, kUnturned, 8, true, {1, 0, 0, 0},
       {0, 2 * h, 0, 2 * (h - 1)}},
      {"from a start of (0.5, 0.5, 0.5, 0.5)", {1, 0, 0, 1}, kWithKind5, kTurned, 8, true, {1, 0, 0, 0},
       {-1, 2 * h - 1, -1, 2 * h - 1}},
      {"a node never updated: no seconds", {1, 0, 0, 1}, kWithKind5, kUnturned, 0, true, {1, 0, 0, 0}, {0, 0, 0, 0}},
      {"the matrix faced +x already: no change", {1, 0, 0, 1}, kWithKind5, kStaleMatrix, 8, true, {1, 0, 0, 0},
       {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Motion m(Kind(3) | kPacketFacesVelocity);
    m.s.agent->mover->flags = kDone;
    m.s.agent->mover->velocity = c.velocity;
    m.s.agent->prototype.base.stamp = c.stamp_back != 0 ? static_cast<u32>(m.s.clock->time - c.stamp_back) : 0;
    f32* change = reinterpret_cast<f32*>(m.s.agent->mover->motion_words);
    for (u32 i = 0; i < 4; ++i) change[i] = 9.0f;
    if (c.particles != kNone) {
      auto* set = InitParticleSet(qt::NewRecord<ParticleSet>());
      if (c.particles == kWithKind5) set->flags |= kParticleSetHoldsKind5;
      m.s.agent->particle_set = GuestAddress(set);
    }
    ObjectPlace* place = m.s.context->place;
    if (c.start == kStaleMatrix) {
      RotateAndTranslate(place);
      const f32 rows[12] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
      for (u32 i = 0; i < 12; ++i) place->matrix.m[i] = rows[i];
      place->flags = (place->flags & ~kPlaceRotationNewer) | kPlaceMatrixNewer;
    }
    if (c.start == kTurned) {
      const Vector4 start{0.5f, 0.5f, 0.5f, 0.5f};
      place->TurnTo(&start);
    }
    const Vector4 before = place->rotation;
    QT_EXPECT_EQ(MotionFrame(m.s.r, m.s.clock), 1);
    const Vector4& q = place->rotation;
    const bool turned = q.x != before.x || q.y != before.y || q.z != before.z || q.w != before.w;
    if (turned != c.turned) QT_FAIL(c.label);
    if (c.start != kStaleMatrix && m.Moved() != c.turned) QT_FAIL(c.label);
    if (c.turned) {
      RotateAndTranslate(place);
      const f32* f = &place->matrix.m[8];
      const f32 e = c.within;
      if (gm::Abs(f[0] - c.forward.x) > e || gm::Abs(f[1] - c.forward.y) > e || gm::Abs(f[2] - c.forward.z) > e)
        QT_FAIL(c.label);
    }
    if (!Near(change[0], c.change.x) || !Near(change[1], c.change.y) || !Near(change[2], c.change.z) ||
        !Near(change[3], c.change.w))
      QT_FAIL(c.label);
  }
}

QT_TEST(MotionFrame, RollingAlongTheTravel) {
  // A spring without pull or damping at (0.3, 0, 0.4) a second moves the node 0.5 in the frame of
  // 1 s; its collision radius 2 makes that one radian. Style 1 rolls about forward by -1 (the travel
  // is to forward's right), so up leans to (sin 1, cos 1, 0); style 2 turns by 1 about the axis
  // across the travel, (0.8, 0, -0.6): forward (0, 0, 1) goes to (-0.48 (1 - cos 1), -0.8 sin 1,
  // cos 1 + 0.36 (1 - cos 1)) and up to (0.6 sin 1, cos 1, 0.8 sin 1). Without bit 20 the velocity
  // does not turn it.
  const f32 sin1 = 0.84147098f, cos1 = 0.54030231f;
  struct Case {
    const char* label;
    u32 style;
    bool stale;  // the place's matrix translation, 0.5 behind, is newer than its position
    f32 forward_y, forward_z, up_x;  // afterwards
  } cases[] = {
      {"style 1: a roll about forward", 1, false, 0.0f, 1.0f, sin1},
      {"style 2: a turn across the travel", 2, false, -0.8f * sin1, cos1 + 0.36f * (1.0f - cos1), 0.6f * sin1},
      {"style 3: nothing", 3, false, 0.0f, 1.0f, 0.0f},
      {"style 1: the start from a newer matrix", 1, true, 0.0f, 1.0f, sin1},
  };
  for (const Case& c : cases) {
    Motion m(Kind(3) | kPacketTranslates | (c.style << kPacketStyleShift));
    m.s.agent->mover->flags = kMoverTurnDone;
    m.s.agent->mover->velocity = Vector4{0.3f, 0.0f, 0.4f, 1.0f};
    m.s.agent->radius = 2.0f;
    ObjectPlace* place = m.s.context->place;
    if (c.stale) {
      RotateAndTranslate(place);
      place->matrix.m[12] = -0.3f;
      place->matrix.m[14] = -0.4f;
      place->flags |= kPlaceTranslationNewer;
    }
    QT_EXPECT_EQ(MotionFrame(m.s.r, m.s.clock), 0);
    RotateAndTranslate(place);
    const f32* r = place->matrix.m;
    if (!Near(r[9], c.forward_y) || !Near(r[10], c.forward_z) || !Near(r[4], c.up_x))
      QT_FAIL(c.label);
  }
}

QT_TEST(MotionFrame, TrackedTargetsAndTheWander) {
  // The tracked instance stands at (3, 4, 5), the wander offset is (1, 0, 2) and the packet's
  // wander chance 0 (no new offset is drawn): a step of the wander adds the offset to the target.
  struct Case {
    const char* label;
    u32 mode;
    Vector4 target;
  } cases[] = {
      {"bit 16, target mode 0: the tracked instance", kPacketTracks, {4, 4, 7, 1}},
      {"target mode 5 without a support: the offset alone", 5, {11, 0, 2, 1}},
      {"target mode 6 without a sub-path: the offset alone", 6, {11, 0, 2, 1}},
      {"target mode 4: no step", 4, {10, 0, 0, 1}},
      {"target mode 7: no step", 7, {10, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    Motion m(Kind(3) | kPacketTranslates | c.mode);
    m.s.r->packet = qt::KitPacket(Kind(3) | kPacketTranslates | c.mode).Float(packet_slot::kWander, 0.0f).Build();
    m.s.agent->mover->flags = kMoverTurnDone;
    m.s.agent->move_record->wander = Vector4{1.0f, 0.0f, 2.0f, 1.0f};
    InstanceContext* tracked = qt::NewAgentContext(nullptr, qt::NewTestAgent());
    qt::SetPlacePosition(tracked, 3.0f, 4.0f, 5.0f);
    m.s.agent->tracked_target = tracked;
    m.s.agent->key_path = qt::NewRecord<KeyPath>();
    MotionFrame(m.s.r, m.s.clock);
    const Vector4& t = m.s.agent->move_record->target;
    if (t.x != c.target.x || t.y != c.target.y || t.z != c.target.z) QT_FAIL(c.label);
  }
}

QT_TEST(MotionFrame, AMoveThatArrivesSetsBothDoneBits) {
  // A spring settled at its goal, its turn not done: the move's arrival ends both.
  Motion m(Kind(3) | kPacketTranslates);
  qt::SetPlacePosition(m.s.context, 10.0f, 0.0f, 0.0f);
  m.s.agent->move_record->target = Vector4{10.0f, 0.0f, 0.0f, 1.0f};
  m.Pose()->position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  QT_EXPECT_EQ(MotionFrame(m.s.r, m.s.clock), 1);
  QT_EXPECT_EQ(m.s.agent->mover->flags & kDone, kDone);
  QT_EXPECT_EQ(m.Pose()->position.x, 10.0f);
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
    f32 speed, vy;
    s32 result;
  } cases[] = {
      {"speed 0.2: 0.04", 0.2f, 0, 1},
      {"speed 0.3: 0.09", 0.3f, 0, 0},
      // Squares and sums rounded toward zero: (0.2, 0.2) gives 0.08 to the bit (0x3DA3D70A), x one
      // bit less the float below it.
      {"0.08 to the bit", 0.2f, 0.2f, 0},
      {"a bit below 0.08", __builtin_bit_cast(f32, 0x3E4CCCCCu), 0.2f, 1},
  };
  for (const Case& c : cases) {
    Motion m(Kind(3) | kPacketTranslates);
    qt::SetPlacePosition(m.s.context, 10.0f, 0.0f, 0.0f);  // at the goal: no pull
    m.s.r->pose = 3;
    m.s.agent->mover->velocity = Vector4{c.speed, c.vy, 0.0f, 1.0f};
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
  // The node faces its goal straight ahead (no turn) along z, or, by a matrix set whole, exactly
  // along x or straight up y: the step is the speed on that axis alone.
  constexpr f32 kAtTheBit = __builtin_bit_cast(f32, 0x3851B717u);
  struct Case {
    const char* label;
    f32 speed;
    bool moved;
    u32 axis = 2;
  } cases[] = {
      {"4e-5 a second", 4e-5f, false},
      {"5e-5 to the bit", kAtTheBit, false},
      {"1e-4 a second", 1e-4f, true},
      {"5e-5 to the bit along x", kAtTheBit, false, 0},
      {"1e-4 along x", 1e-4f, true, 0},
      {"5e-5 to the bit along y", kAtTheBit, false, 1},
      {"1e-4 along y", 1e-4f, true, 1},
  };
  for (const Case& c : cases) {
    Motion m(Kind(9) | kPacketTranslates);
    Vector4 goal{0.0f, 0.0f, 0.0f, 1.0f};
    (&goal.x)[c.axis] = 10.0f;
    m.s.agent->move_record->target = goal;
    if (c.axis != 2) {
      // Rows x, y, z (forward) and the origin: forward along x, or along y with the up along -z.
      const f32 along_x[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
      const f32 along_y[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
      Matrix4x4 facing;
      for (u32 i = 0; i < 16; ++i) facing.m[i] = c.axis == 0 ? along_x[i] : along_y[i];
      SetPlaceMatrix(m.s.context->place, &facing);
    }
    m.s.agent->mover->steered_speed = c.speed;
    if (FUN_00231050(m.s.agent, m.s.r, m.s.clock) != 0) QT_FAIL(c.label);
    if (m.Moved() != c.moved) QT_FAIL(c.label);
    if ((m.s.agent->prototype.flags & kNodePlacedByMotion) == 0) QT_FAIL(c.label);
  }
  // Inside the arrival radius (squared) the step ends before it turns or moves.
  struct Arrival {
    const char* label;
    f32 x, radius;
    s32 result;
    u32 kind = 9;
    bool dynamic = false;
  } arrivals[] = {
      {"inside", 9.0f, 2.0f, 1},
      {"at the radius", 9.0f, 1.0f, 0},
      {"inside a radius of 1", 9.5f, 1.0f, 1},
      {"kind 10 inside", 9.0f, 2.0f, 1, 10},
      {"kind 10 on a dynamic body inside", 9.0f, 2.0f, 1, 10, true},
      {"kind 13 inside", 9.0f, 2.0f, 1, 13},
  };
  for (const Arrival& c : arrivals) {
    Motion m(Kind(c.kind) | kPacketTranslates);
    if (c.dynamic) {
      RigidBody* b = qt::NewRecord<RigidBody>();
      InitIdentityMatrix(&b->body_to_world);
      m.Body()->dynamic_body = GuestAddress(b);
    }
    qt::SetPlacePosition(m.s.context, c.x, 0.0f, 0.0f);
    m.s.r->arrival_distance = c.radius;
    m.s.agent->mover->steered_speed = 1.0f;
    if (FUN_00231050(m.s.agent, m.s.r, m.s.clock) != c.result) QT_FAIL(c.label);
    if ((m.Here().x == c.x) != (c.result == 1)) QT_FAIL(c.label);
  }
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

  // The goal ahead on the right: the yaw torque is k x an eighth of a turn, the angle taken between
  // unit vectors; the level goal leaves no upright torque.
  Motion ahead(Kind(10) | kPacketTranslates);
  RigidBody* c = qt::NewRecord<RigidBody>();
  c->mass = 2.0f;
  InitIdentityMatrix(&c->body_to_world);
  ahead.Body()->dynamic_body = GuestAddress(c);
  ahead.physics->tuning[0] = 0.5f;
  ahead.s.agent->move_record->target = Vector4{10.0f, 0.0f, 10.0f, 1.0f};
  QT_EXPECT_EQ(FUN_00231050(ahead.s.agent, ahead.s.r, ahead.s.clock), 0);
  const f32 eighth = gm::Abs(c->frame_torque.y) - gm::Abs(k) * 0.7853982f;
  QT_EXPECT_TRUE(eighth < 0.05f && eighth > -0.05f);
  QT_EXPECT_TRUE(Near(c->frame_torque.x, 0.0f) && Near(c->frame_torque.z, 0.0f));

  // The goal ahead and above, (0, 10, 10): no yaw (the heading is already straight), the upright
  // normal n = (0, h, -h) and the upright torque k x (the body's up x n), for a body upright (up
  // (0, 1, 0): (-h, 0, 0)) or rolled a quarter about its forward (up (-1, 0, 0): (0, -h, -h)).
  const f32 h = 0.70710677f;
  struct Upright {
    const char* label;
    Vector4 x, up;  // the body matrix's first two rows; its forward stays z
    Vector4 torque;
  } uprights[] = {
      {"an upright body", {1, 0, 0, 0}, {0, 1, 0, 0}, {-k * h, 0, 0, 0}},
      {"a body rolled a quarter", {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, -k * h, -k * h, 0}},
  };
  for (const Upright& u : uprights) {
    Motion above(Kind(10) | kPacketTranslates);
    RigidBody* d = qt::NewRecord<RigidBody>();
    d->mass = 2.0f;
    InitIdentityMatrix(&d->body_to_world);
    f32* rows = d->body_to_world.m;
    rows[0] = u.x.x, rows[1] = u.x.y, rows[2] = u.x.z;
    rows[4] = u.up.x, rows[5] = u.up.y, rows[6] = u.up.z;
    above.Body()->dynamic_body = GuestAddress(d);
    above.physics->tuning[0] = 0.5f;
    above.s.agent->move_record->target = Vector4{0.0f, 10.0f, 10.0f, 1.0f};
    if (FUN_00231050(above.s.agent, above.s.r, above.s.clock) != 0) QT_FAIL(u.label);
    const Vector4& t = d->frame_torque;
    if (!Near(t.x, u.torque.x) || !Near(t.y, u.torque.y) || !Near(t.z, u.torque.z)) QT_FAIL(u.label);
  }
}

QT_TEST(MotionKinds, ADynamicBodyIsPushedAlongTheNodesForward) {
  // The push is mass x forward x 2 x the current speed, forward the node's own Z row (here turned a
  // quarter about y or about x), whatever way the body's matrix faces.
  const f32 h = 0.70710677f;
  const Vector4 turns[] = {{0.0f, h, 0.0f, h}, {h, 0.0f, 0.0f, h}};
  for (const Vector4& turn : turns) {
    Motion m(Kind(12) | kPacketTranslates);
    RigidBody* b = qt::NewRecord<RigidBody>();
    b->mass = 2.0f;
    InitIdentityMatrix(&b->body_to_world);
    m.Body()->dynamic_body = GuestAddress(b);
    m.s.agent->mover->speed = 3.0f;
    ObjectPlace* place = m.s.context->place;
    place->rotation = turn;
    place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
    QT_EXPECT_EQ(FUN_00231050(m.s.agent, m.s.r, m.s.clock), 0);
    RotateAndTranslate(place);
    const f32* f = &place->matrix.m[8];
    QT_EXPECT_TRUE(Near(gm::Abs(f[0]) + gm::Abs(f[1]), 1.0f));  // forward left the z axis
    QT_EXPECT_TRUE(Near(b->frame_force.x, 12.0f * f[0]));
    QT_EXPECT_TRUE(Near(b->frame_force.y, 12.0f * f[1]));
    QT_EXPECT_TRUE(Near(b->frame_force.z, 12.0f * f[2]));
  }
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
  // The most drag is 0.9 to the bit: 10 - 10 x 0x3F666666, both rounded toward zero, and 1 less
  // 0x3F666666 exactly (one bit less drag would leave 0x3DCCCCD8).
  PacketFlightRecord* physics = InitPacketFlightRecord(qt::NewRecord<PacketFlightRecord>());
  Mover* mover = qt::NewRecord<Mover>();
  physics->tuning[2] = 1.0f;
  mover->steered_speed = 10.0f;
  QT_EXPECT_EQ(__builtin_bit_cast(u32, FUN_0020f950_n32(physics, mover, 1.0f)), 0x3F800008u);
  mover->steered_speed = 1.0f;
  QT_EXPECT_EQ(__builtin_bit_cast(u32, FUN_0020f950_n32(physics, mover, 1.0f)), 0x3DCCCCD0u);
}

QT_TEST(MotionKinds, TheSteeringTurnsUpAxisAndTheTilt) {
  // The goal straight ahead (0, 0, 10), a whole turn and target speed 10 without drag. Rolled an
  // eighth about its forward, the node keeps its own up through the turn on a tilting body (a body
  // with no owner, which the tilt leaves unturned) and takes the world's in kinds 10 and 12. A
  // tilting body of up (0, 0.8, 0.6) turns the node first (forward x × up = (0, -0.6, 0.8), nudged
  // 0.07 down that up): the step goes along the forward after the tilt.
  const f32 h = 0.70710677f;
  const Vector4 eighth{0.0f, 0.0f, 0.38268343f, 0.9238795f};
  const Vector4 level{0.0f, 0.0f, 0.0f, 1.0f};
  struct Case {
    const char* label;
    u32 kind;
    u32 body_f;
    bool owned;
    Vector4 body_up, turn;
    Vector4 at;  // where the node stands
    Vector4 up;  // its matrix's up row
  } cases[] = {
      {"kind 9 on a tilting body: its own up", 9, 1u << 27, false, {0, 1, 0, 1}, eighth, {0, 0, 10, 1},
       {-h, h, 0, 0}},
      {"kind 10: the world's up", 10, 0, false, {0, 1, 0, 1}, eighth, {0, 0, 10, 1}, {0, 1, 0, 0}},
      {"kind 12: the world's up", 12, 0, false, {0, 1, 0, 1}, eighth, {0, 0, 10, 1}, {0, 1, 0, 0}},
      {"kind 9 on a tilted body: forward after the tilt", 9, 1u << 27, true, {0, 0.8f, 0.6f, 1}, level,
       {0, -6.0f - 0.056f, 8.0f - 0.042f, 1}, {0, 0.8f, 0.6f, 0}},
  };
  for (const Case& c : cases) {
    Motion m(Kind(c.kind) | kPacketTranslates);
    m.physics->tuning[0] = 1.0f;
    m.s.agent->mover->steered_speed = 10.0f;
    m.s.agent->move_record->target = Vector4{0.0f, 0.0f, 10.0f, 1.0f};
    ObjectPlace* place = m.s.context->place;
    place->rotation = c.turn;
    place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
    if (c.body_f != 0) {
      ObjectRigidBody* body = m.Body();
      body->up = c.body_up;
      body->flags_f = c.body_f;
      if (c.owned) body->owner_node = GuestAddress(m.s.agent);
    }
    if (FUN_00231050(m.s.agent, m.s.r, m.s.clock) != 0) QT_FAIL(c.label);
    const Vector4 at = m.Here();
    if (!Near(at.x, c.at.x) || !Near(at.y, c.at.y) || !Near(at.z, c.at.z)) QT_FAIL(c.label);
    RotateAndTranslate(place);
    const f32* up = &place->matrix.m[4];
    if (!Near(up[0], c.up.x) || !Near(up[1], c.up.y) || !Near(up[2], c.up.z)) QT_FAIL(c.label);
  }
}

QT_TEST(MotionKinds, TheSpringStep) {
  // From the origin toward (10, 0, 0) over one second, stiffness A, damping or limit B, start
  // velocity v0 along x (y for the vertical case): Q = P + v dt after v += (a - B v) dt (B >= 0) or
  // v += a dt (B < 0, held to -B). The trajectory's goal is Q before any snap.
  constexpr u32 kSnaps = 1u << 1;
  struct Case {
    const char* label;
    f32 a, b;
    Vector4 v0, start, goal;
    u32 physics, node;  // snap flag, no-vertical flag
    u8 placement;
    f32 arrival;
    s32 result;
    Vector4 q;       // the trajectory's goal
    Vector4 at;      // where the node stands after
    f32 acc_x;       // the record's acceleration
    bool placed;     // node flag bit 4
  } cases[] = {
      {"damping 0.5: a - B v", 1, 0.5f, {2, 2, 2, 1}, {0, 0, 0, 1}, {10, 10, 10, 1}, 0, 0, kPlacesItself, 0, 0,
       {11, 11, 11, 1}, {11, 11, 11, 1}, 9, true},
      {"damping 0 integrates a", 1, 0, {2, 0, 0, 1}, {0, 0, 0, 1}, {10, 0, 0, 1}, 0, 0, kPlacesItself, 0, 0,
       {12, 0, 0, 1}, {12, 0, 0, 1}, 10, true},
      {"a limit of 30 not reached", 1, -30, {2, 2, 2, 1}, {0, 0, 0, 1}, {10, 10, 10, 1}, 0, 0, kPlacesItself, 0, 0,
       {12, 12, 12, 1}, {12, 12, 12, 1}, 10, true},
      {"held to a limit of 3", 1, -3, {0, 0, 0, 1}, {0, 0, 0, 1}, {10, 10, 10, 1}, 0, 0, kPlacesItself, 0, 0,
       {1.7320508f, 1.7320508f, 1.7320508f, 1}, {1.7320508f, 1.7320508f, 1.7320508f, 1}, 10, true},
      {"no vertical steering", 1, 0, {0, 1, 0, 1}, {0, 0, 0, 1}, {10, 4, 0, 1}, 0, 1u << 2, kPlacesItself, 0, 0,
       {10, 1, 0, 1}, {10, 1, 0, 1}, 10, true},
      {"vertical steering", 1, 0, {0, 1, 0, 1}, {0, 0, 0, 1}, {10, 4, 0, 1}, 0, 0, kPlacesItself, 0, 0,
       {10, 5, 0, 1}, {10, 5, 0, 1}, 10, true},
      {"inside the arrival radius: at Q", 0.5f, 0, {0, 0, 0, 1}, {0, 0, 0, 1}, {10, 0, 0, 1}, 0, 0, kPlacesItself,
       25.5f, 1,
       {5, 0, 0, 1}, {5, 0, 0, 1}, 5, false},
      {"inside an arrival radius of 1", 0.95f, 0, {0, 0, 0, 1}, {0, 0, 0, 1}, {10, 0, 0, 1}, 0, 0, kPlacesItself,
       1, 1, {9.5f, 0, 0, 1}, {9.5f, 0, 0, 1}, 9.5f, false},
      {"at the arrival radius: not arrived", 0.5f, 0, {0, 0, 0, 1}, {0, 0, 0, 1}, {10, 0, 0, 1}, 0, 0, kPlacesItself,
       25, 0, {5, 0, 0, 1}, {5, 0, 0, 1}, 5, true},
      {"snap on every axis: arrived", 1, 0, {2, 0, 0, 1}, {0, 0, 0, 1}, {10, 0, 0, 1}, kSnaps, 0, kPlacesItself, 0, 1,
       {12, 0, 0, 1}, {10, 0, 0, 1}, 10, false},
      {"snap on x and y", 0.5f, 0, {8, 8, 0, 1}, {0, 0, 0, 1}, {10, 10, 20, 1}, kSnaps, 0, kPlacesItself, 0, 0,
       {13, 13, 10, 1}, {10, 10, 10, 1}, 5, true},
      {"snap on z", 0.5f, 0, {0, 0, 8, 1}, {0, 0, 0, 1}, {20, 0, 10, 1}, kSnaps, 0, kPlacesItself, 0, 0,
       {10, 0, 13, 1}, {10, 0, 10, 1}, 10, true},
      {"snap: a step as long as the gap but away from it", 0, 0, {-10, -10, -10, 1}, {0, 0, 0, 1}, {10, 10, 10, 1},
       kSnaps, 0, kPlacesItself, 0, 0, {-10, -10, -10, 1}, {-10, -10, -10, 1}, 0, true},
      {"snap, placement mode 3: not placed", 1, 0, {2, 0, 0, 1}, {0, 0, 0, 1}, {10, 0, 0, 1}, kSnaps, 0, 3, 0, 1,
       {12, 0, 0, 1}, {0, 0, 0, 1}, 10, false},
      {"settled short of the goal: at the goal", 0, 0, {0.2f, 0, 0, 1}, {9.5f, 0, 0, 1}, {10, 0, 0, 1}, 0, 0,
       kPlacesItself, 0, 1, {9.7f, 0, 0, 1}, {10, 0, 0, 1}, 0, false},
      {"not settled: at Q", 1, 0, {0.3f, 0, 0, 1}, {10, 0, 0, 1}, {10, 0, 0, 1}, 0, 0, kPlacesItself, 0, 0,
       {10.3f, 0, 0, 1}, {10.3f, 0, 0, 1}, 0, true},
      {"the acceleration counts toward settling: 0.125", 1, 0, {0, 0, 0, 1}, {9.75f, 0, 0, 1}, {10, 0, 0, 1}, 0, 0,
       kPlacesItself, 0, 0, {10, 0, 0, 1}, {10, 0, 0, 1}, 0.25f, true},
  };
  for (const Case& c : cases) {
    Motion m(Kind(3) | kPacketTranslates);
    qt::SetPlacePosition(m.s.context, c.start.x, c.start.y, c.start.z);
    m.s.agent->move_record->target = c.goal;
    m.physics->tuning[0] = c.a;
    m.physics->tuning[1] = c.b;
    m.physics->flags |= c.physics;
    m.s.agent->prototype.flags |= c.node;
    m.s.r->pose = c.placement;
    m.s.r->arrival_distance = c.arrival;
    Mover* mover = m.s.agent->mover;
    mover->velocity = c.v0;
    if (FUN_00231050(m.s.agent, m.s.r, m.s.clock) != c.result) QT_FAIL(c.label);
    const Vector4& q = m.Pose()->position;
    if (!Near(q.x, c.q.x) || !Near(q.y, c.q.y) || !Near(q.z, c.q.z)) QT_FAIL(c.label);
    const Vector4 at = m.Here();
    if (!Near(at.x, c.at.x) || !Near(at.y, c.at.y) || !Near(at.z, c.at.z)) QT_FAIL(c.label);
    if (!Near(m.physics->vector.x, c.acc_x)) QT_FAIL(c.label);
    if (mover->previous_velocity.x != c.v0.x || mover->previous_velocity.y != c.v0.y) QT_FAIL(c.label);
    if (((m.s.agent->prototype.flags & kNodePlacedByMotion) != 0) != c.placed) QT_FAIL(c.label);
  }
  // The start is synced from a newer matrix: P = (2, 0, 0), so Q = 2 + (10 - 2) x 0.5 = 6.
  Motion m(Kind(3) | kPacketTranslates);
  ObjectPlace* place = m.s.context->place;
  RotateAndTranslate(place);
  place->matrix.m[12] = 2.0f;
  place->flags |= kPlaceTranslationNewer;
  m.physics->tuning[0] = 0.5f;
  QT_EXPECT_EQ(FUN_00231050(m.s.agent, m.s.r, m.s.clock), 0);
  QT_EXPECT_TRUE(Near(m.Pose()->position.x, 6.0f));
}

QT_TEST(MotionKinds, TheLaunchStep) {
  // Thrown from the origin at (2, 4, 0) under gravity 2, one second of the flight gone: Q is
  // (2, 3, 0) (the velocity before this frame's gravity, less g dt² / 2), the velocity's y 2.
  const f32 h = 0.70710677f;
  struct Case {
    const char* label;
    u32 bits;
    f32 duration, arrival;
    Vector4 goal;
    s32 result;
    Vector4 at;
    bool turned;  // the node took the turn goal
  } cases[] = {
      {"in flight: at Q", 0, 2, 0, {10, 0, 0, 1}, 0, {2, 3, 0, 1}, false},
      {"an arrival radius reached: at Q", 0, 0, 1, {2.5f, 3, 0, 1}, 1, {2, 3, 0, 1}, false},
      {"at the arrival radius: flying on", 0, 0, 1, {3, 3, 0, 1}, 0, {2, 3, 0, 1}, false},
      {"landed with bit 17: the turn goal", 1u << 17, 1, 0, {10, 0, 0, 1}, 1, {10, 0, 0, 1}, true},
      {"landed without bit 17: no turn", 0, 1, 0, {10, 0, 0, 1}, 1, {10, 0, 0, 1}, false},
      {"landed with bits 17 and 8: no turn", (1u << 17) | (1u << 8), 1, 0, {10, 0, 0, 1}, 1, {10, 0, 0, 1}, false},
  };
  for (const Case& c : cases) {
    Motion m(Kind(4) | kPacketTranslates | c.bits);
    m.physics->tuning[2] = 2.0f;
    m.s.agent->move_record->target = c.goal;
    m.s.agent->turn_record->target = Vector4{0.0f, h, 0.0f, h};
    m.s.r->arrival_distance = c.arrival;
    Mover* mover = m.s.agent->mover;
    mover->duration = c.duration;
    mover->velocity = Vector4{2.0f, 4.0f, 0.0f, 1.0f};
    GetContextClock(m.s.context)->time = m.s.r->packet_start + 4;
    if (FUN_00231050(m.s.agent, m.s.r, m.s.clock) != c.result) QT_FAIL(c.label);
    const Vector4 at = m.Here();
    if (!Near(at.x, c.at.x) || !Near(at.y, c.at.y) || !Near(at.z, c.at.z)) QT_FAIL(c.label);
    if (!Near(mover->velocity.y, 2.0f) || mover->previous_velocity.y != 4.0f) QT_FAIL(c.label);
    if (((mover->flags & kMoverTurnDone) != 0) != (c.result == 1)) QT_FAIL(c.label);
    const u32 flags = m.s.agent->prototype.flags;
    if (((flags & kNodePlacedByMotion) != 0) != (c.result == 0) || (flags & kAgentInterpolated) == 0)
      QT_FAIL(c.label);
    ObjectPlace* place = m.s.context->place;
    SyncPlaceRotation(place);
    if (Near(place->rotation.y, h) != c.turned) QT_FAIL(c.label);
  }
}

QT_TEST(MotionKinds, SteeringTurnsDragsAndMoves) {
  // Facing +z at the origin, the goal at (10, 0, 0) on the right, target speed 10, a whole turn
  // (A = 1 over one second): the turn measure is 1, so drag C takes C x 100 of the speed (at most
  // 0.9) and the step is along +x. The plain steering keeps the velocity's y and adds the step's; a
  // tilting body (flag F bit 27, upright) is first nudged 0.07 down its up axis and sets the whole
  // velocity only after a frame with contact (flag G bit 24). Where the step writes the velocity's
  // w, it is forward's (0, a rotation row's); elsewhere the w of 1 before stays.
  struct Case {
    const char* label;
    u32 kind;
    f32 drag;
    u32 body_f, body_g;  // a body's flags: a contact mode holds the step to the radius 2
    s32 stamp;           // the node's last frame: 0 never updated (dt 0)
    Vector4 at;          // where the node stands
    Vector4 v;           // its velocity after, w included
    Vector4 goal = {10, 0, 0, 1};
  } cases[] = {
      {"kind 9: a drag of 0.2", 9, 0.002f, 0, 0, -4, {8, 0, 0, 1}, {8, 3, 0, 0}},
      {"kind 11: at most 0.9", 11, 0.01f, 0, 0, -4, {1, 0, 0, 1}, {1, 3, 0, 0}},
      {"kind 9 on a colliding body: held to the radius", 9, 0.002f, 1, 0, -4, {2, 0, 0, 1}, {8, 3, 0, 0}},
      {"kind 9 on a tilting body after contact", 9, 0.002f, 1u << 27, 1u << 24, -4, {8, -0.07f, 0, 1},
       {8, 0, 0, 0}},
      {"kind 9 on a tilting body without contact", 9, 0.002f, 1u << 27, 0, -4, {8, -0.07f, 0, 1}, {8, 3, 0, 1}},
      // An eighth of a turn (h = 1 - cos 45) without drag: the speed stays 10.
      {"kind 11 on a tilting body without contact, the goal ahead on the right", 11, 0, 1u << 27, 0, -4,
       {7.0710678f, -0.07f, 7.0710678f, 1}, {7.0710678f, 3, 7.0710678f, 1}, {10, 0, 10, 1}},
      {"kind 9, a node never updated: no turn, no step", 9, 0.002f, 0, 0, 0, {0, 0, 0, 1}, {0, 3, 10, 0}},
      {"kind 10 without a dynamic body: the velocity kept", 10, 0.002f, 0, 0, -4, {8, 0, 0, 1}, {0, 3, 0, 1}},
      {"kind 12 the same", 12, 0.01f, 0, 0, -4, {1, 0, 0, 1}, {0, 3, 0, 1}},
      {"kind 10 on a body without a dynamic one", 10, 0.002f, 1u << 20, 0, -4, {8, 0, 0, 1}, {0, 3, 0, 1}},
  };
  for (const Case& c : cases) {
    Motion m(Kind(c.kind) | kPacketTranslates);
    m.physics->tuning[0] = 1.0f;
    m.physics->tuning[2] = c.drag;
    Mover* mover = m.s.agent->mover;
    mover->steered_speed = 10.0f;
    mover->velocity = Vector4{0.0f, 3.0f, 0.0f, 1.0f};
    m.s.agent->move_record->target = c.goal;
    m.s.agent->prototype.base.stamp = c.stamp == 0 ? 0u : static_cast<u32>(m.s.clock->time + c.stamp);
    if (c.body_f != 0) {
      ObjectRigidBody* body = m.Body();
      body->flags_f = c.body_f;
      body->flags_g = c.body_g;
      body->owner_node = GuestAddress(m.s.agent);
    }
    if (FUN_00231050(m.s.agent, m.s.r, m.s.clock) != 0) QT_FAIL(c.label);
    const Vector4 at = m.Here();
    if (!Near(at.x, c.at.x) || !Near(at.y, c.at.y) || !Near(at.z, c.at.z)) QT_FAIL(c.label);
    RotateAndTranslate(m.s.context->place);  // the move marks the position newer: the matrix follows
    if (!Near(m.s.context->place->matrix.m[12], c.at.x)) QT_FAIL(c.label);
    const Vector4& v = mover->velocity;
    if (!Near(v.x, c.v.x) || !Near(v.y, c.v.y) || !Near(v.z, c.v.z) || v.w != c.v.w) QT_FAIL(c.label);
    const bool plain = c.kind == 9 || c.kind == 11;
    const f32 speed = c.drag == 0.0f ? 10.0f : c.drag < 0.005f ? 8.0f : 1.0f;
    if (c.stamp != 0 && !Near(mover->speed, speed)) QT_FAIL(c.label);
    if (plain && mover->previous_velocity.y != 3.0f) QT_FAIL(c.label);
  }
  // Banking: h 1 at a bank rate B of 100 degrees is held to the limit D, 30 degrees about forward.
  {
    Motion m(Kind(9) | kPacketTranslates);
    m.physics->tuning[0] = 1.0f;
    m.physics->tuning[1] = 100.0f;
    m.physics->tuning[3] = 30.0f;
    m.s.agent->mover->steered_speed = 10.0f;
    QT_EXPECT_EQ(FUN_00231050(m.s.agent, m.s.r, m.s.clock), 0);
    RotateAndTranslate(m.s.context->place);
    QT_EXPECT_TRUE(Near(m.s.context->place->matrix.m[5], 0.8660254f));
  }
  // Pitched a quarter about x with the goal straight above, nothing turns: the velocity's y gains
  // s x forward's y and the step goes along forward.
  {
    const f32 h = 0.70710677f;
    Motion m(Kind(9) | kPacketTranslates);
    m.s.agent->move_record->target = Vector4{0.0f, 10.0f, 0.0f, 1.0f};
    ObjectPlace* place = m.s.context->place;
    place->rotation = Vector4{h, 0.0f, 0.0f, h};
    place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
    Mover* mover = m.s.agent->mover;
    mover->steered_speed = 10.0f;
    mover->velocity = Vector4{0.0f, 3.0f, 0.0f, 1.0f};
    QT_EXPECT_EQ(FUN_00231050(m.s.agent, m.s.r, m.s.clock), 0);
    RotateAndTranslate(place);
    const f32 fy = place->matrix.m[9];
    QT_EXPECT_TRUE(Near(gm::Abs(fy), 1.0f));
    QT_EXPECT_TRUE(Near(mover->velocity.y, 3.0f + 10.0f * fy));
    QT_EXPECT_TRUE(Near(m.Here().y, 10.0f * fy));
  }
  // Kinds the move step has no step for end at once.
  const u32 others[] = {0, 1, 2, 5, 6, 7, 8, 14, 15};
  for (u32 kind : others) {
    Motion m(Kind(kind) | kPacketTranslates);
    m.s.agent->mover->steered_speed = 10.0f;
    if (FUN_00231050(m.s.agent, m.s.r, m.s.clock) != 1 || m.Here().x != 0.0f) QT_FAIL("a kind without a step");
  }
}

QT_TEST(MotionKinds, SurfaceWalkingModes) {
  // Target speed 3 over one second, A = 1 (the whole turn). Straight mode without a body or on an
  // upright one with the goal not below: turned to face (10, 0, 0), the step s x forward. Surface
  // mode on an up of y 0.3 (not above 0.3): n = (0, 1, 0) with the box centre one radius (2) above
  // the origin, the travel Dir - n. A tilted n (0, 0.8, 0.6) and a goal below whose direction
  // points down once negated: c = |0.5 - |0.5 - 0.8|| x 8 + 2 = 3.6 and V = (Dir - c n) / 2. On n
  // (0, 0.6, 0.8) (an up of (0, 0.3, 0.4)) heading up to (0, 8, 6) from m at the origin: Dir - n =
  // (0, 0.2, -0.2). The surface turn from level to the wanted rows (side, Dir, -n) is a third of a
  // whole turn; A = 0.5 takes half of it (by hand: forward (1, -2, 2) / 3). The straight step
  // writes forward's w (0) into the velocity, the surface step 1.
  const f32 h = 0.70710677f;
  struct Case {
    const char* label;
    bool body;
    Vector4 up, centre, start, goal;
    f32 a;
    Vector4 v;        // the velocity, w included
    Vector4 step;     // the move over the second
    Vector4 forward;  // the matrix's Z row after (the surface turn puts it along -n)
    Vector4 turn = {0.0f, 0.0f, 0.0f, 1.0f};  // the quaternion before, newer than the matrix
  } cases[] = {
      {"no body: straight", false, {0, 1, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {10, 0, 0, 1}, 1, {3, 1, 0, 0},
       {3, 0, 0, 1}, {1, 0, 0, 0}},
      {"upright, goal level: straight", true, {0, 1, 0, 1}, {0, 2, 0, 1}, {0, 0, 0, 1}, {10, 0, 0, 1}, 1,
       {3, 1, 0, 0}, {3, 0, 0, 1}, {1, 0, 0, 0}},
      {"up a bit above 0.3: straight", true, {0, __builtin_bit_cast(f32, 0x3E99999Bu), 0, 1}, {0, 2, 0, 1},
       {0, 0, 0, 1}, {10, 0, 0, 1}, 1, {3, 1, 0, 0}, {3, 0, 0, 1}, {1, 0, 0, 0}},
      {"up 0.3: on the surface", true, {0, 0.3f, 0, 1}, {0, 2, 0, 1}, {0, 0, 0, 1}, {10, 0, 0, 1}, 1,
       {3, -3, 0, 1}, {3, -3, 0, 1}, {0, -1, 0, 0}},
      {"up 0.3, half the turn", true, {0, 0.3f, 0, 1}, {0, 2, 0, 1}, {0, 0, 0, 1}, {10, 0, 0, 1}, 0.5f,
       {3, -3, 0, 1}, {3, -3, 0, 1}, {1.0f / 3, -2.0f / 3, 2.0f / 3, 0}},
      {"up 0.3, no turn of a quaternion newer than the matrix", true, {0, 0.3f, 0, 1}, {0, 2, 0, 1},
       {0, 0, 0, 1}, {10, 0, 0, 1}, 0, {3, -3, 0, 1}, {3, -3, 0, 1}, {1, 0, 0, 0}, {0, h, 0, h}},
      {"tilted, heading down", true, {0, 0.8f, 0.6f, 1}, {0, 1.6f, 1.2f, 1}, {0, 1, 0, 1}, {0, 0.5f, 10, 1}, 0,
       {0, 3 * -1.4649688f, 3 * -1.5793762f, 1}, {0, 3 * -1.4649688f, 3 * -1.5793762f, 1}, {0, 0, 1, 0}},
      {"tilted, heading up", true, {0, 0.3f, 0.4f, 1}, {0, 1.2f, 1.6f, 1}, {0, 0, 0, 1}, {0, 8, 6, 1}, 0,
       {0, 0.6f, -0.6f, 1}, {0, 0.6f, -0.6f, 1}, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    Motion m(Kind(13) | kPacketTranslates);
    if (c.body) {
      ObjectRigidBody* body = m.Body();
      body->up = c.up;
    }
    auto* box = reinterpret_cast<Vector4*>(m.s.context->collision.world_box);
    box[0] = Vector4{c.centre.x - 1.0f, c.centre.y - 1.0f, c.centre.z - 1.0f, 1.0f};
    box[1] = Vector4{c.centre.x + 1.0f, c.centre.y + 1.0f, c.centre.z + 1.0f, 1.0f};
    qt::SetPlacePosition(m.s.context, c.start.x, c.start.y, c.start.z);
    ObjectPlace* place = m.s.context->place;
    place->rotation = c.turn;
    place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
    m.s.agent->move_record->target = c.goal;
    m.physics->tuning[0] = c.a;
    m.physics->tuning[2] = 0.5f;  // kind 13 has no drag
    Mover* mover = m.s.agent->mover;
    mover->steered_speed = 3.0f;
    mover->velocity = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
    if (FUN_00231050(m.s.agent, m.s.r, m.s.clock) != 0) QT_FAIL(c.label);
    const Vector4& v = mover->velocity;
    if (!Near(v.x, c.v.x) || !Near(v.y, c.v.y) || !Near(v.z, c.v.z) || v.w != c.v.w || mover->speed != 3.0f)
      QT_FAIL(c.label);
    if (mover->previous_velocity.y != 1.0f) QT_FAIL(c.label);
    const Vector4 at = m.Here();
    if (!Near(at.x, c.start.x + c.step.x) || !Near(at.y, c.start.y + c.step.y) || !Near(at.z, c.start.z + c.step.z))
      QT_FAIL(c.label);
    RotateAndTranslate(place);
    const f32* f = &place->matrix.m[8];
    if (!Near(f[0], c.forward.x) || !Near(f[1], c.forward.y) || !Near(f[2], c.forward.z)) QT_FAIL(c.label);
  }
}
