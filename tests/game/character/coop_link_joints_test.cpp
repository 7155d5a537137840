// The co-op link's listener side: the phase weight of the spine twist in the timed link state, the
// twist shares, the arm frames' builder, and the joint operation posing spines and arms (the reach
// that makes the hands meet, the hand offsets, what poses nothing), on pairs the kit builds with
// synthetic joint matrices.
#include "game/animation/joint_nodes.h"
#include "game/character/coop_link.h"
#include "game/character/coop_link_joints.h"
#include "game/core/heap.h"
#include "game/core/joint_chain.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"

namespace {

PlayableCharacterContext* Agent(const qt::ObjectInstance& o) {
  return reinterpret_cast<PlayableCharacterContext*>(o.agent);
}
CoopLink* LinkOf(const qt::ObjectInstance& o) {
  return static_cast<CoopLink*>(reinterpret_cast<PlayableCharacterContext*>(o.agent)->coop_link);
}

}  // namespace

QT_TEST(CoopLinkJoints, PhaseWeightOfTheTimedState) {
  struct Case {
    const char* label;
    u32 state;
    f32 phase;  // of the leader's link
    f32 weight;
  } cases[] = {
      {"outside the timed state the weight is 1", 1, 0.5f, 1.0f},
      {"phase 0 gives full weight", 2, 0.0f, 1.0f},
      {"phase 0.125 half", 2, 0.125f, 0.5f},
      {"phase 0.25 none", 2, 0.25f, 0.0f},
      {"phase 0.5 none", 2, 0.5f, 0.0f},
      {"phase 0.875 half again", 2, 0.875f, 0.5f},
      {"phase 1 full weight", 2, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    qt::ObjectInstance a = qt::NewCharacter(0), b = qt::NewCharacter(0);
    CharacterAgent_Link(Agent(a), Agent(b));
    CoopLink* leader = LinkOf(a);
    CoopLink* follower = LinkOf(b);
    leader->swing_seconds = c.phase;
    follower->swing_seconds = 0.5f;  // a follower reads its leader's phase
    leader->flags = (leader->flags & ~0xFu) | c.state;
    follower->flags = (follower->flags & ~0xFu) | c.state;
    if (FUN_0015fc30(leader) != c.weight || FUN_0015fc30(follower) != c.weight) QT_FAIL(c.label);
  }
  {
    // A timed follower whose leader has no link record takes full weight.
    qt::ObjectInstance a = qt::NewCharacter(0), b = qt::NewCharacter(0);
    CharacterAgent_Link(Agent(a), Agent(b));
    CoopLink* follower = LinkOf(b);
    follower->flags = (follower->flags & ~0xFu) | 2u;
    CoopLink* leader = LinkOf(a);
    Agent(a)->coop_link = nullptr;
    QT_EXPECT_EQ(FUN_0015fc30(follower), 1.0f);
    Agent(a)->coop_link = leader;
  }
  qt::ObjectInstance a = qt::NewCharacter(0);
  qt::ObjectInstance b = qt::NewCharacter(0);
  CharacterAgent_Link(Agent(a), Agent(b));
  FUN_0015f968_n32(LinkOf(a), 2.0f);
  QT_EXPECT_EQ(FUN_0015f970(LinkOf(a)), 0.5f);
  QT_EXPECT_EQ(FUN_0015f988(LinkOf(a)), 1.5f);
}

// A link listens to the spine joints 2-4 and both arms (17-19, 13-15) of its character's animation,
// no other joint, from its join (link state 1) to its leave (state 0).
QT_TEST(CoopLinkJoints, ListensToTheSpineAndBothArmsBetweenJoinAndLeave) {
  qt::ObjectInstance a = qt::NewCharacter(0), b = qt::NewCharacter(0);
  OgiAnimator* animator = qt::NewModelAnimator(a.context, 21);
  CharacterAgent_Link(Agent(a), Agent(b));
  CoopLink* link = LinkOf(a);
  constexpr u32 kListened = 0x7u << 2 | 0x7u << 13 | 0x7u << 17;  // a bit a joint id
  for (s32 pass = 0; pass < 2; ++pass) {
    const bool joined = pass == 1;
    if (joined) {
      FUN_0015f9a8(link, GuestAddress(animator));
    } else {
      FUN_0015fa90(link, GuestAddress(animator));
    }
    QT_EXPECT_EQ(link->flags & 0xFu, joined ? 1u : 0u);
    u32 held = 0;
    for (u32 id = 0; id <= 20; ++id) {
      if (qt::HoldsJointController(animator, id, link)) held |= 1u << id;
    }
    QT_EXPECT_EQ(held, joined ? kListened : 0u);
  }
}

QT_TEST(CoopLinkJoints, ArmFramesAreOrthonormal) {
  Matrix4x4 m{};
  m.m[15] = 1.0f;
  const Vector4 direction{0.0f, 0.0f, 2.0f, 1.0f};
  FUN_0014c538(&m, &direction, 0, 1, 2, 0);  // row 0 along +z, row 1 toward world x
  QT_EXPECT_EQ(m.m[2], 1.0f);
  QT_EXPECT_EQ(m.m[4], 1.0f);
  QT_EXPECT_EQ(m.m[9], 1.0f);  // z x x = y
  QT_EXPECT_EQ(m.m[3], 0.0f);
  QT_EXPECT_EQ(m.m[15], 1.0f);
  Matrix4x4 untouched{};
  FUN_0014c538(&untouched, &direction, 0, 1, 4, 0);  // a row past the matrix writes nothing
  QT_EXPECT_EQ(untouched.m[0], 0.0f);
}

// The frame's rows go where the caller says and lean toward the world axis it names; the rows it
// does not name are left, and rows or an axis outside the matrix write nothing.
QT_TEST(CoopLinkJoints, ArmFrameRowsAndAxes) {
  struct Case {
    const char* label;
    Vector4 direction;
    s32 b, c, d, axis;
    Vector4 along, second, third;  // rows b, c and d; none: nothing written
    bool written;
  } cases[] = {
      {"toward world x", {0, 0, 2, 1}, 0, 1, 2, 0, {0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, true},
      {"toward world y", {0, 0, 2, 1}, 0, 1, 2, 1, {0, 0, 1, 1}, {0, 1, 0, 1}, {-1, 0, 0, 1}, true},
      {"toward world z in rows 2, 3 and 1", {2, 0, 0, 1}, 2, 3, 1, 2, {1, 0, 0, 1}, {0, 0, 1, 1},
       {0, -1, 0, 1}, true},
      {"rows 3, 0 and 1 toward world y", {0, 0, 2, 1}, 3, 0, 1, 1, {0, 0, 1, 1}, {0, 1, 0, 1},
       {-1, 0, 0, 1}, true},
      {"rows 2, 1 and 0", {0, 0, 2, 1}, 2, 1, 0, 0, {0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, true},
      {"rows 0, 2 and 3", {0, 0, 2, 1}, 0, 2, 3, 0, {0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, true},
      {"row b -1", {0, 0, 2, 1}, -1, 1, 2, 0, {}, {}, {}, false},
      {"row b 4", {0, 0, 2, 1}, 4, 1, 2, 0, {}, {}, {}, false},
      {"row c -1", {0, 0, 2, 1}, 0, -1, 2, 0, {}, {}, {}, false},
      {"row c 4", {0, 0, 2, 1}, 0, 4, 2, 0, {}, {}, {}, false},
      {"row d -1", {0, 0, 2, 1}, 0, 1, -1, 0, {}, {}, {}, false},
      {"row d 4", {0, 0, 2, 1}, 0, 1, 4, 0, {}, {}, {}, false},
      {"axis -1", {0, 0, 2, 1}, 0, 1, 2, -1, {}, {}, {}, false},
      {"axis 3", {0, 0, 2, 1}, 0, 1, 2, 3, {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    Matrix4x4 m;
    for (f32& v : m.m) v = 7.0f;
    FUN_0014c538(&m, &c.direction, c.b, c.c, c.d, c.axis);
    Matrix4x4 want;
    for (f32& v : want.m) v = 7.0f;
    if (c.written) {
      const s32 rows[3] = {c.b, c.c, c.d};
      const Vector4* values[3] = {&c.along, &c.second, &c.third};
      for (s32 k = 0; k < 3; ++k) {
        const Vector4& v = *values[k];
        const f32 row[4] = {v.x, v.y, v.z, v.w};
        for (s32 i = 0; i < 4; ++i) want.m[4 * rows[k] + i] = row[i];
      }
      want.m[3] = want.m[7] = want.m[11] = 0.0f;
    }
    bool ok = true;
    for (s32 i = 0; i < 16; ++i) ok = ok && gm::Abs(m.m[i] - want.m[i]) < 1e-6f;
    if (!ok) QT_FAIL(c.label);
  }
}

namespace {

Matrix4x4 Identity() {
  Matrix4x4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}
Matrix4x4 At(f32 x, f32 y, f32 z) {
  Matrix4x4 m = Identity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}
Vector4 TranslationOf(const Matrix4x4& m) { return Vector4{m.m[12], m.m[13], m.m[14], 1.0f}; }
Vector4 Row(const Matrix4x4& m, s32 r) {
  return Vector4{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], 1.0f};
}

// The character's placement: at `z` along world z, facing +z, or facing back toward the origin.
void Place(const qt::ObjectInstance& o, f32 z, bool turned) {
  ObjectPlace* place = o.context->place;
  place->matrix = At(0.0f, 0.0f, z);
  if (turned) place->matrix.m[0] = place->matrix.m[10] = -1.0f;
  place->flags &= ~u64{0xF};
}

// The arm chain's set-up as the data image holds it: the leader's upper arm and forearm (0.3, the
// hand joint's forearm length), the grip between the hands, the follower's forearm (0.256) and
// upper arm; rest angles inside the links' limits.
constexpr f32 kGrip = 0.05f;
constexpr f32 kArmLengths[5] = {0.3f, 0.3f, kGrip, 0.256f, 0.3f};
constexpr f32 kArmRestAngles[5] = {-0.5f, -1.0f, 1.0f, 1.5f, 0.5f};
void SetUpArmChain() { qt::SetUpCoopArmChain(kArmLengths, kArmRestAngles); }

struct LinkedPair {
  qt::ObjectInstance a, b;
  CoopLink* leader;
  CoopLink* follower;
};
// A leader of `leader_type` at the origin and a follower of `follower_type` 1.0 ahead of it, facing
// it, linked; the posed joints take their whole computed values.
LinkedPair NewLinkedPair(s32 leader_type = 0, s32 follower_type = 0) {
  SetUpArmChain();
  LinkedPair p{qt::NewCharacter(leader_type), qt::NewCharacter(follower_type), nullptr, nullptr};
  Place(p.a, 0.0f, false);
  Place(p.b, 1.0f, true);
  CharacterAgent_Link(Agent(p.a), Agent(p.b));
  p.leader = LinkOf(p.a);
  p.follower = LinkOf(p.b);
  p.leader->ramp = p.follower->ramp = 1.0f;
  return p;
}
struct Sides {
  CoopLink* links[2];
  CoopLink** begin() { return links; }
  CoopLink** end() { return links + 2; }
};
Sides Both(const LinkedPair& p) { return Sides{{p.leader, p.follower}}; }
u32 PoseModeOf(const CoopLink* l) { return (l->flags >> 8) & 0xFu; }

// One frame of a side's three arm joints with the shoulder (first joint) at `shoulder` in the
// character's frame; the answers of the three calls and the posed matrices.
struct ArmFrame {
  s32 answers[3];
  Matrix4x4 joints[3];
};
ArmFrame PoseArmJoints(CoopLink* link, u8 first, const Vector4& shoulder) {
  ArmFrame f{};
  for (s32 k = 0; k < 3; ++k) {
    f.joints[k] = At(shoulder.x, shoulder.y - 0.2f * static_cast<f32>(k), shoulder.z);
    f.answers[k] = FUN_0014c748(link, qt::NewListenedJoint(static_cast<u8>(first + k)), &f.joints[k]);
  }
  return f;
}
f32 Distance(const Vector4& a, const Vector4& b) {
  const f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return gm::Sqrt(x * x + y * y + z * z);
}

}  // namespace

// The first frame only records the arms' base points and switches the pose modes (0 -> 1); the
// leader's hand then runs the reach step, after which both arms are posed and the two hands meet
// with the chain's grip between them.
QT_TEST(CoopLinkJoints, ArmsReachUntilTheHandsMeet) {
  LinkedPair p = NewLinkedPair();
  const Vector4 shoulder{0.2f, 1.2f, 0.0f, 1.0f};
  const ArmFrame first_follower = PoseArmJoints(p.follower, 13, shoulder);
  QT_EXPECT_EQ(PoseModeOf(p.follower), 1u);
  QT_EXPECT_EQ(p.follower->flags & 0xFu, 1u);  // the link state stays beside the pose mode
  QT_EXPECT_EQ(first_follower.answers[0] + first_follower.answers[1] + first_follower.answers[2], 0);
  QT_EXPECT_EQ(first_follower.joints[0].m[13], 1.2f);  // the first arm joint is left as animated
  QT_EXPECT_EQ(p.follower->remembered.x, 0.2f);
  PoseArmJoints(p.leader, 17, shoulder);
  QT_EXPECT_EQ(PoseModeOf(p.leader), 2u);  // 0 -> 1 at the first joint, 2 after the reach step
  QT_EXPECT_EQ(PoseModeOf(p.follower), 2u);
  QT_EXPECT_TRUE(p.leader->chain != nullptr);
  // The follower's base point seen from the leader's: 0.4 across and 1.0 ahead.
  QT_EXPECT_TRUE(p.leader->reach_distance > 1.077f && p.leader->reach_distance < 1.078f);

  const ArmFrame follower = PoseArmJoints(p.follower, 13, shoulder);
  const ArmFrame leader = PoseArmJoints(p.leader, 17, shoulder);
  for (s32 k = 0; k < 3; ++k) {
    QT_EXPECT_EQ(follower.answers[k], 1);
    QT_EXPECT_EQ(leader.answers[k], 1);
  }
  // The leader's other arm and the follower's joints of the leader's arm are not the link's.
  Matrix4x4 other = Identity();
  QT_EXPECT_EQ(FUN_0014c748(p.leader, qt::NewListenedJoint(13), &other), 0);
  QT_EXPECT_EQ(FUN_0014c748(p.follower, qt::NewListenedJoint(18), &other), 0);
  // The first joints stay at the shoulders; each arm's joints keep their lengths.
  QT_EXPECT_EQ(leader.joints[0].m[12], 0.2f);
  const Vector4 elbow = TranslationOf(leader.joints[1]);
  QT_EXPECT_TRUE(Distance(elbow, shoulder) > 0.299f && Distance(elbow, shoulder) < 0.301f);
  const f32 forearm = Distance(TranslationOf(follower.joints[2]), TranslationOf(follower.joints[1]));
  QT_EXPECT_TRUE(forearm > 0.255f && forearm < 0.257f);
  // In the world the two hands lie the grip apart.
  Vector4 leader_hand{}, follower_hand{};
  const Vector4 lh = TranslationOf(leader.joints[2]), fh = TranslationOf(follower.joints[2]);
  MultiplyMatrixByVector(&p.a.context->place->matrix, &lh, &leader_hand);
  MultiplyMatrixByVector(&p.b.context->place->matrix, &fh, &follower_hand);
  const f32 gap = Distance(leader_hand, follower_hand);
  QT_EXPECT_TRUE(gap > kGrip - 0.001f && gap < kGrip + 0.001f);
  // The frames are rotations: row 0 of the elbow joint runs along the forearm (negated: type 0).
  const Matrix4x4& e = leader.joints[1];
  QT_EXPECT_TRUE(e.m[0] * e.m[0] + e.m[1] * e.m[1] + e.m[2] * e.m[2] > 0.999f);
  QT_EXPECT_EQ(e.m[3], 0.0f);
  QT_EXPECT_EQ(e.m[15], 1.0f);
  // The leader keeps the follower's placement.
  QT_EXPECT_EQ(p.leader->matrix.m[14], 1.0f);

  // Unlinking destroys both records with the leader's chain.
  CharacterAgent_Unlink(Agent(p.a));
  QT_EXPECT_TRUE(Agent(p.a)->coop_link == nullptr && Agent(p.b)->coop_link == nullptr);
}

// A reached arm's three joints, by side and type: the shoulder keeps its place and takes the frame
// of the upper arm's direction, the elbow and hand that of the forearm's; each frame's row 2 is
// negated, and row 1 for a type-0 character, row 0 for any other. The elbow sits at the first hold
// point moved by the reach (the shoulder's move since it was remembered), the hand the side's
// forearm length past it toward the second.
QT_TEST(CoopLinkJoints, ReachedArmJointsFramesByTypeAndSide) {
  struct Case {
    const char* label;
    bool leader;
    s32 type;
    Vector4 shoulder_rows[3], forearm_rows[3];
    f32 forearm;
  } cases[] = {
      {"a type-0 leader", true, 0, {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
       {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, 0.3f},
      {"a type-1 leader", true, 1, {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
       {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, 0.3f},
      {"a type-0 follower", false, 0, {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
       {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, 0.256f},
      {"a type-4 follower", false, 4, {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
       {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, 0.256f},
  };
  for (const Case& c : cases) {
    LinkedPair p = NewLinkedPair(c.leader ? c.type : 0, c.leader ? 0 : c.type);
    CoopLink* l = c.leader ? p.leader : p.follower;
    l->flags = (l->flags & ~0xF00u) | 2u << 8;  // reached; the other side's mode 0: no reach step
    l->remembered = Vector4{0.1f, 1.0f, 0.0f, 1.0f};
    l->upper_arm = Vector4{0.0f, 0.0f, 1.0f, 1.0f};
    l->forearm = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
    l->hold[0] = Vector4{0.3f, 0.5f, 0.25f, 1.0f};
    l->hold[1] = Vector4{0.3f, 0.5f, 1.25f, 1.0f};
    const ArmFrame f = PoseArmJoints(l, c.leader ? 17 : 13, Vector4{0.2f, 1.2f, 0.0f, 1.0f});
    const Vector4 reach{0.1f, 0.2f, 0.0f, 1.0f};
    const Vector4 elbow{0.3f + reach.x, 0.5f + reach.y, 0.25f, 1.0f};
    const Vector4 places[3] = {{0.2f, 1.2f, 0.0f, 1.0f}, elbow,
                               {elbow.x, elbow.y, elbow.z + c.forearm, 1.0f}};
    bool ok = Distance(l->reach, reach) < 1e-6f;
    for (s32 k = 0; k < 3; ++k) {
      const Matrix4x4& m = f.joints[k];
      const Vector4* rows = k == 0 ? c.shoulder_rows : c.forearm_rows;
      for (s32 r = 0; r < 3; ++r) {
        ok = ok && Distance(Row(m, r), rows[r]) < 1e-6f && m.m[4 * r + 3] == 0.0f;
      }
      ok = ok && f.answers[k] == 1 && Distance(TranslationOf(m), places[k]) < 1e-6f;
      ok = ok && m.m[15] == 1.0f;
    }
    if (!ok) QT_FAIL(c.label);
  }
}

// The leader remembers its shoulder afresh every frame, at its hand; a follower keeps the point it
// first saw. Each side's reach is its shoulder's move since the point it remembers. A full weight
// puts the posed values in place of the animated ones exactly.
QT_TEST(CoopLinkJoints, RememberedPointsAndTheReach) {
  LinkedPair p = NewLinkedPair();
  const Vector4 shoulder{0.2f, 1.2f, 0.0f, 1.0f}, moved{0.3f, 1.25f, 0.15f, 1.0f};
  PoseArmJoints(p.follower, 13, shoulder);
  PoseArmJoints(p.leader, 17, shoulder);
  PoseArmJoints(p.follower, 13, moved);
  PoseArmJoints(p.leader, 17, moved);
  QT_EXPECT_EQ(Distance(p.leader->remembered, moved), 0.0f);
  QT_EXPECT_EQ(Distance(p.follower->remembered, shoulder), 0.0f);
  const Vector4 move{moved.x - shoulder.x, moved.y - shoulder.y, moved.z - shoulder.z, 1.0f};
  QT_EXPECT_EQ(Distance(p.leader->reach, move), 0.0f);
  QT_EXPECT_EQ(Distance(p.follower->reach, move), 0.0f);
  for (CoopLink* l : Both(p)) {
    QT_EXPECT_EQ(Distance(l->shoulder, moved), 0.0f);  // the first joint's place, w and all
    QT_EXPECT_EQ(l->shoulder.w, 1.0f);
    QT_EXPECT_EQ(l->remembered.w, 1.0f);
    QT_EXPECT_EQ(l->reach.w, 1.0f);
  }

  Matrix4x4 far = At(1000.0f, 1000.0f, 1000.0f);
  QT_EXPECT_EQ(FUN_0014c748(p.follower, qt::NewListenedJoint(14), &far), 1);
  const Vector4& hold = p.follower->hold[0];
  const Vector4 elbow{hold.x + move.x, hold.y + move.y, hold.z + move.z, 1.0f};
  QT_EXPECT_BITS(far.m[12], __builtin_bit_cast(u32, elbow.x));
  QT_EXPECT_BITS(far.m[13], __builtin_bit_cast(u32, elbow.y));
  QT_EXPECT_BITS(far.m[14], __builtin_bit_cast(u32, elbow.z));
}

QT_TEST(CoopLinkJoints, SpineTwistAndWhatPosesNothing) {
  struct Case {
    const char* label;
    u32 state;
    f32 phase;
    bool leader_unlinked;  // the follower's leader has no link record
    u32 pose_mode;
    s32 answer;
    bool twisted;
  } cases[] = {
      {"a reached pose twists the spine", 1, 0.0f, false, 2, 1, true},
      {"timed phase 0 twists fully", 2, 0.0f, false, 2, 1, true},
      {"timed phase 0.5 has weight 0", 2, 0.5f, false, 2, 1, false},
      {"before the reach the spine is left", 1, 0.0f, false, 1, 0, false},
      {"a follower without its leader's link poses nothing", 1, 0.0f, true, 2, 0, false},
  };
  for (const Case& c : cases) {
    LinkedPair p = NewLinkedPair();
    for (CoopLink* l : Both(p)) {
      l->flags = (l->flags & ~0xF0Fu) | c.state | (c.pose_mode << 8);
      FUN_0015f968_n32(l, 4.0f);  // a quarter: 1 radian each spine joint
    }
    p.leader->swing_seconds = c.phase;
    if (c.leader_unlinked) Agent(p.a)->coop_link = nullptr;
    Matrix4x4 m = At(0.0f, 1.0f, 0.0f);
    const s32 answer = FUN_0014c748(p.follower, qt::NewListenedJoint(3), &m);
    // A turn of 1 radian about y: row 0 becomes (cos 1, 0, -sin 1).
    const bool twisted = m.m[0] > 0.5402f && m.m[0] < 0.5404f && m.m[2] < -0.84f;
    const bool ok = answer == c.answer && twisted == c.twisted && m.m[13] == 1.0f;
    if (c.leader_unlinked) Agent(p.a)->coop_link = p.leader;
    if (!ok) QT_FAIL(c.label);
  }
  // A partial weight moves the posed values only part of the way.
  LinkedPair p = NewLinkedPair();
  p.leader->flags |= 2u << 8;
  p.leader->ramp = 0.5f;
  FUN_0015f968_n32(p.leader, 4.0f);
  Matrix4x4 m = Identity();
  QT_EXPECT_EQ(FUN_0014c748(p.leader, qt::NewListenedJoint(2), &m), 1);
  QT_EXPECT_TRUE(m.m[0] > 0.7700f && m.m[0] < 0.7702f);  // halfway from 1 to cos 1
  // The last spine joint twists too, and keeps its animated place.
  LinkedPair q = NewLinkedPair();
  q.follower->flags |= 2u << 8;
  FUN_0015f968_n32(q.follower, 4.0f);
  Matrix4x4 placed = At(0.5f, 1.0f, 0.25f);
  QT_EXPECT_EQ(FUN_0014c748(q.follower, qt::NewListenedJoint(4), &placed), 1);
  QT_EXPECT_TRUE(placed.m[0] > 0.5402f && placed.m[0] < 0.5404f);
  QT_EXPECT_EQ(Distance(TranslationOf(placed), Vector4{0.5f, 1.0f, 0.25f, 1.0f}), 0.0f);
  QT_EXPECT_EQ(placed.m[15], 1.0f);
  // The twist comes first, then the joint's own rotation (here a quarter turn about x).
  Matrix4x4 tilted = At(0.5f, 1.0f, 0.25f);
  tilted.m[5] = tilted.m[10] = 0.0f;
  tilted.m[6] = 1.0f;
  tilted.m[9] = -1.0f;
  QT_EXPECT_EQ(FUN_0014c748(q.follower, qt::NewListenedJoint(3), &tilted), 1);
  const f32 c = 0.5403023f, s = 0.84147096f;  // cos 1, sin 1
  const Vector4 rows[3] = {{c, s, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {s, -c, 0.0f, 1.0f}};
  for (s32 r = 0; r < 3; ++r) {
    QT_EXPECT_TRUE(Distance(Row(tilted, r), rows[r]) < 1e-4f);  // the sine table's step
    QT_EXPECT_EQ(tilted.m[4 * r + 3], 0.0f);
  }
}

// Every listened joint first gets its own transform from its channels under its parent, marked
// built, whether the link then poses it or not; joints beside the spine and the side's arm are
// left, as is a joint without a description.
QT_TEST(CoopLinkJoints, EachJointIsBuiltUnderItsParentAndOthersAreLeft) {
  LinkedPair p = NewLinkedPair();
  const Vector4 translation{1.0f, 2.0f, 3.0f, 1.0f};
  JointAnimator* joint = qt::NewUnbuiltListenedJoint(3, translation, At(0.0f, 1.0f, 0.5f));
  Matrix4x4 m = Identity();
  QT_EXPECT_EQ(FUN_0014c748(p.leader, joint, &m), 0);  // pose mode 0: the spine is left
  QT_EXPECT_EQ(Distance(TranslationOf(m), Vector4{1.0f, 3.0f, 3.5f, 1.0f}), 0.0f);
  QT_EXPECT_TRUE((joint->flags & kJointBuilt) != 0);
  JointAnimator* bare = qt::NewListenedJoint(3);
  GuestPointer<JointNode>(bare->node)->joint = 0;
  for (CoopLink* l : Both(p)) l->flags |= 2u << 8;
  QT_EXPECT_EQ(FUN_0014c748(p.leader, bare, &m), 0);

  const u8 others[] = {1, 5, 12, 16, 20};
  for (CoopLink* l : Both(p)) {
    for (u8 id : others) {
      Matrix4x4 left = At(0.5f, 1.0f, 0.0f);
      if (FUN_0014c748(l, qt::NewListenedJoint(id), &left) != 0 || left.m[12] != 0.5f) {
        QT_FAIL(l == p.leader ? "the leader posed another joint" : "the follower posed another");
      }
    }
  }
}

// The hand's world point: the type's offset through the hand joint's matrix (as animated before
// the reach) and the placement. The timed state keeps the arm joints as animated.
QT_TEST(CoopLinkJoints, HandOffsetsByTypeAndTheTimedState) {
  struct Case {
    const char* label;
    s32 follower_type;
    Vector4 offset;
  } cases[] = {
      {"type 0", 0, {0.2f, 0.11f, -0.05f, 1.0f}},
      {"type 1", 1, {-0.1f, -0.05f, -0.05f, 1.0f}},
      {"type 3", 3, {-0.1f, -0.05f, -0.05f, 1.0f}},
  };
  for (const Case& c : cases) {
    LinkedPair p = NewLinkedPair(0, c.follower_type);
    Matrix4x4 hand = At(0.5f, 1.0f, 0.0f);
    const s32 answer = FUN_0014c748(p.follower, qt::NewListenedJoint(15), &hand);
    // The follower stands at z = 1 facing back: its x and z run the other way.
    const Vector4 want{-(0.5f + c.offset.x), 1.0f + c.offset.y, 1.0f - c.offset.z, 1.0f};
    const Vector4& got = p.follower->link_point;
    const bool ok = answer == 0 && Distance(got, want) < 1e-5f && hand.m[12] == 0.5f;
    if (!ok) QT_FAIL(c.label);
  }
  LinkedPair p = NewLinkedPair();
  const Vector4 shoulder{0.2f, 1.2f, 0.0f, 1.0f};
  PoseArmJoints(p.follower, 13, shoulder);
  PoseArmJoints(p.leader, 17, shoulder);
  for (CoopLink* l : Both(p)) l->flags = (l->flags & ~0xFu) | 2u;
  p.leader->swing_seconds = 0.5f;
  const ArmFrame timed = PoseArmJoints(p.leader, 17, shoulder);
  QT_EXPECT_EQ(timed.answers[0] + timed.answers[1] + timed.answers[2], 0);
  QT_EXPECT_EQ(timed.joints[2].m[13], shoulder.y - 0.2f * 2.0f);  // as animated
  // From phase 0.75 on the hand is blended again (as animated).
  const struct {
    f32 phase;
    s32 answer;
  } phases[] = {{0.8f, 1}, {0.75f, 1}, {0.74999994f, 0}};
  for (const auto& c : phases) {
    p.leader->swing_seconds = c.phase;
    QT_EXPECT_EQ(PoseArmJoints(p.leader, 17, shoulder).answers[2], c.answer);
  }
}

// Where neither the joint's matrix nor the placement moves it, the hand point is the type's offset
// to the bit; a reached hand lies along its forearm at the side's length from the elbow, to the
// bit.
QT_TEST(CoopLinkJoints, HandOffsetsAndForearmLengthsToTheBit) {
  const struct {
    s32 type;
    f32 x, y, z;
  } offsets[] = {{0, 0.2f, 0.11f, -0.05f}, {2, -0.1f, -0.05f, -0.05f}};
  for (const auto& c : offsets) {
    LinkedPair p = NewLinkedPair(0, c.type);
    Place(p.b, 0.0f, false);
    Matrix4x4 hand = Identity();
    FUN_0014c748(p.follower, qt::NewListenedJoint(15), &hand);
    QT_EXPECT_BITS(p.follower->link_point.x, __builtin_bit_cast(u32, c.x));
    QT_EXPECT_BITS(p.follower->link_point.y, __builtin_bit_cast(u32, c.y));
    QT_EXPECT_BITS(p.follower->link_point.z, __builtin_bit_cast(u32, c.z));
  }
  {
    // A placement moved since its matrix was made is brought up to date first.
    LinkedPair p = NewLinkedPair();
    Place(p.b, 0.0f, false);
    const Vector4 at{0.0f, 0.0f, 2.0f, 1.0f};
    p.b.context->place->MoveTo(&at);
    Matrix4x4 hand = Identity();
    FUN_0014c748(p.follower, qt::NewListenedJoint(15), &hand);
    QT_EXPECT_NEAR(p.follower->link_point.z, 2.0f - 0.05f, 1e-6f);
  }
  const struct {
    bool leader;
    f32 forearm;
  } sides[] = {{true, 0.3f}, {false, 0.256f}};
  for (const auto& c : sides) {
    LinkedPair p = NewLinkedPair();
    CoopLink* l = c.leader ? p.leader : p.follower;
    l->flags = (l->flags & ~0xF00u) | 2u << 8;  // reached; the other side's mode 0: no reach step
    l->hold[0] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    l->hold[1] = Vector4{0.0f, 0.0f, 2.0f, 1.0f};
    l->reach = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    l->forearm = Vector4{0.0f, 0.0f, 1.0f, 1.0f};
    Matrix4x4 hand = Identity();
    QT_EXPECT_EQ(FUN_0014c748(l, qt::NewListenedJoint(c.leader ? 19 : 15), &hand), 1);
    QT_EXPECT_BITS(hand.m[14], __builtin_bit_cast(u32, c.forearm));
  }
}

namespace {

// The arm chain made by hand from the chain kit: five links of the data image's lengths and rest
// angles within the arm's limits, (-72, -18), (-144, -36), (0, 135), (72, 108) and (9, 81) degrees.
JointChainController* NewReferenceArm() {
  auto* arm = qt::NewRecord<JointChainController>();
  FUN_0018bd30(&arm->chain);
  FUN_0018b860(arm, 5, kArmLengths, kArmRestAngles);
  const f32 limits[5][2] = {{-1.2566371f, -0.31415927f}, {-2.5132742f, -0.62831855f},
                            {0.0f, 2.3561945f}, {1.2566371f, 1.8849556f},
                            {0.15707964f, 1.4137167f}};
  for (s32 n = 0; n < 5; ++n) FUN_001824b0(arm, n + 1, &limits[n][0], &limits[n][1]);
  return arm;
}
// Solves it from the origin toward `target` with at most two sweeps: its points and sweeps.
s32 SolveReferenceArm(JointChainController* arm, const Vector4& target, Vector4 (&points)[5]) {
  const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f};
  FUN_0018b880(arm, &origin, &target);
  return FUN_0018ba20_n32(arm, points, 2, 2.4999998e-9f);
}

}  // namespace

// The arm chain is the chain kit's five links of the data image's lengths and rest angles, held
// within the links' limits, solved toward the target with at most two sweeps: the same links and
// points as a chain made so by hand, and the sweeps it ran.
QT_TEST(CoopLinkJoints, ArmChainOfFiveLimitedLinksSolvedInTwoSweeps) {
  LinkedPair p = NewLinkedPair();
  const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f}, target{0.4f, 0.1f, 0.9f, 1.0f};
  // Made over memory that held something: the heap hands the freed block out again.
  void* used = MemoryAllocate(sizeof(JointChainController));
  memset(used, 0x5A, sizeof(JointChainController));
  MemoryDeallocate_(used);
  const s32 sweeps = FUN_0014d5f0(p.leader, &origin, &target);
  QT_ASSERT_TRUE(p.leader->chain != nullptr);
  QT_EXPECT_EQ(GuestAddress(p.leader->chain), GuestAddress(used));

  Vector4 points[5] = {};
  JointChainController* want = NewReferenceArm();
  QT_EXPECT_EQ(sweeps, SolveReferenceArm(want, target, points));
  QT_EXPECT_EQ(sweeps, 2);  // the target is not met within the tolerance in two sweeps

  QT_EXPECT_EQ(p.leader->chain->chain.count, 5);
  const JointLink* got = GuestPointer<const JointLink>(p.leader->chain->chain.root.next);
  const JointLink* made = GuestPointer<const JointLink>(want->chain.root.next);
  for (s32 n = 0; n < 5; ++n, got = GuestPointer<const JointLink>(got->next),
           made = GuestPointer<const JointLink>(made->next)) {
    QT_ASSERT_TRUE(got != nullptr && made != nullptr);
    const f32 fields[][2] = {{got->length, made->length},       {got->cos_local, made->cos_local},
                             {got->sin_local, made->sin_local}, {got->cos_lower, made->cos_lower},
                             {got->sin_lower, made->sin_lower}, {got->cos_upper, made->cos_upper},
                             {got->sin_upper, made->sin_upper}};
    for (const auto& f : fields) QT_EXPECT_BITS(f[0], __builtin_bit_cast(u32, f[1]));
    QT_EXPECT_EQ(got->limits_on, 1);
    const Vector4& point = p.leader->solution[n];
    QT_EXPECT_BITS(point.x, __builtin_bit_cast(u32, points[n].x));
    QT_EXPECT_BITS(point.y, __builtin_bit_cast(u32, points[n].y));
    QT_EXPECT_BITS(point.z, __builtin_bit_cast(u32, points[n].z));
  }
}

// The reach step, leader side, once both sides have seen their arms: the chain is solved from the
// leader's remembered point toward the follower's, seen in the leader's frame; the leader's arm
// directions and hold points come from its elbow and hand points, the follower's hold points from
// the follower's hand and elbow moved into its own frame. Before both have seen their arms it
// does nothing.
QT_TEST(CoopLinkJoints, ReachStepFromTheRememberedPoints) {
  LinkedPair p = NewLinkedPair();
  // The leader turned a quarter about y, the follower half a turn and raised: neither placement
  // is its own inverse.
  Matrix4x4& m1 = p.a.context->place->matrix;
  m1 = Identity();
  m1.m[0] = m1.m[10] = 0.0f;
  m1.m[2] = -1.0f;
  m1.m[8] = 1.0f;
  Matrix4x4& m2 = p.b.context->place->matrix;
  m2.m[13] = 0.5f;
  p.leader->flags |= 1u << 8;
  p.follower->flags |= 1u << 8;
  const Vector4 lr{0.2f, 1.2f, 0.1f, 1.0f}, fr{0.1f, 1.1f, 0.2f, 1.0f};
  p.leader->remembered = lr;
  p.follower->remembered = fr;
  FUN_0014d178(p.leader);
  // Row vectors: a point is moved by the rows and the translation, back by the rows' transpose.
  const auto apply = [](const Matrix4x4& m, const Vector4& v) {
    Vector4 out{0.0f, 0.0f, 0.0f, 1.0f};
    f32* o[3] = {&out.x, &out.y, &out.z};
    for (s32 j = 0; j < 3; ++j) {
      *o[j] = v.x * m.m[j] + v.y * m.m[4 + j] + v.z * m.m[8 + j] + m.m[12 + j];
    }
    return out;
  };
  const auto rotate_back = [](const Matrix4x4& m, const Vector4& v) {
    Vector4 out{0.0f, 0.0f, 0.0f, 1.0f};
    f32* o[3] = {&out.x, &out.y, &out.z};
    for (s32 i = 0; i < 3; ++i) {
      *o[i] = v.x * m.m[4 * i] + v.y * m.m[4 * i + 1] + v.z * m.m[4 * i + 2];
    }
    return out;
  };
  const auto apply_back = [&](const Matrix4x4& m, const Vector4& v) {
    return rotate_back(m, Vector4{v.x - m.m[12], v.y - m.m[13], v.z - m.m[14], 1.0f});
  };
  const Vector4 p1 = apply(m1, lr), p2 = apply(m2, fr);
  const Vector4 d = rotate_back(m1, Vector4{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z, 1.0f});
  Vector4 s[5] = {};
  SolveReferenceArm(NewReferenceArm(), d, s);
  for (s32 i = 0; i < 5; ++i) QT_EXPECT_TRUE(Distance(p.leader->solution[i], s[i]) < 1e-6f);
  QT_EXPECT_EQ(PoseModeOf(p.leader), 2u);
  QT_EXPECT_EQ(PoseModeOf(p.follower), 2u);
  QT_EXPECT_NEAR(p.leader->reach_distance, gm::Sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1e-6f);
  const auto plus = [](const Vector4& a, const Vector4& b) {
    return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, 1.0f};
  };
  const auto minus = [](const Vector4& a, const Vector4& b) {
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
  };
  const auto in_follower = [&](const Vector4& v) { return apply_back(m2, apply(m1, v)); };
  const Vector4 fh0 = in_follower(plus(lr, s[3])), fh1 = in_follower(plus(lr, s[2]));
  const struct {
    const char* label;
    const Vector4& got;
    Vector4 want;
  } fields[] = {
      {"the leader's upper arm", p.leader->upper_arm, s[0]},
      {"the leader's forearm", p.leader->forearm, minus(s[1], s[0])},
      {"the leader's elbow", p.leader->hold[0], plus(lr, s[0])},
      {"the leader's hand", p.leader->hold[1], plus(lr, s[1])},
      {"the follower's elbow", p.follower->hold[0], fh0},
      {"the follower's hand", p.follower->hold[1], fh1},
      {"the follower's upper arm", p.follower->upper_arm, minus(fh0, fr)},
      {"the follower's forearm", p.follower->forearm, minus(fh1, fh0)},
  };
  for (const auto& f : fields) {
    if (!(Distance(f.got, f.want) < 1e-5f) || f.got.w != 1.0f) QT_FAIL(f.label);
  }
  for (s32 i = 0; i < 16; ++i) QT_EXPECT_EQ(p.leader->matrix.m[i], p.b.context->place->matrix.m[i]);

  const struct {
    u32 leader_mode, follower_mode;
  } unseen[] = {{0, 1}, {1, 0}};
  for (const auto& c : unseen) {
    LinkedPair q = NewLinkedPair();
    q.leader->flags |= c.leader_mode << 8;
    q.follower->flags |= c.follower_mode << 8;
    const Vector4 hold = q.leader->hold[0];
    FUN_0014d178(q.leader);
    const bool ok = q.leader->chain == nullptr && PoseModeOf(q.leader) == c.leader_mode &&
                    PoseModeOf(q.follower) == c.follower_mode && q.leader->hold[0].x == hold.x;
    if (!ok) QT_FAIL(c.leader_mode == 0 ? "a leader that has not seen its arm" : "a follower");
  }
}

// A heap that refuses the arm chain: the chain is not made, the solve answers no sweeps and leaves
// the points, and the reach step changes nothing (the pose modes stay below 2).
QT_TEST(CoopLinkJoints, ARefusedArmChainReachesNothing) {
  LinkedPair p = NewLinkedPair();
  p.leader->flags |= 1u << 8;
  p.follower->flags |= 1u << 8;
  p.leader->solution[0] = Vector4{5.0f, 6.0f, 7.0f, 1.0f};
  qt::FillHeap();
  const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f}, target{0.4f, 0.1f, 0.9f, 1.0f};
  QT_EXPECT_EQ(FUN_0014d5f0(p.leader, &origin, &target), 0);
  QT_EXPECT_TRUE(p.leader->chain == nullptr);
  QT_EXPECT_EQ(p.leader->solution[0].x, 5.0f);
  FUN_0014d178(p.leader);
  QT_EXPECT_EQ(PoseModeOf(p.leader), 1u);
  QT_EXPECT_EQ(PoseModeOf(p.follower), 1u);
  QT_EXPECT_EQ(p.leader->upper_arm.x, p.follower->upper_arm.x);  // both as the link made them
}
