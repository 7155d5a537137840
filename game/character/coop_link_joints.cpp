#include "game/character/coop_link_joints.h"

#include "game/animation/joint_nodes.h"
#include "game/animation/ogi_animator.h"
#include "game/character/character_blocks.h"
#include "game/character/character_shared.h"
#include "game/character/coop_link.h"
#include "game/core/checked_alloc.h"
#include "game/core/joint_chain.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kStateMask = 0xF;
constexpr u32 kListening = 1;
constexpr u32 kTimed = 2;
constexpr u32 kLinkJoints[9] = {2, 3, 4, 17, 18, 19, 13, 14, 15};

constexpr u32 kPoseModeMask = 0xF00;
constexpr u32 kPoseModeShift = 8;
constexpr u32 kPoseSeen = 1;     // the first arm joint was seen
constexpr u32 kPoseReached = 2;  // the reach step has run
constexpr u32 kJointIdByte = 80;
constexpr u32 kArmChainLinks = 5;
constexpr s32 kArmChainSweeps = 2;
constexpr u32 kRestAnglesOffset = 24;  // in the chain's set-up block, after the lengths

constexpr gm::FloatConstant kNoPoint{0x501502F9u};         // 1e10: no remembered point yet
constexpr gm::FloatConstant kLeaderForearm{0x3E99999Au};   // 0.3
constexpr gm::FloatConstant kFollowerForearm{0x3E83126Fu}; // 0.256
constexpr gm::FloatConstant kLastPhase{0x3F400000u};       // 0.75: the hand rejoins the pose
// The arm chain's angle limits, links 1 to 5: (-72, -18), (-144, -36), (0, 135), (72, 108) and
// (9, 81) degrees.
constexpr gm::FloatConstant kArmLimits[kArmChainLinks][2] = {
    {{0xBFA0D97Cu}, {0xBEA0D97Cu}}, {{0xC020D97Cu}, {0xBF20D97Cu}}, {{0x00000000u}, {0x4016CBE4u}},
    {{0x3FA0D97Cu}, {0x3FF1463Au}}, {{0x3E20D97Cu}, {0x3FB4F4ABu}}};
// The hand's point in the hand joint's frame: type 0, then every other type.
constexpr gm::FloatConstant kHandOffsets[2][3] = {{{0x3E4CCCCDu}, {0x3DE147AEu}, {0xBD4CCCCDu}},
                                                  {{0xBDCCCCCDu}, {0xBD4CCCCDu}, {0xBD4CCCCDu}}};

void SetState(CoopLink* link, u32 state) { link->flags = (link->flags & ~kStateMask) | state; }
u32 StateOf(const CoopLink* link) { return link->flags & kStateMask; }
u32 PoseMode(const CoopLink* link) { return (link->flags & kPoseModeMask) >> kPoseModeShift; }
void SetPoseMode(CoopLink* link, u32 mode) {
  link->flags = (link->flags & ~kPoseModeMask) | (mode << kPoseModeShift);
}

// The record whose phase drives the link: its own on the leader side, else the leader's.
const CoopLink* Driving(const CoopLink* link) {
  if (CharacterLink_Second(link) != nullptr) return link;
  const PlayableCharacterContext* leader = CharacterLink_Leader(link);
  return leader != nullptr ? static_cast<const CoopLink*>(leader->coop_link) : nullptr;
}

Vector4 Normalised(const Vector4& v) {
  const f32 k = RSQRT_n32(&v, gm::kNormaliseEps);
  return Vector4{v.x * k, v.y * k, v.z * k, 1.0f};
}
Vector4 Cross(const Vector4& a, const Vector4& b) {
  return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1.0f};
}
void SetRow(Matrix4x4* m, s32 r, const Vector4& v) {
  m->m[4 * r] = v.x;
  m->m[4 * r + 1] = v.y;
  m->m[4 * r + 2] = v.z;
  m->m[4 * r + 3] = v.w;
}
Vector4 Row(const Matrix4x4& m, s32 r) {
  return Vector4{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], 1.0f};
}
Vector4 AsPoint(const Vector4& v) { return Vector4{v.x, v.y, v.z, 1.0f}; }
Vector4 Plus(const Vector4& a, const Vector4& b) {
  return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, 1.0f};
}
Vector4 Minus(const Vector4& a, const Vector4& b) {
  return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
}
Vector4 Point(const Matrix4x4& m, const Vector4& p) {
  Vector4 out{};
  MultiplyMatrixByVector(&m, &p, &out);
  return out;
}

const Matrix4x4& PlacementOf(PlayableCharacterContext* c) {
  ObjectPlace* place = c->common.base.owner->place;
  RotateAndTranslate(place);
  return place->matrix;
}
Matrix4x4 Inverse(const Matrix4x4& m) {
  Matrix4x4 inverse = m;
  VuInvertRigidInPlace(&inverse);
  return inverse;
}

// An arm joint's rotation rows: the frame along `direction` (row 1 toward world x), row 2
// negated, and row 1 (type 0) or row 0 (other types) negated too.
void ArmFrame(Matrix4x4* posed, const Vector4* direction, bool type_zero) {
  FUN_0014c538(posed, direction, 0, 1, 2, 0);
  const s32 rows[2] = {2, type_zero ? 1 : 0};
  for (s32 r : rows) {
    for (s32 i = 0; i < 3; ++i) posed->m[4 * r + i] = -posed->m[4 * r + i];
  }
}
void SetTranslation(Matrix4x4* m, const Vector4& t) {
  m->m[12] = t.x;
  m->m[13] = t.y;
  m->m[14] = t.z;
}

// The spine joints carry a share of the twist, weighted by the timed state's phase.
void TwistSpine(const CoopLink* link, const Matrix4x4& x, Matrix4x4* posed) {
  Matrix4x4 rotation = x;
  rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
  rotation.m[15] = 1.0f;
  s32 angle = 0;
  AngleFrom(&angle, 0, FUN_0015fc30(link) * FUN_0015f970(link));
  Matrix4x4 turn;
  MatrixAboutY(&turn, &angle);
  MultiplyMatrices(&turn, &rotation, posed);
  for (s32 i = 12; i < 16; ++i) posed->m[i] = x.m[i];
}

// 0, 1 or 2 for the first, second and third joint of the side's arm; -1 for any other joint.
s32 ArmJoint(u32 id, bool leader) {
  const u32 first = leader ? 17u : 13u;
  return id >= first && id < first + 3 ? static_cast<s32>(id - first) : -1;
}

// The hand (third arm joint; `posed` holds its animated matrix): posed along the forearm at the
// side's forearm length from the elbow; its world point is kept; a leader then runs the reach step.
// Answers whether to blend.
bool PoseHand(CoopLink* link, Matrix4x4* posed, bool leader, u32 mode) {
  PlayableCharacterContext* owner = link->owner;
  const Vector4 forearm = Normalised(Minus(link->hold[1], link->hold[0]));
  const f32 k = leader ? f32{kLeaderForearm} : f32{kFollowerForearm};
  const Vector4 v{forearm.x * k, forearm.y * k, forearm.z * k, 1.0f};
  const bool timed = StateOf(link) == kTimed;
  if (mode == kPoseReached && !timed) {
    ArmFrame(posed, &link->forearm, CharacterType(owner) == 0);
    SetTranslation(posed, Plus(Plus(link->hold[0], link->reach), v));
  }
  const gm::FloatConstant* offset = kHandOffsets[CharacterType(owner) == 0 ? 0 : 1];
  const Vector4 hand{offset[0], offset[1], offset[2], 1.0f};
  link->link_point = Point(PlacementOf(owner), Point(*posed, hand));
  if (leader) {
    link->remembered = link->shoulder;
    FUN_0014d178(link);
  }
  if (mode != kPoseReached) return false;
  if (!timed) return true;
  const CoopLink* driving = Driving(link);
  return driving != nullptr && driving->swing_seconds >= kLastPhase;
}

// The arm joints; answers whether the joint is posed (and blended).
bool PoseArm(CoopLink* link, s32 joint, const Matrix4x4& x, Matrix4x4* posed, bool leader) {
  const u32 mode = PoseMode(link);
  const bool timed = StateOf(link) == kTimed;
  const bool type_zero = CharacterType(link->owner) == 0;
  if (joint == 2) return PoseHand(link, posed, leader, mode);
  if (timed) return false;
  if (joint == 1) {
    if (mode != kPoseReached) return false;
    ArmFrame(posed, &link->forearm, type_zero);
    SetTranslation(posed, Plus(link->hold[0], link->reach));
    return true;
  }
  link->shoulder = Row(x, 3);
  if (link->remembered.x == kNoPoint) link->remembered = link->shoulder;
  if (mode == 0) {
    SetPoseMode(link, kPoseSeen);
    return false;
  }
  if (mode != kPoseReached) return false;
  link->reach = Minus(link->shoulder, link->remembered);
  ArmFrame(posed, &link->upper_arm, type_zero);
  return true;
}

// The posed values replace the animated ones, or move toward them by the link's weight below 1.
void Blend(Matrix4x4* x, const Matrix4x4& posed, f32 weight) {
  for (s32 i = 0; i < 16; ++i)
    x->m[i] = weight < 1.0f ? x->m[i] + (posed.m[i] - x->m[i]) * weight : posed.m[i];
  x->m[3] = x->m[7] = x->m[11] = 0.0f;
  x->m[15] = 1.0f;
}

}  // namespace

void FUN_0015f9a8(CoopLink* link, u32 animator) {
  for (u32 id : kLinkJoints)
    AddJointController(GuestPointer<OgiAnimator>(animator), id, GuestAddress(link));
  SetState(link, kListening);
}
void FUN_0015fa90(CoopLink* link, u32 animator) {
  for (u32 id : kLinkJoints)
    RemoveJointController(GuestPointer<OgiAnimator>(animator), id, GuestAddress(link));
  SetState(link, 0);
}

void FUN_0015f968_n32(CoopLink* link, f32 angle) { link->blend = angle; }
f32 FUN_0015f970(const CoopLink* link) { return link->blend * 0.25f; }
f32 FUN_0015f988(const CoopLink* link) { return link->blend * 0.75f; }

f32 FUN_0015fc30(const CoopLink* link) {
  if ((link->flags & kStateMask) != kTimed) return 1.0f;
  const CoopLink* d = Driving(link);
  if (d == nullptr) return 1.0f;
  const f32 p = d->swing_seconds;
  if (p < 0.25f) return 1.0f - 4.0f * p;
  if (p < 0.75f) return 0.0f;
  return 4.0f * p - 3.0f;
}

void FUN_0014c538(Matrix4x4* m, const Vector4* direction, s32 b, s32 c, s32 d, s32 axis) {
  // Table rows and axes outside 0-3 and 0-2 would write past the matrix.
  if (b < 0 || b > 3 || c < 0 || c > 3 || d < 0 || d > 3 || axis < 0 || axis > 2) return;
  const Vector4 along = Normalised(*direction);
  Vector4 world{0.0f, 0.0f, 0.0f, 1.0f};
  (axis == 0 ? world.x : axis == 1 ? world.y : world.z) = 1.0f;
  const Vector4 third = Normalised(Cross(along, world));
  const Vector4 second = Normalised(Cross(third, along));
  SetRow(m, b, along);
  SetRow(m, c, second);
  SetRow(m, d, third);
  m->m[3] = m->m[7] = m->m[11] = 0.0f;
}

s32 FUN_0014c748(CoopLink* link, JointAnimator* ja, Matrix4x4* matrix) {
  const bool leader = CharacterLink_Second(link) != nullptr;
  if (Driving(link) == nullptr) return 0;
  const auto* node = GuestPointer<const JointNode>(ja->node);
  CreateJointTransform(ja, node != nullptr ? GuestPointer<const JointNode>(node->parent) : nullptr,
                       true, matrix);
  if (node == nullptr || node->joint == 0) return 0;
  const u32 id = *GuestPointer<const u8>(node->joint + kJointIdByte);
  Matrix4x4 posed = *matrix;
  if (id >= 2 && id <= 4) {
    if (PoseMode(link) != kPoseReached) return 0;
    TwistSpine(link, *matrix, &posed);
  } else {
    const s32 joint = ArmJoint(id, leader);
    if (joint < 0 || !PoseArm(link, joint, *matrix, &posed, leader)) return 0;
  }
  Blend(matrix, posed, link->ramp);
  return 1;
}

s32 FUN_0014d5f0(CoopLink* link, const Vector4* a, const Vector4* b) {
  if (link->chain == nullptr) {
    auto* chain = QR_NEW(JointChainController, "CoopArmChain");
    if (chain == nullptr) return 0;  // no chain: the solution points are left as they were
    FUN_0018bd30(&chain->chain);
    const auto* set_up = GuestPointer<const u8>(qr::guest::kCoopArmChainSetUp);
    FUN_0018b860(chain, kArmChainLinks, reinterpret_cast<const f32*>(set_up),
                 reinterpret_cast<const f32*>(set_up + kRestAnglesOffset));
    for (u32 n = 0; n < kArmChainLinks; ++n) {
      const f32 lower = kArmLimits[n][0], upper = kArmLimits[n][1];
      FUN_001824b0(chain, static_cast<s32>(n + 1), &lower, &upper);
    }
    link->chain = chain;
  }
  FUN_0018b880(link->chain, a, b);
  return FUN_0018ba20_n32(link->chain, link->solution, kArmChainSweeps, gm::kNormaliseEps);
}

void FUN_0014d178(CoopLink* link) {
  PlayableCharacterContext* partner = CharacterLink_Second(link);
  auto* follower = partner != nullptr ? static_cast<CoopLink*>(partner->coop_link) : nullptr;
  if (follower == nullptr || PoseMode(link) == 0 || PoseMode(follower) == 0) return;
  const Matrix4x4 m1 = PlacementOf(link->owner);
  const Matrix4x4 m2 = PlacementOf(partner);
  const Vector4 p1 = Point(m1, AsPoint(link->remembered));
  const Vector4 p2 = Point(m2, AsPoint(follower->remembered));
  const Matrix4x4 inverse1 = Inverse(m1);
  const Vector4 gap = Minus(p2, p1);
  Vector4 d{};
  TransformVector_(&inverse1, &gap, &d);
  d.w = 1.0f;
  const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f};
  FUN_0014d5f0(link, &origin, &d);
  if (link->chain == nullptr) return;  // the heap refused the chain: nothing to pose by
  SetPoseMode(link, kPoseReached);
  SetPoseMode(follower, kPoseReached);
  link->reach_distance = gm::Sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // The chain runs from the leader's remembered point (its origin) through the leader's elbow and
  // hand, the follower's hand and elbow, to the follower's remembered point: each side's hold
  // points are its elbow and hand in its own frame, and its arm directions run between them.
  const Vector4* s = link->solution;
  link->upper_arm = s[0];
  link->forearm = Minus(s[1], s[0]);
  link->hold[0] = Plus(link->remembered, s[0]);
  link->hold[1] = Plus(link->remembered, s[1]);
  const Matrix4x4 inverse2 = Inverse(m2);
  follower->hold[0] = Point(inverse2, Point(m1, Plus(link->remembered, s[3])));
  follower->hold[1] = Point(inverse2, Point(m1, Plus(link->remembered, s[2])));
  follower->upper_arm = Minus(follower->hold[0], follower->remembered);
  follower->forearm = Minus(follower->hold[1], follower->hold[0]);
  link->matrix = m2;
}

QR_RETAIL_PORT(0x0015F9A8, FUN_0015f9a8);
QR_RETAIL_PORT(0x0015FA90, FUN_0015fa90);
QR_RETAIL_PORT(0x0015F968, FUN_0015f968_n32);
QR_RETAIL_PORT(0x0015F970, FUN_0015f970);
QR_RETAIL_PORT(0x0015F988, FUN_0015f988);
QR_RETAIL_PORT(0x0015FC30, FUN_0015fc30);
QR_RETAIL_PORT(0x0014C538, FUN_0014c538);
QR_RETAIL_PORT(0x0014C748, FUN_0014c748);
QR_RETAIL_PORT(0x0014D5F0, FUN_0014d5f0);
QR_RETAIL_PORT(0x0014D178, FUN_0014d178);
