// The look controller's frames: targets ahead and aside of the facing, the game-flow states that
// rest the look, crouching, the pitch and yaw limits, holds relaxing the look and the look joints'
// rate, the look-at rotation and the type-5 head's turn, on kit characters with a reference joint
// and a head tracker.
#include "game/agents/head_tracking.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi_animator.h"
#include "game/camera/follow_camera_rig.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/look_controller.h"
#include "game/character/look_joints.h"
#include "game/character/part_operations.h"
#include "game/core/clock.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"
#include "game/vehicles/vehicle_base.h"

namespace {

struct Looking {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  LookController* look;
  HeadTrackingController* tracker;
  TimeClock clock;
};

// A type-0 character facing +z with its reference joint 1.5 above its feet (none for `joint`
// false: no animator) and a head tracker that is tracking.
Looking NewLooking(s32 type = 0, bool joint = true) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  qr::guest::TicksToTime() = 9000.0f;
  Looking l{qt::NewCharacter(type), nullptr, nullptr, nullptr, TimeClock{1, 0, 150}};
  l.x = reinterpret_cast<PlayableCharacterContext*>(l.o.agent);
  l.look = static_cast<LookController*>(l.x->look_part);
  if (joint) qt::SetKeyPointPose(l.o.context, 0, Vector4{0.0f, 1.5f, 0.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f});
  qt::KitObjectNode* node = qt::NewObjectNode(0, 0, false);
  qt::AddNodeToContext(l.o.context, &node->base);
  l.tracker = qt::NewRecord<HeadTrackingController>();
  l.tracker->state = kHeadActive;
  *GuestPointer<u32>(GuestAddress(node) + 268) = GuestAddress(l.tracker);
  return l;
}

// A target 5 units away at `degrees` off the facing, level with the reference joint.
void Track(Looking& l, f32 sine, f32 cosine) {
  InstanceContext* target = qt::NewPlacedContext(l.o.context->chunk, 5.0f * sine, 1.5f, 5.0f * cosine);
  l.tracker->target = AddReference(target);
}

void Frames(Looking& l, s32 n) {
  for (s32 i = 0; i < n; ++i) {
    FUN_001308c8(l.x, &l.clock);
    l.clock.time += l.clock.delta;
  }
}

void UseFlowState(u32 state) {
  auto* controller = static_cast<u8*>(qt::NewBlock(16));
  *reinterpret_cast<u64*>(controller + game_controller::kStateWord) = static_cast<u64>(state) << 44;
  qr::guest::GameController() = GuestAddress(controller);
}

}  // namespace

QT_TEST(LookController, TargetsAheadAreFollowed) {
  struct Case {
    const char* label;
    f32 sine, cosine;
    u32 pose;
    u32 flow;
    bool raised;
    bool follows;
  } cases[] = {
      {"a target 40 degrees aside is followed", 0.6428f, 0.7660f, 0, 0, false, true},
      {"a target 50 degrees aside is not", 0.7660f, 0.6428f, 0, 0, false, false},
      {"a crouching character ignores its target", 0.6428f, 0.7660f, 0x1, 0, false, false},
      {"the Title state rests the look and ends the raised look",
       0.6428f, 0.7660f, 0, game_controller::kTitle, true, false},
      {"the Watching state too", 0.6428f, 0.7660f, 0, game_controller::kWatching, true, false},
  };
  for (const Case& c : cases) {
    Looking l = NewLooking();
    Track(l, c.sine, c.cosine);
    CharacterBody(l.x)->requests |= c.pose;
    UseFlowState(c.flow);
    l.look->raised = c.raised ? 1 : 0;
    Frames(l, 60);
    const bool followed = l.look->yaw > 0.2f;
    const bool ok = followed == c.follows && l.look->raised == 0 && l.look->registered == 1 &&
                    (c.follows ? l.look->joints[2][1] > 0 : l.look->yaw < 0.01f && l.look->yaw > -0.01f) &&
                    (c.flow == 0 || l.look->has_target == 0);
    if (!ok) QT_FAIL(c.label);
  }
  // Without a tracked target nothing is followed and the look point is the origin.
  Looking l = NewLooking();
  Frames(l, 1);
  QT_EXPECT_EQ(l.look->has_target, 0u);
  QT_EXPECT_EQ(l.look->point.y, 0.0f);
}

QT_TEST(LookController, PitchAndYawLimits) {
  struct Case {
    const char* label;
    bool raised;
    f32 pitch_input, yaw_input;
    f32 start_pitch;
    f32 lowest_pitch, highest_pitch, lowest_yaw, highest_yaw;  // over the frames
  } cases[] = {
      {"looking up stops at 0.5", false, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f},
      {"looking down stops at -1.0", false, -1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f},
      {"looking aside stops at 1.0", false, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
      {"and at -1.0 the other way", false, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f},
      {"a pitch of 0.9 is held at 0.5", false, 0.0f, 0.0f, 0.9f, -1.0f, 0.5f, -1.0f, 1.0f},
      {"the raised look allows up to 1.0", true, 0.0f, 0.0f, 0.9f, 0.5f, 1.0f, -1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    Looking l = NewLooking();
    l.look->registered = 1;
    l.look->raised = c.raised ? 1 : 0;
    l.look->pitch = c.start_pitch;
    f32 lo_p = 9.0f, hi_p = -9.0f, lo_y = 9.0f, hi_y = -9.0f;
    const s32 frames = c.raised ? 1 : 90;
    for (s32 i = 0; i < frames; ++i) {
      l.look->inputs[0] = c.yaw_input;
      l.look->inputs[1] = c.pitch_input;
      FUN_00147618(l.look, &l.clock);
      if (l.look->pitch < lo_p) lo_p = l.look->pitch;
      if (l.look->pitch > hi_p) hi_p = l.look->pitch;
      if (l.look->yaw < lo_y) lo_y = l.look->yaw;
      if (l.look->yaw > hi_y) hi_y = l.look->yaw;
    }
    bool ok = lo_p >= c.lowest_pitch && hi_p <= c.highest_pitch && lo_y >= c.lowest_yaw && hi_y <= c.highest_yaw;
    // The inputs drive the angle to its limit.
    if (c.pitch_input > 0.0f) ok = ok && hi_p == 0.5f;
    if (c.pitch_input < 0.0f) ok = ok && lo_p == -1.0f;
    if (c.yaw_input < 0.0f) ok = ok && hi_y == 1.0f;
    if (c.yaw_input > 0.0f) ok = ok && lo_y == -1.0f;
    if (c.raised) ok = ok && hi_p > 0.5f;
    if (!ok) QT_FAIL(c.label);
  }
}

QT_TEST(LookController, HoldsRelaxTheLookAndJointsFollowAtALimitedRate) {
  Looking l = NewLooking();
  l.look->registered = 1;
  l.look->hold = 0.5f;
  l.look->pitch = 0.5f;
  l.look->yaw = -1.0f;
  l.look->inputs[0] = -1.0f;  // ignored while held
  FUN_00147618(l.look, &l.clock);
  QT_EXPECT_EQ(l.look->pitch, 0.0f);  // 32 radians a second: 0.53 in a frame
  QT_EXPECT_TRUE(l.look->yaw > -0.47f && l.look->yaw < -0.46f);
  s32 frames = 1;
  while (l.look->hold > 0.0f && frames < 100) {
    FUN_00147618(l.look, &l.clock);
    ++frames;
  }
  QT_EXPECT_TRUE(frames >= 30 && frames <= 31);  // 0.5 s of frames of 1/60 s
  QT_EXPECT_EQ(l.look->yaw, 0.0f);
  // Steering has resumed: the camera input turns the look again.
  FUN_00147618(l.look, &l.clock);
  QT_EXPECT_TRUE(l.look->yaw > 0.0f);
  // A joint a radian from its target follows at 1.6 radians a second: not there after 0.6 s,
  // there by 0.65 s (within a unit: a last unit's step, back in radians and out, truncates to 0).
  Looking m = NewLooking();
  m.look->registered = 1;
  m.look->joints[2][1] = -10430;
  for (s32 i = 0; i < 36; ++i) FUN_00147a88(m.look, &m.clock);
  QT_EXPECT_TRUE(m.look->joints[2][1] < 0);
  for (s32 i = 0; i < 3; ++i) FUN_00147a88(m.look, &m.clock);
  QT_EXPECT_TRUE(m.look->joints[2][1] >= -1 && m.look->joints[2][1] <= 0);
  // Before the controller joined the animation the relax step does nothing.
  Looking n = NewLooking();
  n.look->pitch = 0.5f;
  FUN_00147a88(n.look, &n.clock);
  QT_EXPECT_EQ(n.look->pitch, 0.5f);
}

namespace {

Matrix4x4 Identity() {
  Matrix4x4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

bool Near(const Vector4& q, f32 x, f32 y, f32 z, f32 w, f32 tolerance) {
  return gm::Abs(q.x - x) < tolerance && gm::Abs(q.y - y) < tolerance &&
         gm::Abs(q.z - z) < tolerance && gm::Abs(q.w - w) < tolerance;
}

}  // namespace

QT_TEST(LookJoints, LookJointsReadTheirSlotsByType) {
  struct Case {
    const char* label;
    s32 type;
    u8 id;
    s32 slot;  // -1: the joint is left alone
  } cases[] = {
      {"type 0: id 0 reads slot 0", 0, 0, 0},
      {"type 0: id 3 reads slot 3", 0, 3, 3},
      {"type 0: id 4 reads slot 4", 0, 4, 4},
      {"type 0: id 5 is not a look joint", 0, 5, -1},
      {"type 5: id 2 reads slot 1", 5, 2, 1},
      {"type 5: id 4 reads slot 2", 5, 4, 2},
      {"type 5: id 3 is not a look joint", 5, 3, -1},
      {"type 5: id 0 reads slot 0", 5, 0, 0},
      {"type 5: id 1 is not a look joint", 5, 1, -1},
      {"type 5: id 5 is not a look joint", 5, 5, -1},
      {"type 0: id 14 is not a look joint", 0, 14, -1},
      {"type 0: id 18 is not a look joint", 0, 18, -1},
  };
  for (const Case& c : cases) {
    Looking l = NewLooking(c.type);
    for (s32 s = 0; s < 5; ++s) l.look->joints[s][0] = 1000 * (s + 1);
    JointAnimator* j = qt::NewListenedJoint(c.id);
    j->flags = 0;
    Matrix4x4 m = Identity();
    const bool answered = FUN_001480b8(l.look, j, &m) == 1;
    bool ok = answered;
    if (c.slot < 0) {
      ok = ok && j->flags == 0;
    } else {
      // A rotation of 1000 (s + 1) units about x: sin of half the angle in x.
      const f32 half = static_cast<f32>(1000 * (c.slot + 1)) * 0.5f * 9.58738e-5f;
      const f32 sx = j->rotation.x;
      ok = ok && (j->flags & kJointRotation) != 0 && sx > half * 0.99f && sx < half * 1.01f;
    }
    if (!ok) QT_FAIL(c.label);
  }
  {
    // The offset is the rotation of the slot's three angles, x, y and z in that order.
    Looking l = NewLooking(0);
    l.look->joints[1][0] = 1000, l.look->joints[1][1] = 2000, l.look->joints[1][2] = 4000;
    JointAnimator* j = qt::NewListenedJoint(1);
    Matrix4x4 m = Identity();
    FUN_001480b8(l.look, j, &m);
    Vector4 q{};
    const s32 x = 1000, y = 2000, z = 4000;
    GetRotationXYZ(&q, &x, &y, &z);
    QT_EXPECT_TRUE(Near(j->rotation, q.x, q.y, q.z, q.w, 1e-6f));
  }
  // A joint whose node has no description is left alone, answered 1 too.
  Looking l = NewLooking(0);
  JointAnimator* j = qt::NewListenedJoint(0);
  j->flags = 0;
  GuestPointer<JointNode>(j->node)->joint = 0;
  Matrix4x4 m = Identity();
  QT_EXPECT_EQ(FUN_001480b8(l.look, j, &m), 1);
  QT_EXPECT_EQ(j->flags, 0u);
}

QT_TEST(LookJoints, TypeFiveHeadTurnsTowardItsLookPoint) {
  struct Case {
    const char* label;
    bool fixed;
    Vector4 point;
    s32 ticks;
    bool turns;
  } cases[] = {
      {"a point along the joint's axis gives no turn", true, {-5.0f, 2.0f, 0.0f, 1.0f}, 150, false},
      {"a frame of 0 ticks gives no turn", true, {0.0f, 2.0f, 5.0f, 1.0f}, 0, false},
      {"without a point the head looks 1,000 ahead", false, {-5.0f, 2.0f, 0.0f, 1.0f}, 150, true},
      {"a point aside turns the head", true, {0.0f, 2.0f, 5.0f, 1.0f}, 150, true},
  };
  for (const Case& c : cases) {
    Looking l = NewLooking(5);
    l.look->fixed = c.fixed ? 1 : 0;
    l.look->fixed_point = c.point;
    GetContextClock(l.o.context)->delta = c.ticks;
    JointAnimator* j = qt::NewListenedJoint(14);
    Matrix4x4 m = Identity();
    m.m[13] = 2.0f;
    FUN_001480b8(l.look, j, &m);
    // At most 1.3 radians a second: 1.3 / 60 in a frame, half of it in the quaternion.
    const f32 w = l.look->head.w;
    const bool turned = w < 0.99999f;
    const bool ok = turned == c.turns && m.m[13] == 2.0f && w > 0.9999f &&
                    (!c.turns || (l.look->head.y > 0.0f && m.m[0] < 1.0f));
    if (!ok) QT_FAIL(c.label);
  }
}


// The look-at rotation, in the character's frame, that turns a row of the joint's matrix (negated
// or not; a row outside 0 to 3 reads row 0) onto the direction from the joint to the target, a
// quarter turn in each case below; none when the row already points there. The character's place
// turns the row and carries the joint; the rotation's axis comes back into the character's frame.
QT_TEST(LookJoints, TheLookAtRotationTurnsARowOntoTheTarget) {
  const f32 h = 0.70711f;  // the sine and cosine of an eighth of a turn
  struct Case {
    const char* label;
    bool turned;  // the character at (3, 0, 0) turned a quarter about y, to face +x
    s32 row;
    u32 negate;
    Vector4 target;
    Vector4 q;
    f32 joint_x = 0.0f;  // the joint's translation x (its y is 2)
  } cases[] = {
      {"the negative x axis toward +z", false, 0, 1, {0, 2, 5, 1}, {0, h, 0, h}},
      {"the x axis toward +z", false, 0, 0, {0, 2, 5, 1}, {0, -h, 0, h}},
      {"the z axis toward +x", false, 2, 0, {5, 2, 0, 1}, {0, h, 0, h}},
      {"the y axis toward +z", false, 1, 0, {0, 2, 5, 1}, {h, 0, 0, h}},
      {"the translation row toward +z", false, 3, 0, {0, 2, 5, 1}, {h, 0, 0, h}},
      {"the translation row, the joint at (2, 2, 0), toward +z", false, 3, 0, {2, 2, 5, 1},
       {0.5f, -0.5f, 0, h}, 2.0f},
      {"the x axis up", false, 0, 0, {0, 7, 0, 1}, {0, 0, h, h}},
      {"row 4 reads row 0", false, 4, 1, {0, 2, 5, 1}, {0, h, 0, h}},
      {"row -1 reads row 0", false, -1, 1, {0, 2, 5, 1}, {0, h, 0, h}},
      {"along the axis: no turn", false, 0, 1, {-5, 2, 0, 1}, {0, 0, 0, 1}},
      {"turned, the negative x axis (now +z) up", true, 0, 1, {3, 7, 0, 1}, {0, 0, -h, h}},
  };
  const Vector4 quarter{0.0f, gm::Bits(0x3F3504F3u), 0.0f, gm::Bits(0x3F3504F3u)};
  for (const Case& c : cases) {
    Looking l = NewLooking(0);
    if (c.turned) {
      const Vector4 at{3.0f, 0.0f, 0.0f, 1.0f};
      l.o.context->place->MoveTo(&at);
      l.o.context->place->TurnTo(&quarter);
    }
    Matrix4x4 x = Identity();
    x.m[12] = c.joint_x;
    x.m[13] = 2.0f;
    Vector4 q{9.0f, 9.0f, 9.0f, 9.0f};
    FUN_00147dc0(l.look, &x, c.row, c.negate, &c.target, &q);
    if (!Near(q, c.q.x, c.q.y, c.q.z, c.q.w, 1e-3f)) QT_FAIL(c.label);
  }
}

// The row is normalised once turned: a row of length 2 gives the rotation of its unit row.
QT_TEST(LookJoints, TheLookAtRotationOfAScaledRow) {
  Looking l = NewLooking(0);
  const Vector4 target{-3.0f, 2.0f, 4.0f, 1.0f};  // 0.6 along the negative x axis, 0.8 across
  Vector4 q[2];
  for (u32 scaled = 0; scaled < 2; ++scaled) {
    Matrix4x4 x = Identity();
    x.m[0] = scaled != 0 ? 2.0f : 1.0f;
    x.m[13] = 2.0f;
    FUN_00147dc0(l.look, &x, 0, 1, &target, &q[scaled]);
  }
  QT_EXPECT_TRUE(q[0].w < 0.95f);  // a turn
  QT_EXPECT_TRUE(Near(q[1], q[0].x, q[0].y, q[0].z, q[0].w, 1e-6f));
}

// The type-5 head turns toward its look point by at most 1.3 radians a second (here a frame of
// 150 ticks, 1/60 s: 0.021667 radians, 224 units as it comes back), either way, and by a smaller wanted turn whole;
// the joint's matrix (at (1, 2, 3), its negative x axis the head's look) is turned by the head's
// rotation with its translation kept.
QT_TEST(LookJoints, TheHeadTurnsAtMostItsRate) {
  struct Case {
    const char* label;
    Vector4 point;
    f32 sine;  // the head rotation's y: the sine of half the turn
    bool fixed = true;  // the look point given
  } cases[] = {
      {"a quarter turn toward +z: the rate's turn", {1.0f, 2.0f, 8.0f, 1.0f}, 0.01074f},
      {"a quarter turn toward -z: the rate's turn the other way", {1.0f, 2.0f, -2.0f, 1.0f},
       -0.01074f},
      // The game's arc of the cosine makes the turn of 0.01 one of 0.00978.
      {"a turn of 0.01 toward +z: whole", {-5.0f, 2.0f, 3.06f, 1.0f}, 0.00489f},
      {"a turn of 0.01 toward -z: whole", {-5.0f, 2.0f, 2.94f, 1.0f}, -0.00489f},
      {"no look point: 1,000 ahead along +z", {-5.0f, 2.0f, 3.0f, 1.0f}, 0.01074f, false},
  };
  for (const Case& c : cases) {
    Looking l = NewLooking(5);
    l.look->fixed = c.fixed ? 1 : 0;
    l.look->fixed_point = c.point;
    GetContextClock(l.o.context)->delta = 150;
    JointAnimator* j = qt::NewListenedJoint(14);
    Matrix4x4 m = Identity();
    m.m[12] = 1.0f, m.m[13] = 2.0f, m.m[14] = 3.0f;
    const s32 answer = FUN_001480b8(l.look, j, &m);
    const Vector4 head = l.look->head;
    const f32 cosine = 1.0f - 2.0f * c.sine * c.sine;  // the turn's cosine
    const bool ok = Near(head, 0.0f, c.sine, 0.0f, head.w, 1e-4f) &&
                    gm::Abs(m.m[0] - cosine) < 1e-4f && gm::Abs(m.m[10] - cosine) < 1e-4f &&
                    m.m[12] == 1.0f && m.m[13] == 2.0f && m.m[14] == 3.0f && m.m[15] == 1.0f &&
                    answer == 1;
    if (!ok) QT_FAIL(c.label);
  }
}

// Without a look point the head looks at the point 1,000 ahead of the character: its place's
// translation plus 1,000 times its facing (here placed off the origin and turned, in a frame long
// enough for the whole turn), exactly as with that point given.
QT_TEST(LookJoints, WithoutALookPointTheHeadLooks1000Ahead) {
  const Vector4 turn{0.0f, 0.25881905f, 0.0f, 0.96592583f};  // 30 degrees about y
  const Vector4 at{3.0f, 5.0f, 7.0f, 1.0f};
  Vector4 heads[2];
  for (u32 fixed = 0; fixed < 2; ++fixed) {
    Looking l = NewLooking(5);
    l.o.context->place->MoveTo(&at);
    l.o.context->place->TurnTo(&turn);
    RotateAndTranslate(l.o.context->place);
    const Matrix4x4& p = l.o.context->place->matrix;
    l.look->fixed = fixed;
    l.look->fixed_point = Vector4{p.m[12] + 1000.0f * p.m[8], p.m[13] + 1000.0f * p.m[9],
                                  p.m[14] + 1000.0f * p.m[10], 1.0f};
    GetContextClock(l.o.context)->delta = 9000;  // a second
    JointAnimator* j = qt::NewListenedJoint(14);
    Matrix4x4 m = Identity();
    m.m[12] = 1.0f, m.m[13] = 2.0f, m.m[14] = 3.0f;
    FUN_001480b8(l.look, j, &m);
    heads[fixed] = l.look->head;
  }
  QT_EXPECT_TRUE(heads[0].w < 0.99f);  // it turned
  QT_EXPECT_EQ(gm::BitsOf(heads[0].x), gm::BitsOf(heads[1].x));
  QT_EXPECT_EQ(gm::BitsOf(heads[0].y), gm::BitsOf(heads[1].y));
  QT_EXPECT_EQ(gm::BitsOf(heads[0].z), gm::BitsOf(heads[1].z));
  QT_EXPECT_EQ(gm::BitsOf(heads[0].w), gm::BitsOf(heads[1].w));
}

// Joined to a model's animator, the controller is called back through its own class table for the
// look joints of its type while the skeleton is posed, and leaving takes it off again.
QT_TEST(LookJoints, TheAnimatorCallsTheLookJointsItListensTo) {
  qt::AnimationStartUpValues();
  Looking l = NewLooking(0);
  OgiAnimator* an = qt::NewModelAnimator(l.o.context, 6);
  FUN_0015ebd8(l.look, GuestAddress(an));
  for (u32 slot = 0; slot < 6; ++slot) QT_EXPECT_EQ(qt::HoldsJointController(an, slot, l.look), slot < 5);
  l.look->joints[3][0] = 8192;  // an eighth of a turn about x
  AnimatorPose pose{};
  pose.write = GuestAddress(qt::NewBlock(6 * sizeof(Matrix4x4)));
  TransformJoints(GuestPointer<JointNode>(an->root), nullptr, nullptr, &pose);
  const auto* turned = GuestPointer<const JointNode>(TableEntry(an->joints, 3));
  const auto* plain = GuestPointer<const JointNode>(TableEntry(an->joints, 2));
  QT_EXPECT_TRUE(turned->matrix.m[6] > 0.7f || turned->matrix.m[6] < -0.7f);  // row 1 turned toward z
  QT_EXPECT_EQ(plain->matrix.m[6], 0.0f);
  FUN_0015ecc0(l.look, GuestAddress(an));
  QT_EXPECT_FALSE(qt::HoldsJointController(an, 3, l.look));
}

namespace {

struct Expected {
  f32 pitch_speed, yaw_speed, pitch, yaw;
};
constexpr Expected kRest{-0.3f, 0.358333f, -0.205f, 0.305972f};
constexpr Expected kInput{-1.5f, -4.0f, -0.225f, 0.233333f};
constexpr Expected kSmallInput{0.35f, -0.64f, -0.194167f, 0.289333f};
constexpr Expected kRaised{-0.354f, 0.228f, -0.2059f, 0.3038f};
constexpr Expected kTenthInput{1.9e-4f, -0.8f, -0.2f, 0.286667f};
constexpr Expected kFollow{-0.447650f, 0.708284f, -0.207461f, 0.311805f};

}  // namespace

// One angle step from pitch -0.2, yaw 0.3, speeds -0.4 and 0.5 in a frame of 1/60 s: the first
// steering that applies sets the speeds (the raised look's springs, the camera input past its dead
// zone of 0.01, a tracked target ahead, else the rest springs), then the angles move by them.
QT_TEST(LookController, AngleStepSteersByTheFirstThatApplies) {
  struct Case {
    const char* label;
    u8 raised;
    f32 yaw_input, pitch_input;
    u8 target;         // a look point from the reference joint: 1 (3, 1, 4), ahead; 2 (4, 1, 3), aside
    u64 tracker;       // the head tracker's flags
    u32 pose;          // the body's requests
    u32 flow;          // the game-flow state (0: no controller)
    Expected want;
    bool raised_after, target_after;
  } cases[] = {
      {"no input and no target: the rest springs", 0, 0.0f, 0.0f, false, kHeadActive, 0, 0, kRest, false, false},
      {"the camera input sets both speeds", 0, 0.5f, -0.3f, false, kHeadActive, 0, 0, kInput, false, false},
      {"an input of 0.0085 squared is inside the dead zone", 0, 0.06f, 0.07f, false, kHeadActive, 0, 0, kRest, false, false},
      {"one of 0.0113 squared is past it", 0, 0.08f, 0.07f, false, kHeadActive, 0, 0, kSmallInput, false, false},
      {"0.1 squared is 0.01 to the bit in the game's rounding: inside", 0, 0.1f, 0.0f, false, kHeadActive, 0, 0,
       kRest, false, false},
      {"0.1 and 3.8e-5 squared sum to a float step past 0.01", 0, 0.1f, 3.8e-5f, false, kHeadActive, 0, 0,
       kTenthInput, false, false},
      {"the raised look comes before the input", 1, 0.5f, -0.3f, false, kHeadActive, 0, 0, kRaised, true, false},
      {"a target ahead is followed", 0, 0.0f, 0.0f, true, kHeadActive, 0, 0, kFollow, false, true},
      {"a target aside rests", 0, 0.0f, 0.0f, 2, kHeadActive, 0, 0, kRest, false, true},
      {"the input comes before the target", 0, 0.5f, -0.3f, true, kHeadActive, 0, 0, kInput, false, true},
      {"a crouching character rests", 0, 0.0f, 0.0f, true, kHeadActive, 0x1, 0, kRest, false, true},
      {"a stopped tracker drops the target", 0, 0.0f, 0.0f, true, kHeadActive | 0x20, 0, 0, kRest, false, false},
      {"a tracker that is not tracking drops it", 0, 0.0f, 0.0f, true, 0, 0, 0, kRest, false, false},
      {"the Title state rests the raised look and the input", 1, 0.5f, -0.3f, true, kHeadActive, 0,
       game_controller::kTitle, kRest, false, false},
      {"the Watching state too", 1, 0.5f, -0.3f, true, kHeadActive, 0, game_controller::kWatching, kRest, false, false},
      {"state 12 steers", 0, 0.5f, -0.3f, false, kHeadActive, 0, 12, kInput, false, false},
      {"state 8 keeps the raised look", 1, 0.0f, 0.0f, false, kHeadActive, 0, 8, kRaised, true, false},
  };
  for (const Case& c : cases) {
    Looking l = NewLooking();
    if (c.flow != 0) UseFlowState(c.flow);
    l.tracker->state = c.tracker;
    CharacterBody(l.x)->requests |= c.pose;
    LookController* k = l.look;
    FUN_0015eda8_n32(k, c.raised, 0.2f, 0.1f, 1.0f);  // the hold fields a carried body sets
    k->inputs[0] = c.yaw_input;
    k->inputs[1] = c.pitch_input;
    k->has_target = c.target != 0 ? 1 : 0;
    k->point = c.target == 2 ? Vector4{4.0f, 2.5f, 3.0f, 1.0f} : Vector4{3.0f, 2.5f, 4.0f, 1.0f};
    k->pitch = -0.2f;
    k->yaw = 0.3f;
    k->pitch_speed = -0.4f;
    k->yaw_speed = 0.5f;
    const f32 answer = FUN_00146d98(k, &l.clock);
    const f32 t = 2e-5f;
    const auto near = [t](f32 a, f32 b) { return a - b <= t && b - a <= t; };
    const bool ok = near(k->pitch_speed, c.want.pitch_speed) && near(k->yaw_speed, c.want.yaw_speed) &&
                    near(k->pitch, c.want.pitch) && near(k->yaw, c.want.yaw) && answer == k->yaw &&
                    (k->raised != 0) == c.raised_after && (k->has_target != 0) == c.target_after &&
                    near(k->raised_pitch, c.raised_after ? 0.4f : 0.1f);
    if (!ok) QT_FAIL(c.label);
  }
}

// The facing is the place's brought up to date: a place turned a quarter about y since its matrix
// was made has the target ahead of the old facing aside.
QT_TEST(LookController, FollowingReadsTheFacingBroughtUpToDate) {
  Looking l = NewLooking();
  ObjectPlace* place = l.o.context->place;
  place->rotation = Vector4{0.0f, 0.70710677f, 0.0f, 0.70710677f};
  place->flags |= kPlaceRotationNewer;
  LookController* k = l.look;
  k->has_target = 1;
  k->point = Vector4{3.0f, 2.5f, 4.0f, 1.0f};
  k->pitch = -0.2f;
  k->yaw = 0.3f;
  k->pitch_speed = -0.4f;
  k->yaw_speed = 0.5f;
  FUN_00146d98(k, &l.clock);
  QT_EXPECT_NEAR(k->yaw_speed, kRest.yaw_speed, 2e-5f);
  QT_EXPECT_NEAR(k->pitch_speed, kRest.pitch_speed, 2e-5f);
}

// The look point is aimed at from the reference joint: a joint moved along x with the point keeps
// the springs' answer; a character without one rests.
QT_TEST(LookController, FollowingIsFromTheReferenceJoint) {
  struct Case {
    const char* label;
    bool joint;
    Vector4 at;  // the joint, the point (3, 1, 4) from it
    Expected want;
  } cases[] = {
      {"a joint at x 2", true, {2.0f, 1.5f, 0.0f, 1.0f}, kFollow},
      {"a joint at z -1", true, {0.0f, 1.5f, -1.0f, 1.0f}, kFollow},
      {"no reference joint", false, {0.0f, 1.5f, 0.0f, 1.0f}, kRest},
  };
  for (const Case& c : cases) {
    Looking l = NewLooking(0, c.joint);
    if (c.joint) qt::SetKeyPointPose(l.o.context, 0, c.at, Vector4{0.0f, 0.0f, 1.0f, 0.0f});
    LookController* k = l.look;
    k->has_target = 1;
    k->point = Vector4{c.at.x + 3.0f, c.at.y + 1.0f, c.at.z + 4.0f, 1.0f};
    k->pitch = -0.2f;
    k->yaw = 0.3f;
    k->pitch_speed = -0.4f;
    k->yaw_speed = 0.5f;
    FUN_00146d98(k, &l.clock);
    const bool ok = k->yaw_speed - c.want.yaw_speed < 2e-5f && c.want.yaw_speed - k->yaw_speed < 2e-5f &&
                    k->pitch_speed - c.want.pitch_speed < 2e-5f && c.want.pitch_speed - k->pitch_speed < 2e-5f;
    if (!ok) QT_FAIL(c.label);
  }
}

// The angle step answers the yaw before it is clamped, and while held answers the hold time and
// changes nothing; type 5's fixed point becomes its target first, held or not.
QT_TEST(LookController, AngleStepAnswersAndHolds) {
  Looking l = NewLooking();
  l.look->yaw = 0.99f;
  l.look->yaw_speed = 3.0f;  // the rest springs leave 2.42
  const f32 answer = FUN_00146d98(l.look, &l.clock);
  QT_EXPECT_NEAR(answer, 1.030333f, 2e-5f);
  QT_EXPECT_EQ(l.look->yaw, 1.0f);
  QT_EXPECT_NEAR(l.look->yaw_speed, 2.42f, 2e-5f);

  Looking h = NewLooking(5);
  h.look->hold = 0.25f;
  h.look->fixed = 1;
  h.look->fixed_point = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  h.look->inputs[0] = 0.5f;
  h.look->yaw_speed = 0.5f;
  h.look->yaw = 0.3f;
  QT_EXPECT_EQ(FUN_00146d98(h.look, &h.clock), 0.25f);
  QT_EXPECT_EQ(h.look->yaw_speed, 0.5f);
  QT_EXPECT_EQ(h.look->yaw, 0.3f);
  QT_EXPECT_EQ(h.look->hold, 0.25f);
  QT_EXPECT_EQ(h.look->has_target, 1u);
  QT_EXPECT_EQ(h.look->point.z, 3.0f);
  // Without its fixed point in use type 5 keeps its own target.
  Looking n = NewLooking(5);
  n.look->hold = 0.25f;
  n.look->fixed_point = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  FUN_00146d98(n.look, &n.clock);
  QT_EXPECT_EQ(n.look->has_target, 0u);
  QT_EXPECT_EQ(n.look->point.z, 0.0f);
  // Another type's fixed point is not read.
  Looking o = NewLooking(0);
  o.look->hold = 0.25f;
  o.look->fixed = 1;
  o.look->fixed_point = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  FUN_00146d98(o.look, &o.clock);
  QT_EXPECT_EQ(o.look->has_target, 0u);
}

namespace {

s32 Part(f32 k, s32 angle) { return static_cast<s32>(k * static_cast<f32>(angle)); }

// The five look joints' targets (x, y, z) of pitch P and yaw Y in 16-bit units, by the column.
enum class Shares { kNormalType0, kNormalOther, kRaised, kFixedPoint };
void WantedTargets(Shares s, s32 P, s32 Y, s32 out[5][3]) {
  for (s32 j = 0; j < 5; ++j) out[j][0] = out[j][1] = out[j][2] = 0;
  if (s == Shares::kFixedPoint) {
    for (s32 j = 0; j < 3; ++j) out[j][0] = Part(0.25f, P), out[j][1] = Part(0.25f, Y);
    return;
  }
  if (s == Shares::kRaised) {
    const s32 rows[5][3] = {{Part(-0.3f, P), 0, Part(0.3f, Y)},
                            {Part(-0.3f, P), Part(-0.3f, Y), 0},
                            {Part(0.05f, P), Part(0.05f, Y), 0},
                            {Part(0.35f, P), Part(0.35f, Y), 0},
                            {Part(0.35f, P), Part(0.35f, Y), 0}};
    for (s32 j = 0; j < 5; ++j) out[j][0] = rows[j][0], out[j][1] = rows[j][1], out[j][2] = rows[j][2];
    return;
  }
  const bool zero = s == Shares::kNormalType0;
  const s32 rows[5][3] = {{Part(0.25f, P), 0, Part(-0.25f, Y)},
                          {Part(0.4f, P), zero ? Part(0.4f, Y) : 0, zero ? 0 : Part(-0.4f, Y)},
                          {Part(0.3f, P), Part(0.3f, Y), 0},
                          {Part(0.2f, P), Part(0.2f, Y), 0},
                          {Part(0.2f, P), Part(0.2f, Y), 0}};
  for (s32 j = 0; j < 5; ++j) out[j][0] = rows[j][0], out[j][1] = rows[j][1], out[j][2] = rows[j][2];
}

// The five joints each moved from `start` by one approach step toward their wanted targets, to the
// unit (a target of 0 or 1 a joint one unit off tells apart).
s32 Start(s32 j, s32 a) { return 100 + 10 * j + 3 * a; }
bool JointsAt(const LookController* l, const s32 want[5][3], f32 dt) {
  for (s32 j = 0; j < 5; ++j) {
    s32 moved[3] = {Start(j, 0), Start(j, 1), Start(j, 2)};
    FUN_00147448_n32(moved, want[j], dt);
    for (s32 a = 0; a < 3; ++a)
      if (l->joints[j][a] != moved[a]) return false;
  }
  return true;
}

}  // namespace

// The look step spreads pitch and yaw over the five look joints by its column: type 0's and the
// other types' normal shares, the raised look's and type 5's (whatever the raised mode); the relax
// step always by the normal column, type 5 taking the other types' variant.
QT_TEST(LookController, JointsTakeTheirShareOfPitchAndYaw) {
  struct Case {
    const char* label;
    s32 type;
    u8 raised;
    bool relax;
    Shares shares;
  } cases[] = {
      {"type 0's normal column", 0, 0, false, Shares::kNormalType0},
      {"type 1's normal column", 1, 0, false, Shares::kNormalOther},
      {"type 0's raised look", 0, 1, false, Shares::kRaised},
      {"type 2's raised look", 2, 1, false, Shares::kRaised},
      {"type 5's column", 5, 0, false, Shares::kFixedPoint},
      {"type 5's column in the raised look", 5, 1, false, Shares::kFixedPoint},
      {"the relax step of type 0", 0, 0, true, Shares::kNormalType0},
      {"the relax step of type 5", 5, 1, true, Shares::kNormalOther},
  };
  for (const Case& c : cases) {
    Looking l = NewLooking(c.type);
    LookController* k = l.look;
    k->registered = 1;
    k->raised = c.raised;
    k->raised_rate = 0.7857143f;  // the raised look's pitch accumulator left unchanged
    k->pitch = c.relax ? 0.58f : 0.06f;
    k->yaw = c.relax ? -0.58f : -0.05f;
    k->hold = c.relax ? 0.5f : 0.0f;
    for (s32 j = 0; j < 5; ++j)
      for (s32 a = 0; a < 3; ++a) k->joints[j][a] = Start(j, a);
    qt::FillFreeDataStack(0x00400040u);  // a target the step leaves unset is not 0
    FUN_00147618(k, &l.clock);
    const s32 P = static_cast<s32>(k->pitch * 10430.378f), Y = static_cast<s32>(k->yaw * 10430.378f);
    s32 want[5][3];
    WantedTargets(c.shares, P, Y, want);
    const bool moved = P > 400 && P < 800 && Y < -300 && Y > -800;
    const f32 dt = static_cast<f32>(l.clock.delta) * qr::guest::TimeToTicks();
    if (!moved || !JointsAt(k, want, dt)) QT_FAIL(c.label);
  }
}

namespace {

u32 FollowClass(GameNode*) { return 22; }
void LookStick(void*, f32* yaw, f32* pitch) {
  *yaw = 0.5f;
  *pitch = -0.3f;
}
s32 RideAllowsLook(void*) { return 1; }
s32 RideRefusesLook(void*) { return 0; }

// A follow-camera node (class 22) on the character whose camera object (its word +1872) answers
// the look stick (0.5, -0.3) through its class table at +48; none for `camera` false.
void GiveFollowCamera(Looking& l, bool camera) {
  GameNode* follow = qt::NewKitNode(qt::NewBlock(1880), 1880, qt::DefaultNodeClass(16, &FollowClass).address());
  qt::AddNodeToContext(l.o.context, follow);
  if (!camera) return;
  u8* object = qt::NewBlock(64);
  *reinterpret_cast<u32*>(object + 48) = qt::ClassTable::New(23).Entry(follow_rig_slot::kLookStick, &LookStick).address();
  *GuestPointer<u32>(GuestAddress(follow) + 1872) = GuestAddress(object);
}

}  // namespace

// The look update takes the camera's look stick only with a follow camera, outside motion modes 7
// and 11, standing, on a ride that lets its rider look around, and with the camera's object set.
QT_TEST(LookController, CameraInputIsTakenWhenTheCharacterMayLook) {
  enum Ride { kOnFoot, kAllows, kRefuses };
  struct Case {
    const char* label;
    bool follow, camera;
    u32 mode;
    u32 pose;
    Ride ride;
    bool taken;
  } cases[] = {
      {"a follow camera's stick is taken", true, true, 0, 0, kOnFoot, true},
      {"motion mode 6 takes it", true, true, 6, 0, kOnFoot, true},
      {"motion mode 7 does not", true, true, 7, 0, kOnFoot, false},
      {"motion mode 8 takes it", true, true, 8, 0, kOnFoot, true},
      {"motion mode 10 takes it", true, true, 10, 0, kOnFoot, true},
      {"motion mode 11 does not", true, true, 11, 0, kOnFoot, false},
      {"motion mode 12 takes it", true, true, 12, 0, kOnFoot, true},
      {"crouching does not", true, true, 0, 0x1, kOnFoot, false},
      {"a ride that lets its rider look takes it", true, true, 0, 0, kAllows, true},
      {"a ride that does not", true, true, 0, 0, kRefuses, false},
      {"without a camera object none", true, false, 0, 0, kOnFoot, false},
      {"without a follow camera none", false, false, 0, 0, kOnFoot, false},
  };
  for (const Case& c : cases) {
    Looking l = NewLooking();
    if (c.follow) GiveFollowCamera(l, c.camera);
    SetModeOf(l.x, c.mode);
    CharacterBody(l.x)->requests |= c.pose;
    if (c.ride != kOnFoot) {
      auto* ride = qt::NewRecord<VehicleBase>();
      ride->table = qt::ClassTable::New(18)
                        .Entry(ride_slot::kAllowsCameraLook, c.ride == kAllows ? &RideAllowsLook : &RideRefusesLook)
                        .address();
      l.x->vehicle = GuestAddress(ride);
    }
    l.look->inputs[0] = l.look->inputs[1] = 0.25f;  // a stale input is overwritten
    FUN_001308c8(l.x, &l.clock);
    const bool ok = c.taken ? l.look->inputs[0] == 0.5f && l.look->inputs[1] == -0.3f
                            : l.look->inputs[0] == 0.0f && l.look->inputs[1] == 0.0f;
    if (!ok) QT_FAIL(c.label);
  }
}

// The look point is a tracked character's reference joint, or the middle of another instance's
// box (with the w of its lower corner); there is none while the tracker is stopped.
QT_TEST(LookController, LookPointIsTheTrackedTarget) {
  struct Case {
    const char* label;
    bool character;
    u64 tracker;
    bool target;
    Vector4 point;
  } cases[] = {
      {"a tracked character's reference joint", true, kHeadActive, true, {4.0f, 3.0f, 6.0f, 1.0f}},
      {"the middle of an instance's box", false, kHeadActive, true, {2.0f, 3.0f, 5.25f, 0.5f}},
      {"a stopped tracker gives no target", false, kHeadActive | 0x20, false, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"one stopped but not tracking likewise", true, 0x20, false, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"one neither tracking nor stopped names it", true, 0, true, {4.0f, 3.0f, 6.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Looking l = NewLooking();
    l.tracker->state = c.tracker;
    l.look->hold = 1.0f;  // the angle step keeps the target
    if (c.character) {
      qt::ObjectInstance other = qt::NewCharacter(0);
      qt::SetKeyPointPose(other.context, 0, Vector4{4.0f, 3.0f, 6.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f});
      l.tracker->target = AddReference(other.context);
    } else {
      InstanceContext* target = qt::NewPlacedContext(l.o.context->chunk, 0.0f, 0.0f, 0.0f);
      qt::SetWorldBox(target, Vector4{1.0f, 2.0f, 2.5f, 0.5f}, Vector4{3.0f, 4.0f, 8.0f, 0.25f});
      l.tracker->target = AddReference(target);
    }
    FUN_001308c8(l.x, &l.clock);
    const Vector4& p = l.look->point;
    const bool ok = (l.look->has_target != 0) == c.target && p.x == c.point.x && p.y == c.point.y &&
                    p.z == c.point.z && p.w == c.point.w;
    if (!ok) QT_FAIL(c.label);
  }
}

// The relax step moves pitch and yaw toward 0 by 32 radians a second (0.5333 in a frame of 1/60
// s), each from either side, stopping at 0, and leaves the speeds alone.
QT_TEST(LookController, RelaxStepMovesEachAngleTowardZero) {
  struct Case {
    f32 from, to;
  } cases[] = {
      {0.6f, 0.0666667f}, {-0.6f, -0.0666667f}, {0.3f, 0.0f}, {-0.3f, 0.0f}, {0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    for (s32 angle = 0; angle < 2; ++angle) {
      Looking l = NewLooking();
      LookController* k = l.look;
      k->registered = 1;
      (angle == 0 ? k->pitch : k->yaw) = c.from;
      (angle == 0 ? k->yaw : k->pitch) = 0.5f * c.from;  // within a frame of 0: it reaches 0
      k->pitch_speed = 0.7f;
      k->yaw_speed = -0.7f;
      FUN_00147a88(k, &l.clock);
      const f32 moved = angle == 0 ? k->pitch : k->yaw;
      const f32 other = angle == 0 ? k->yaw : k->pitch;
      const bool ok = moved - c.to < 1e-5f && c.to - moved < 1e-5f && other == 0.0f &&
                      k->pitch_speed == 0.7f && k->yaw_speed == -0.7f;
      if (!ok) QT_FAIL(angle == 0 ? "the pitch" : "the yaw");
    }
  }
}

// The first look step joins the controller to the character's animation: the animator then calls
// it back for the look joints of its type.
QT_TEST(LookJoints, TheFirstLookStepJoinsTheAnimation) {
  qt::AnimationStartUpValues();
  Looking l = NewLooking(0, false);  // the model's animator the only one
  OgiAnimator* an = qt::NewModelAnimator(l.o.context, 6);
  QT_EXPECT_FALSE(qt::HoldsJointController(an, 0, l.look));
  FUN_00147618(l.look, &l.clock);
  QT_EXPECT_EQ(l.look->registered, 1u);
  for (u32 slot = 0; slot < 6; ++slot) QT_EXPECT_EQ(qt::HoldsJointController(an, slot, l.look), slot < 5);
}

// The joints each type listens to: type 0 its five look joints 0-4; type 5 the joints 0, 2 and 4,
// its head (14) and the joint it only poses (18). Leaving takes it off every one.
QT_TEST(LookJoints, EachTypeListensToItsOwnJoints) {
  qt::AnimationStartUpValues();
  struct Case {
    const char* label;
    s32 type;
    u32 slots;  // bit n: joint n listened to
  } cases[] = {
      {"type 0", 0, 0x1Fu},
      {"type 5", 5, (1u << 0) | (1u << 2) | (1u << 4) | (1u << 14) | (1u << 18)},
  };
  constexpr u32 kJoints = 20;
  for (const Case& c : cases) {
    Looking l = NewLooking(c.type);
    OgiAnimator* an = qt::NewModelAnimator(l.o.context, kJoints);
    FUN_0015ebd8(l.look, GuestAddress(an));
    for (u32 slot = 0; slot < kJoints; ++slot)
      if (qt::HoldsJointController(an, slot, l.look) != (((c.slots >> slot) & 1u) != 0)) QT_FAIL(c.label);
    FUN_0015ecc0(l.look, GuestAddress(an));
    for (u32 slot = 0; slot < kJoints; ++slot)
      if (qt::HoldsJointController(an, slot, l.look)) QT_FAIL(c.label);
  }
}
