// The trajectory: starting blocks on it (what a block inherits, the cycle's phases, the start pose
// from the place's newer form or an attached instance's link), the cycle controller's outputs by
// frame mode, the phase lock, fade-out and ramp-in, the stuck-track reset, the body kinds' stuck
// count, the node operations that start blocks once, and the stop and the record's destructor.
#include "game/agents/trajectory.h"

#include "game/agents/agent_body.h"
#include "game/agents/focus.h"
#include "game/agents/motion_block.h"
#include "game/agents/node_effects.h"
#include "game/agents/object_node_parts.h"
#include "game/agents/place_sync.h"
#include "game/agents/packet_node.h"
#include "game/agents/steering.h"
#include "game/agents/wobble.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/motion_records.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/packet_kit.h"

namespace {

struct Scene {
  Agent* agent;
  InstanceContext* c;
  Trajectory* t;
  TimeClock clock;
};

// An agent at (1, 2, 3) with a made trajectory, one clock unit a second.
Scene NewScene() {
  qr::guest::TimeToTicks() = 1.0f;
  Scene s;
  s.agent = qt::NewTestAgent();
  s.c = qt::NewAgentContext(nullptr, s.agent);
  qt::SetPlacePosition(s.c, 1.0f, 2.0f, 3.0f);
  s.t = qt::GiveTrajectory(s.agent);
  s.clock = TimeClock{1, 10, 0};
  return s;
}

// A cycle block: channel i a sine of rate 1 and amplitude `a`, enabled by `channels` (bits 0-2).
MotionBlock* Cycle(u32 channels, f32 a, u32 mode = 0, u32 flags = 0) {
  auto* b = qt::NewRecord<MotionBlock>();
  b->key_point = 255;
  for (u32 i = 0; i < 3; ++i) {
    b->rate[i] = 1.0f;
    b->amplitude[i] = a;
  }
  b->mode = mode | (kWaveSine << 3) | (kWaveSine << 6) | (kWaveSine << 9);
  b->flags = flags | (channels << 3);
  return b;
}

bool Near(f32 a, f32 b) { return a - b < 1e-4f && b - a < 1e-4f; }

}  // namespace

QT_TEST(Trajectory, Construction) {
  auto* t = qt::NewRecord<Trajectory>();
  t->state = 0x00770000u | 5u;
  t->pose.best_candidate = 9;
  t->pose.active_motion = reinterpret_cast<TrajectoryMotion*>(qt::NewRecord<MotionBlock>());
  t->pose.reserved_d4 = 5;
  t->pose.candidates = 0x1234;  // words the construction clears whatever they held
  ConstructTrajectory(t);
  QT_EXPECT_EQ(t->pose.reserved_d4, 0u);
  QT_EXPECT_EQ(t->pose.candidates, 0u);
  QT_EXPECT_EQ(t->state, kTrajectoryStateMade | 5u);
  QT_EXPECT_EQ(t->pose.measure, 4.0f);
  QT_EXPECT_EQ(t->pose.best_candidate, 0u);
  QT_EXPECT_TRUE(t->pose.active_motion == nullptr);
}

QT_TEST(Trajectory, StartPassesOnAndTakesPhases) {
  Scene s = NewScene();
  MotionBlock* first = Cycle(0, 0.0f, 0, 1u << 13);
  first->class_mask = 0x30;
  StartTrajectoryBlock(s.t, first, &s.clock, s.agent);
  MotionBlock* next = Cycle(0, 0.0f);
  next->class_mask = 0x01;
  next->phase[0] = 1.0f;
  next->phase[1] = -0.5f;
  s.t->state |= 7u;
  s.clock.time = 40;
  StartTrajectoryBlock(s.t, next, &s.clock, s.agent);
  QT_EXPECT_EQ(next->flags & (1u << 13), 1u << 13);
  QT_EXPECT_EQ(next->class_mask, 0x31u);
  // A block after one without bit 13 does not take it.
  Scene u = NewScene();
  StartTrajectoryBlock(u.t, Cycle(0, 0.0f), &u.clock, u.agent);
  MotionBlock* third = Cycle(0, 0.0f);
  StartTrajectoryBlock(u.t, third, &u.clock, u.agent);
  QT_EXPECT_EQ(third->flags & (1u << 13), 0u);
  QT_EXPECT_EQ(s.t->state & kTrajectoryStateCounter, 0u);
  QT_EXPECT_EQ(s.t->start_time, 40u);
  QT_EXPECT_EQ(s.t->phase[0], 10430);  // truncated toward zero
  QT_EXPECT_EQ(s.t->phase[1], -5215);
  QT_EXPECT_EQ(s.t->start_phase[1], -5215);
  QT_EXPECT_EQ(s.t->pose.measure, 1.0f / s.agent->radius);
  // Bits 20-22 of the state take the block's reference (its flags' bits 0-2), the bits about them
  // kept.
  s.t->state |= (7u << 20) | (1u << 19) | (1u << 23);
  StartTrajectoryBlock(s.t, Cycle(0, 0.0f, 0, 2u), &s.clock, s.agent);
  QT_EXPECT_EQ((s.t->state >> 19) & 0x1Fu, 0x11u | (2u << 1));
  // Bit 16 + i of the mode randomises channel i's start phase alone: the others keep theirs
  // exactly (1 and 0.5 radians), the randomised one is not always its own over sixteen starts.
  const struct {
    u32 channel;
  } randomised[] = {{0}, {1}, {2}};
  for (const auto& r : randomised) {
    qt::SeedLibraryRandom(3);
    bool moved = false;
    for (u32 i = 0; i < 16; ++i) {
      MotionBlock* one = Cycle(0, 0.0f, 1u << (16 + r.channel));
      for (u32 c = 0; c < 3; ++c) one->phase[c] = c == r.channel ? 0.25f : (c == 0 ? 1.0f : 0.5f);
      StartTrajectoryBlock(s.t, one, &s.clock, s.agent);
      for (u32 c = 0; c < 3; ++c) {
        if (c == r.channel) {
          if (s.t->phase[c] < -2608 || s.t->phase[c] > 2608) QT_FAIL("randomised within the phase");
          if (s.t->phase[c] != 2607) moved = true;
        } else if (s.t->phase[c] != (c == 0 ? 10430 : 5215)) {
          QT_FAIL("a channel not randomised keeps its phase");
        }
      }
    }
    QT_EXPECT_TRUE(moved);
  }
  // Randomised phases stay within plus or minus the start phase.
  qt::SeedLibraryRandom(7);
  for (u32 i = 0; i < 16; ++i) {
    MotionBlock* random = Cycle(0, 0.0f, 7u << 16);
    random->phase[0] = 0.25f;
    random->phase[1] = 1.0f;
    random->phase[2] = 0.0f;
    StartTrajectoryBlock(s.t, random, &s.clock, s.agent);
    QT_EXPECT_TRUE(s.t->phase[0] >= -2608 && s.t->phase[0] <= 2608);
    QT_EXPECT_TRUE(s.t->phase[1] >= -10431 && s.t->phase[1] <= 10431);
    QT_EXPECT_EQ(s.t->phase[2], 0);
  }
}

QT_TEST(Trajectory, StartPose) {
  // Not attached: the place.
  Scene s = NewScene();
  StartTrajectoryBlock(s.t, Cycle(0, 0.0f), &s.clock, s.agent);
  QT_EXPECT_EQ(s.t->pose.position.z, 3.0f);
  // Attached: the link to the parent, not the world place.
  Scene a = NewScene();
  InstanceContext* parent = qt::NewContext(nullptr);
  qt::SetPlacePosition(parent, 20.0f, 0.0f, 0.0f);
  AttachmentNode* node = AttachmentsOf(parent);
  QT_ASSERT_EQ(AttachRider(node, parent, a.c, kAttachCapture, nullptr), 1);
  AttachmentLink* link = AttachmentOf(parent, a.c);
  QT_ASSERT_TRUE(link != nullptr);
  link->relative_matrix.m[12] = 0.5f;
  link->relative_matrix.m[13] = 0.25f;
  StartTrajectoryBlock(a.t, Cycle(0, 0.0f), &a.clock, a.agent);
  QT_EXPECT_EQ(a.t->pose.position.x, 0.5f);
  QT_EXPECT_EQ(a.t->pose.position.y, 0.25f);
  // With a key point the start pose stays as it was.
  Scene k = NewScene();
  MotionBlock* keyed = Cycle(0, 0.0f);
  keyed->key_point = 4;
  k.t->pose.position = Vector4{9.0f, 9.0f, 9.0f, 1.0f};
  StartTrajectoryBlock(k.t, keyed, &k.clock, k.agent);
  QT_EXPECT_EQ(k.t->pose.position.x, 9.0f);
}

namespace {

bool SameVector(const Vector4& a, const Vector4& b) {
  return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.w, b.w);
}

}  // namespace

// The start and the stuck-track reset read the place with its newer form taken first: the
// translation row over a stale position, the matrix's rotation over a stale quaternion. The place
// holds (1, 2, 3) turned a quarter about y, its matrix (4, 5, 6) turned a quarter about x.
QT_TEST(Trajectory, StartPoseTakesTheNewerPlace) {
  const f32 h = 0.70710677f;
  struct Case {
    const char* label;
    u64 newer;  // the place's staleness bits
    Vector4 position;
    Vector4 rotation;
  };
  const Case cases[] = {
      {"the place as set", kPlacePositionNewer | kPlaceRotationNewer, {1.0f, 2.0f, 3.0f, 1.0f},
       {0.0f, h, 0.0f, h}},
      {"a newer translation row", kPlaceTranslationNewer | kPlaceRotationNewer,
       {4.0f, 5.0f, 6.0f, 1.0f}, {0.0f, h, 0.0f, h}},
      {"a newer matrix", kPlacePositionNewer | kPlaceMatrixNewer, {1.0f, 2.0f, 3.0f, 1.0f},
       {h, 0.0f, 0.0f, h}},
  };
  const struct {
    const char* label;
    bool reset;
  } readers[] = {{"the start", false}, {"the stuck-track reset", true}};
  for (const auto& r : readers) {
    for (const Case& k : cases) {
      Scene s = NewScene();
      ObjectPlace* place = s.c->place;
      InitIdentityMatrix(&place->matrix);
      place->matrix.m[5] = 0.0f;  // y onto z, z onto -y
      place->matrix.m[6] = 1.0f;
      place->matrix.m[9] = -1.0f;
      place->matrix.m[10] = 0.0f;
      place->matrix.m[12] = 4.0f;
      place->matrix.m[13] = 5.0f;
      place->matrix.m[14] = 6.0f;
      place->rotation = Vector4{0.0f, h, 0.0f, h};
      place->flags = k.newer;
      if (r.reset) {
        FUN_0023a290(s.t);
      } else {
        StartTrajectoryBlock(s.t, Cycle(0, 0.0f), &s.clock, s.agent);
      }
      if (!SameVector(s.t->pose.position, k.position) ||
          !SameVector(s.t->pose.rotation, k.rotation)) {
        QT_FAIL(r.label);
        QT_FAIL(k.label);
      }
    }
  }
  // An attached instance takes the whole translation row and the turn of its link.
  Scene a = NewScene();
  InstanceContext* parent = qt::NewContext(nullptr);
  QT_ASSERT_EQ(AttachRider(AttachmentsOf(parent), parent, a.c, kAttachCapture, nullptr), 1);
  AttachmentLink* link = AttachmentOf(parent, a.c);
  QT_ASSERT_TRUE(link != nullptr);
  Matrix4x4& m = link->relative_matrix;
  InitIdentityMatrix(&m);
  m.m[0] = 0.0f;  // x onto -z, z onto x
  m.m[2] = -1.0f;
  m.m[8] = 1.0f;
  m.m[10] = 0.0f;
  m.m[12] = 0.5f;
  m.m[13] = 0.25f;
  m.m[14] = 0.125f;
  m.m[15] = 2.0f;
  StartTrajectoryBlock(a.t, Cycle(0, 0.0f), &a.clock, a.agent);
  QT_EXPECT_TRUE(SameVector(a.t->pose.position, Vector4{0.5f, 0.25f, 0.125f, 2.0f}));
  QT_EXPECT_TRUE(SameVector(a.t->pose.rotation, Vector4{0.0f, h, 0.0f, h}));
}

QT_TEST(Trajectory, CycleOutputs) {
  struct Case {
    const char* label;
    u32 channels;
    u32 mode;     // frame mode and the rotation bit
    bool saved;
    bool sighted;    // a stored-space instance, seen in a frame turned a quarter about y
    Vector4 offset;  // after the second step
  };
  // Each step advances a quarter turn (rate 1, 1.5708 s): the sine of amplitude 2 is 2 after one
  // step from phase 0, 0 after two... the start step runs at time 10 with no last update, so it
  // does not advance.
  const Case cases[] = {
      {"no channel: a zero offset", 0, 0, false, false, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"channel 0 alone", 1, 0, false, false, {2.0f, 0.0f, 0.0f, 1.0f}},
      {"channel 1 alone", 2, 0, false, false, {0.0f, 2.0f, 0.0f, 1.0f}},
      {"channel 2 alone", 4, 0, false, false, {0.0f, 0.0f, 2.0f, 1.0f}},
      {"a fourth enable bit is no channel", 0xF, 0, false, false, {2.0f, 2.0f, 2.0f, 1.0f}},
      {"mode 7 without a saved place", 1, 7, false, false, {2.0f, 0.0f, 0.0f, 1.0f}},
      {"mode 7 adds to the offset", 1, 7, true, false, {4.0f, 0.0f, 0.0f, 1.0f}},
      {"mode 4 without a stored-space instance", 1, 4, false, false, {2.0f, 0.0f, 0.0f, 1.0f}},
      {"mode 4 in the sight frame from the start", 1, 4, false, true, {1.0f, 2.0f, 1.0f, 1.0f}},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    if (k.saved) {
      s.agent->saved_place = qt::NewRecord<ObjectPlace>();
      ConstructTransGeoPoint(s.agent->saved_place);
    }
    if (k.sighted) {
      s.agent->tracked_target = qt::NewContext(nullptr);
      Matrix4x4 frame{};
      frame.m[2] = -1.0f;  // x turns onto -z
      frame.m[5] = 1.0f;
      frame.m[8] = 1.0f;
      frame.m[15] = 1.0f;
      for (u32 i = 0; i < 3; ++i) qt::AnswerWith("FUN_0022e2d0", 0, 2, &frame, sizeof frame);  // each step
    }
    MotionBlock* b = Cycle(k.channels, 2.0f, k.mode);
    StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
    s.agent->prototype.base.stamp = 10;
    s.clock.time = 10 + 1;
    for (f32& rate : b->rate) rate = 1.5707964f;  // a quarter turn a step
    StepTrajectory(s.t, &s.clock, s.agent);
    for (u32 i = 0; i < 3; ++i) {
      s.t->phase[i] = 16384;  // hold the sine at its peak
      b->rate[i] = 0.0f;
    }
    StepTrajectory(s.t, &s.clock, s.agent);
    if (s.t->start_phase[0] != 0) QT_FAIL(k.label);
    const Vector4 o = s.t->pose.cycle_offset;
    if (!Near(o.x, k.offset.x) || !Near(o.y, k.offset.y) || !Near(o.z, k.offset.z)) QT_FAIL(k.label);
  }
  // Rotation channels without a channel: the identity; frame mode 2 the angles.
  Scene r = NewScene();
  StartTrajectoryBlock(r.t, Cycle(0, 2.0f, 1u << 12), &r.clock, r.agent);
  QT_EXPECT_TRUE(Near(r.t->pose.cycle_rotation.w, 1.0f));
  Scene m = NewScene();
  MotionBlock* turn = Cycle(2, 0.5f, (1u << 12) | 2u);
  turn->phase[1] = 1.5707964f;
  StartTrajectoryBlock(m.t, turn, &m.clock, m.agent);
  QT_EXPECT_EQ(m.t->pose.cycle_angles[1], 5215);  // 0.5 radians
}

// Reference modes 1 and 2 lock the channels to the phases of another trajectory (the focus
// object's, the attachment parent's) plus the own start phases; without a reference that may act,
// and in modes above 2, the channels stay 0.
QT_TEST(Trajectory, ReferenceModesLockPhases) {
  struct Case {
    const char* label;
    u32 mode;         // block flags bits 0-2
    u32 channels;
    bool may_act;     // the references' agent check
    bool trajectory;  // the references hold one
    s32 start0;       // the own start phase of channel 0
    Vector4 offset;
  };
  // The focus object's phases are a quarter turn up on every channel, the parent's a quarter down;
  // the amplitudes are 2, 1 and 0.5.
  const Case cases[] = {
      {"mode 1: the focus object's phases", 1, 7, true, true, 0, {2.0f, 1.0f, -0.5f, 1.0f}},
      {"mode 2: the parent's phases", 2, 7, true, true, 0, {-2.0f, -1.0f, 0.5f, 1.0f}},
      {"mode 3: no channel value", 3, 7, true, true, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"mode 1, channel 1 off", 1, 5, true, true, 0, {2.0f, 0.0f, -0.5f, 1.0f}},
      {"mode 1 adds the own start phase", 1, 1, true, true, 16384, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"mode 1, the reference may not act", 1, 7, false, true, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
      {"mode 2, the parent without a trajectory", 2, 7, true, false, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    Scene focus = NewScene();
    Scene parent = NewScene();
    const s32 up[3] = {16384, 16384, -16384};
    for (u32 i = 0; i < 3; ++i) {
      focus.t->phase[i] = up[i];
      parent.t->phase[i] = -up[i];
    }
    if (!k.trajectory) focus.agent->trajectory = parent.agent->trajectory = nullptr;
    SetFocusObject(s.agent, focus.c);
    QT_ASSERT_EQ(AddLinkedInstance(AttachmentsOf(s.c), parent.c, 0), 1);
    qt::SetReturn("AgentMayAct", k.may_act ? 1 : 0);
    MotionBlock* b = Cycle(k.channels, 2.0f, 0, k.mode);
    b->amplitude[1] = 1.0f;
    b->amplitude[2] = 0.5f;
    StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
    s.t->start_phase[0] = k.start0;
    StepTrajectory(s.t, &s.clock, s.agent);
    qt::SetReturn("AgentMayAct", 1);
    const Vector4 o = s.t->pose.cycle_offset;
    if (!Near(o.x, k.offset.x) || !Near(o.y, k.offset.y) || !Near(o.z, k.offset.z)) QT_FAIL(k.label);
  }
  // The locked phase is kept to 16 bits: the own start phase 60001 on the focus object's 10000 is
  // 4465, which the turn wave gives in radians (2 pi / 65536 a unit).
  Scene s = NewScene();
  Scene focus = NewScene();
  focus.t->phase[0] = 10000;
  SetFocusObject(s.agent, focus.c);
  qt::SetReturn("AgentMayAct", 1);
  MotionBlock* b = Cycle(1, 2.0f, 0, 1);
  b->mode = (b->mode & ~(7u << 3)) | (kWaveTurn << 3);
  StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
  s.t->start_phase[0] = 60001;
  StepTrajectory(s.t, &s.clock, s.agent);
  QT_EXPECT_NEAR(s.t->pose.cycle_offset.x, 0.4280765f, 1e-6f);
}

QT_TEST(Trajectory, FadeOutAndRampIn) {
  // A fade-out ends on the first step past its duration: the trajectory freed, node +264 cleared.
  Scene f = NewScene();
  MotionBlock* fade = Cycle(1, 2.0f, 1u << 13);
  fade->duration = 4.0f;
  fade->fade_rate = 0.25f;
  fade->amplitude[2] = 1.5f;
  StartTrajectoryBlock(f.t, fade, &f.clock, f.agent);
  const u32 state = f.t->state;
  f.clock.time = 14;
  StepTrajectory(f.t, &f.clock, f.agent);
  QT_EXPECT_EQ(f.t->amplitude[0], 1.0f);
  QT_EXPECT_EQ(f.t->amplitude[2], 0.5f);  // every channel fades
  QT_EXPECT_EQ(f.t->state, state);        // and nothing past the third
  QT_EXPECT_TRUE(f.agent->trajectory == f.t);
  f.clock.time = 15;
  StepTrajectory(f.t, &f.clock, f.agent);
  QT_EXPECT_TRUE(f.agent->trajectory == nullptr);
  // A ramp-in runs past its duration, its factor falling and then negative.
  struct Case {
    s32 since;
    f32 factor;
  };
  const Case ramp[] = {{0, 0.0f}, {2, 0.5f}, {4, 1.0f}, {6, 0.0f}, {8, -4.0f}};
  Scene r = NewScene();
  MotionBlock* in = Cycle(1, 2.0f, 0, 1u << 7);
  in->duration = 4.0f;
  in->amplitude[2] = 1.0f;
  StartTrajectoryBlock(r.t, in, &r.clock, r.agent);
  const u32 ramp_state = r.t->state;
  for (const Case& c : ramp) {
    r.clock.time = 10 + c.since;
    StepTrajectory(r.t, &r.clock, r.agent);
    QT_EXPECT_TRUE(Near(r.t->amplitude[0], 2.0f * c.factor));
    QT_EXPECT_TRUE(Near(r.t->amplitude[2], c.factor));
    QT_EXPECT_EQ(r.t->state, ramp_state);
  }
  QT_EXPECT_TRUE(r.agent->trajectory == r.t);
}

QT_TEST(Trajectory, StuckTrackReset) {
  Scene s = NewScene();
  StartTrajectoryBlock(s.t, Cycle(0, 0.0f), &s.clock, s.agent);
  s.t->state |= 48u;
  qt::SetPlacePosition(s.c, 5.0f, 6.0f, 7.0f);
  GetContextClock(s.c)->time = 77;
  FUN_0023a290(s.t);
  QT_EXPECT_EQ(s.t->state & kTrajectoryStateCounter, 0u);
  QT_EXPECT_EQ(s.t->state & kTrajectoryStateMade, kTrajectoryStateMade);
  QT_EXPECT_EQ(s.t->start_time, 77u);
  QT_EXPECT_EQ(s.t->pose.position.x, 5.0f);
}

QT_TEST(Trajectory, NodesStartBlocksOnce) {
  // Following a block makes the trajectory once and does not restart the block it runs.
  Scene s = NewScene();
  s.agent->trajectory = nullptr;
  MotionBlock* b = Cycle(0, 0.0f);
  ObjectNodeFollowMotionBlock(s.agent, b, &s.clock);
  Trajectory* t = s.agent->trajectory;
  QT_ASSERT_TRUE(t != nullptr);
  QT_EXPECT_TRUE(t->pose.node == s.agent);
  QT_EXPECT_TRUE(CurrentBlock(t) == b);
  QT_EXPECT_EQ(t->state & kTrajectoryStateMade, kTrajectoryStateMade);  // constructed
  s.clock.time = 50;
  ObjectNodeFollowMotionBlock(s.agent, b, &s.clock);
  QT_EXPECT_TRUE(s.agent->trajectory == t);
  QT_EXPECT_EQ(t->start_time, 10u);
  // The queued record: nothing without one; started once.
  Scene q = NewScene();
  q.agent->trajectory = nullptr;
  FollowOwnMotionBlock(q.agent);
  QT_EXPECT_TRUE(q.agent->trajectory == nullptr);
  MotionBlock* queued = Cycle(0, 0.0f);
  q.agent->queued_motion = GuestAddress(queued);
  GetContextClock(q.c)->time = 30;
  FollowNodeOwnMotionBlock(&q.agent->prototype.base);
  QT_ASSERT_TRUE(q.agent->trajectory != nullptr);
  QT_EXPECT_TRUE(CurrentBlock(q.agent->trajectory) == queued);
  QT_EXPECT_EQ(q.agent->trajectory->state & kTrajectoryStateMade, kTrajectoryStateMade);
  QT_EXPECT_EQ(q.agent->trajectory->start_time, 30u);
  GetContextClock(q.c)->time = 60;
  FollowOwnMotionBlock(q.agent);
  QT_EXPECT_EQ(q.agent->trajectory->start_time, 30u);
  // The motion command's entry follows the block it is given.
  Scene r = NewScene();
  r.agent->trajectory = nullptr;
  MotionBlock* given = Cycle(0, 0.0f);
  RunNodeMotion(r.agent, given, &r.clock);
  QT_ASSERT_TRUE(r.agent->trajectory != nullptr);
  QT_EXPECT_TRUE(CurrentBlock(r.agent->trajectory) == given);
}

QT_TEST(Trajectory, StuckBodyCount) {
  struct Case {
    const char* label;
    u32 body_flags;    // the dynamic body's contact states
    u32 body_word;     // block +92
    f32 reference_x;   // the played instance's x (the agent stands at 1)
    s32 since;         // ticks after the start, half a second each
    Vector4 spin;      // angular velocity
    Vector4 drift;     // the body's previous velocity
    u32 before;        // the counter when the frames begin
    u32 frames;
    u32 count;         // the counter afterwards
    u32 put_back;      // operation 44 calls
  };
  const Vector4 still{0.0f, 0.0f, 0.0f, 0.0f};
  const Vector4 edge{0.2f, 0.6f, 0.0f, 0.0f};  // its squared length is 0.4 exactly
  const Case cases[] = {
      {"48 slow frames keep counting", 0x04, 0, 50.0f, 4, still, still, 0, 48, 48, 0},
      {"the 49th puts the body back", 0x10, 0, 50.0f, 4, still, still, 0, 49, 0, 1},
      {"within 1.5 s nothing counts", 0x04, 0, 50.0f, 2, still, still, 0, 60, 0, 0},
      {"at 1.5 s nothing counts", 0x04, 0, 50.0f, 3, still, still, 0, 60, 0, 0},
      {"a turning body is not slow", 0x04, 0, 50.0f, 4, {0.7f, 0.0f, 0.0f, 0.0f}, still, 0, 60, 0, 0},
      {"a turning body ends the count", 0x04, 0, 50.0f, 4, {0.7f, 0.0f, 0.0f, 0.0f}, still, 20, 1, 0,
       0},
      {"a slow frame goes on from the count", 0x04, 0, 50.0f, 4, still, still, 20, 1, 21, 0},
      {"a spin of squared 0.4 is not slow", 0x04, 0, 50.0f, 4, edge, still, 0, 60, 0, 0},
      {"a drift of squared 0.4 is not slow", 0x04, 0, 50.0f, 4, still, edge, 0, 60, 0, 0},
      {"a drift below squared 0.4 is slow", 0x04, 0, 50.0f, 4, still, {0.6f, 0.0f, 0.0f, 0.0f}, 0, 30,
       30, 0},
      {"near the played instance nothing counts", 0x04, 0, 2.0f, 4, still, still, 0, 60, 0, 0},
      {"at the trajectory's distance (squared 4) nothing counts", 0x04, 0, 3.0f, 4, still, still,
       0, 60, 0, 0},
      {"near the played instance the count stands", 0x04, 0, 2.0f, 4, still, still, 20, 1, 20, 0},
      {"no contact state: no test", 0x00, 0, 50.0f, 4, still, still, 0, 60, 0, 0},
      {"contact bit 0x01 alone: no test", 0x01, 0, 50.0f, 4, still, still, 0, 60, 0, 0},
      {"no stuck test asked", 0x04, 1u << 15, 50.0f, 4, still, still, 0, 60, 0, 0},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    qr::guest::TimeToTicks() = 0.5f;
    InstanceContext* played = qt::NewContext(nullptr);
    qt::SetPlacePosition(played, k.reference_x, 2.0f, 3.0f);
    qt::SetPlayedInstance(played);
    auto* record = qt::NewRecord<ObjectRigidBody>();
    auto* body = qt::NewRecord<RigidBody>();
    body->flags = k.body_flags;
    body->angular_velocity = k.spin;
    body->previous_velocity = k.drift;
    body->velocity = Vector4{0.25f, 0.0f, 0.0f, 1.0f};
    record->dynamic_body = GuestAddress(body);
    s.agent->rigid_body = record;
    MotionBlock* b = Cycle(0, 0.0f, 5u << 28);  // a body kind without a start of its own
    b->response_word = k.body_word;
    StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
    qt::ClearCalls();
    s.t->state |= k.before;
    s.clock.time = 10 + k.since;
    for (u32 i = 0; i < k.frames; ++i) StepTrajectory(s.t, &s.clock, s.agent);
    if ((s.t->state & kTrajectoryStateCounter) != k.count || qt::Calls("AgentMotionStopped") != k.put_back)
      QT_FAIL(k.label);
    if (s.agent->mover->velocity.x != 0.25f) QT_FAIL(k.label);  // the mover follows the body
    qt::SetPlayedInstance(nullptr);
  }
}

// The body kinds' turn toward the focus: torque += rate x (target - body position) x the object's Z
// axis, the target the focus object's position or the stored point; nothing without either, and
// no step at all without a dynamic body.
QT_TEST(Trajectory, BodyTurnsTowardTheFocus) {
  struct Case {
    const char* label;
    u32 focus;   // 0 none, 1 an object at (4, 2, 3), 2 the stored point (0, 5, 0)
    f32 rate;
    bool dynamic;    // the rigid body record holds a dynamic body
    Vector4 torque;  // from (0.25, 0.25, 0.25)
  };
  // The body stands at (1, 0.5, 0.25); the object is turned so that its Z axis is (0.48, 0.64, 0.6).
  const Case cases[] = {
      {"the focus object", 1, 0.5f, true, {-0.18f, 0.01f, 0.85f, 0.0f}},
      {"the stored point", 2, 0.5f, true, {1.68f, 0.49f, -1.15f, 0.0f}},
      {"no focus: no turn", 0, 0.5f, true, {0.25f, 0.25f, 0.25f, 0.0f}},
      {"a negative rate: no turn", 1, -0.5f, true, {0.25f, 0.25f, 0.25f, 0.0f}},
      {"no dynamic body: no step", 1, 0.5f, false, {0.25f, 0.25f, 0.25f, 0.0f}},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    const Vector4 turned{-0.357771f, 0.268328f, 0.0f, 0.894427f};
    StoreInstanceRotation(s.c, &turned);
    InstanceContext* object = qt::NewContext(nullptr);
    qt::SetPlacePosition(object, 4.0f, 2.0f, 3.0f);
    if (k.focus == 1) SetFocusObject(s.agent, object);
    if (k.focus == 2) SetFocusPoint(s.agent, Vector4{0.0f, 5.0f, 0.0f, 1.0f});
    auto* record = qt::NewRecord<ObjectRigidBody>();
    auto* body = qt::NewRecord<RigidBody>();
    body->flags = 0x08;  // no stuck test
    body->body_to_world.m[12] = 1.0f;
    body->body_to_world.m[13] = 0.5f;
    body->body_to_world.m[14] = 0.25f;
    body->body_to_world.m[15] = 1.0f;
    body->frame_torque = Vector4{0.25f, 0.25f, 0.25f, 0.0f};
    record->dynamic_body = k.dynamic ? GuestAddress(body) : 0;
    s.agent->rigid_body = record;
    s.agent->mover->velocity = Vector4{9.0f, 9.0f, 9.0f, 1.0f};
    MotionBlock* b = Cycle(0, 0.0f, 5u << 28);
    b->turn_rate = k.rate;
    StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
    // The motion-state record takes the body's velocity, the one it had becoming the previous.
    if (s.agent->mover->velocity.x != (k.dynamic ? 0.0f : 9.0f)) QT_FAIL(k.label);
    if (s.agent->mover->previous_velocity.x != (k.dynamic ? 9.0f : 0.0f)) QT_FAIL(k.label);
    const Vector4 q = body->frame_torque;
    if (!Near(q.x, k.torque.x) || !Near(q.y, k.torque.y) || !Near(q.z, k.torque.z)) QT_FAIL(k.label);
  }
}

// Stopping marks the trajectory stopped, lets the node's object rigid body go only for a block of
// kinds 1 to 3, and frees the candidate list; the record's destructor frees the list, and the
// record with bit 0 of its flags.
QT_TEST(Trajectory, StopAndDestroy) {
  const struct {
    const char* label;
    u32 kind;
    bool releases;
  } cases[] = {{"kind 0", 0, false}, {"kind 1", 1, true}, {"kind 2", 2, true}, {"kind 3", 3, true},
               {"kind 4", 4, false}, {"kind 7", 7, false}};
  for (const auto& k : cases) {
    Scene s = NewScene();
    MotionBlock* b = Cycle(0, 0.0f);
    b->mode = k.kind << 28;
    s.t->pose.active_motion = reinterpret_cast<TrajectoryMotion*>(b);
    QT_ASSERT_TRUE(GetOrCreateBody(s.agent) != nullptr);
    const u32 items = qt::HeapItemsInUse();
    s.t->pose.candidates = GuestAddress(MemoryAllocate(64));
    StopTrajectory(s.t, s.agent);
    if ((s.t->state & kTrajectoryStateStopped) == 0 || s.t->pose.candidates != 0) QT_FAIL(k.label);
    if ((s.agent->rigid_body == nullptr) != k.releases) QT_FAIL(k.label);
    if (qt::HeapItemsInUse() != items - (k.releases ? 1u : 0u)) QT_FAIL(k.label);
  }
  const struct {
    const char* label;
    u32 flags;
    u32 freed;  // heap items freed: the list, and the record with bit 0
  } destroys[] = {{"flags 1", 1, 2}, {"flags 2", 2, 1}, {"flags 0", 0, 1}};
  for (const auto& d : destroys) {
    auto* t = static_cast<Trajectory*>(MemoryAllocate(sizeof(Trajectory)));
    memset(t, 0, sizeof(Trajectory));
    ConstructTrajectory(t);
    t->pose.candidates = GuestAddress(MemoryAllocate(64));
    const u32 items = qt::HeapItemsInUse();
    DestroyTrajectoryRecord(t, d.flags);
    if (qt::HeapItemsInUse() != items - d.freed) QT_FAIL(d.label);
  }
}

namespace {

// The cycle offset after the two steps of CycleOutputs (channel values at their peaks).
Trajectory* RunToThePeak(Scene& s, MotionBlock* b) {
  StartTrajectoryBlock(s.t, b, &s.clock, s.agent);
  s.agent->prototype.base.stamp = 10;
  s.clock.time = 10 + 1;
  for (f32& rate : b->rate) rate = 1.5707964f;
  StepTrajectory(s.t, &s.clock, s.agent);
  for (u32 i = 0; i < 3; ++i) {
    s.t->phase[i] = 16384;
    b->rate[i] = 0.0f;
  }
  StepTrajectory(s.t, &s.clock, s.agent);
  return s.t;
}

}  // namespace

// Frame mode 1 turns the channel values by the node's current placement's rotation, mode 2 by its
// place's; a block on a key point takes them plain. The rotation outputs of modes 1, 2 and 7 on no
// key point are the values in angle units, else a rotation.
QT_TEST(Trajectory, OutputFramesTurnTheChannels) {
  const f32 h = 0.70710677f;  // a quarter turn about y: x onto -z
  struct Case {
    const char* label;
    u32 mode;
    u8 key_point;
    Vector4 offset;
  };
  const Case cases[] = {
      {"mode 1: the placement's turn", 1, 255, {0.0f, 0.0f, -2.0f, 1.0f}},
      {"mode 2: the place's turn", 2, 255, {0.0f, 0.0f, -2.0f, 1.0f}},
      {"mode 1 on a key point: plain", 1, 4, {2.0f, 0.0f, 0.0f, 1.0f}},
      {"mode 3: plain", 3, 255, {2.0f, 0.0f, 0.0f, 1.0f}},
      {"mode 9 reads as 1", 9, 255, {0.0f, 0.0f, -2.0f, 1.0f}},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    s.agent->prototype.current_placement->rotation = Vector4{0.0f, h, 0.0f, h};
    s.c->place->rotation = Vector4{0.0f, h, 0.0f, h};
    s.c->place->flags |= kPlaceRotationNewer;
    MotionBlock* b = Cycle(1, 2.0f, k.mode);
    b->key_point = k.key_point;
    const Vector4 o = RunToThePeak(s, b)->pose.cycle_offset;
    if (!Near(o.x, k.offset.x) || !Near(o.y, k.offset.y) || !Near(o.z, k.offset.z) ||
        !Near(o.w, 1.0f))
      QT_FAIL(k.label);
  }
  // Mode 7 adds the values turned by the saved place, its quaternion newer than its matrix.
  {
    Scene s = NewScene();
    s.agent->saved_place = qt::NewRecord<ObjectPlace>();
    ConstructTransGeoPoint(s.agent->saved_place);
    s.agent->saved_place->rotation = Vector4{0.0f, h, 0.0f, h};
    s.agent->saved_place->flags |= kPlaceRotationNewer;
    const Vector4 o = RunToThePeak(s, Cycle(1, 2.0f, 7))->pose.cycle_offset;
    QT_EXPECT_TRUE(Near(o.x, 0.0f) && Near(o.y, 0.0f) && Near(o.z, -4.0f));
  }
  // Every row of the frame counts: the three channels apart (2, 1, 0.5) turned by one radian
  // about the axis (1, 2, 3), whose matrix has no zero in its rotation rows.
  {
    const Vector4 oblique{0.12813186f, 0.25626373f, 0.38439559f, 0.87758256f};
    const struct {
      const char* label;
      u32 mode;
    } frames[] = {{"mode 1: an oblique placement", 1}, {"mode 2: an oblique place", 2}};
    for (const auto& k : frames) {
      Scene s = NewScene();
      s.agent->prototype.current_placement->rotation = oblique;
      s.c->place->rotation = oblique;
      s.c->place->flags |= kPlaceRotationNewer;
      MotionBlock* b = Cycle(7, 2.0f, k.mode);
      b->amplitude[1] = 1.0f;
      b->amplitude[2] = 0.5f;
      const Vector4 o = RunToThePeak(s, b)->pose.cycle_offset;
      if (!Near(o.x, 0.811415f) || !Near(o.y, 2.138403f) || !Near(o.z, 0.137260f) ||
          !Near(o.w, 1.0f))
        QT_FAIL(k.label);
    }
  }
  struct Turn {
    const char* label;
    u32 mode;
    u8 key_point;
    bool angles;
  };
  const Turn turns[] = {
      {"mode 1: angles", 1, 255, true},      {"mode 2: angles", 2, 255, true},
      {"mode 7: angles", 7, 255, true},      {"mode 0: a rotation", 0, 255, false},
      {"mode 3: a rotation", 3, 255, false}, {"mode 1 on a key point: a rotation", 1, 4, false},
  };
  for (const Turn& k : turns) {
    Scene s = NewScene();
    MotionBlock* b = Cycle(7, 0.5f, (1u << 12) | k.mode);
    b->amplitude[1] = 0.25f;
    b->amplitude[2] = -0.125f;
    b->key_point = k.key_point;
    Trajectory* t = RunToThePeak(s, b);
    const s32 want[3] = {5215, 2607, -1303};  // 0.5, 0.25 and -0.125 radians, toward zero
    bool angles = true;
    for (u32 i = 0; i < 3; ++i) angles = angles && t->pose.cycle_angles[i] == want[i];
    if (angles != k.angles) QT_FAIL(k.label);
    // A rotation: not the identity, of unit length.
    const Vector4& q = t->pose.cycle_rotation;
    const bool turned =
        !Near(q.w, 1.0f) && Near(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f);
    if (turned == k.angles) QT_FAIL(k.label);
  }
}
