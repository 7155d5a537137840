// The look controller's frames: targets ahead and aside of the facing, the game-flow states that
// rest the look, crouching, the pitch and yaw limits, holds relaxing the look and the look joints'
// rate, on kit characters with a reference joint and a head tracker.
#include "game/agents/head_tracking.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi_animator.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/look_controller.h"
#include "game/character/look_joints.h"
#include "game/core/clock.h"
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

namespace {

struct Looking {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  LookController* look;
  HeadTrackingController* tracker;
  TimeClock clock;
};

// A type-0 character facing +z with its reference joint 1.5 above its feet and a head tracker
// that is tracking.
Looking NewLooking(s32 type = 0) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  qr::guest::TicksToTime() = 9000.0f;
  Looking l{qt::NewCharacter(type), nullptr, nullptr, nullptr, TimeClock{1, 0, 150}};
  l.x = reinterpret_cast<PlayableCharacterContext*>(l.o.agent);
  l.look = static_cast<LookController*>(l.x->look_part);
  qt::SetKeyPointPose(l.o.context, 0, Vector4{0.0f, 1.5f, 0.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f});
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
