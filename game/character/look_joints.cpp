/*
 * Poses look joints while a skeleton is built, offsetting some by stored angles and steering a
 * type-5 head by a rotation kept from one call to the next. FUN_0015ebd8 registers the controller
 * for a list of joint ids, and FUN_001480b8 then handles a joint by its id. For the head it goes
 * through TurnHead, which gets the rotation toward the target from FUN_00147dc0 and limits how far
 * LookController::head moves per call. The owner's character type picks both the id list and the
 * slot mapping, so the two must agree.
 */
#include "game/character/look_joints.h"

#include "game/animation/joint_nodes.h"
#include "game/animation/ogi_animator.h"
#include "game/core/clock.h"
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

constexpr u32 kJointIdByte = 80;
constexpr s32 kFixedPointType = 5;
constexpr u32 kHeadJoint = 14;
constexpr u32 kTransformOnlyJoint = 18;
// Row 1 is for type 5. An id added here also needs a case in FUN_001480b8, which otherwise answers
// 1 and leaves the joint unposed.
constexpr u32 kListened[2][5] = {{0, 1, 2, 3, 4}, {0, 2, 4, kHeadJoint, kTransformOnlyJoint}};

constexpr gm::FloatConstant kParallel{0x3851B717u};  // 5e-5: squared length of the cross product
constexpr gm::FloatConstant kHeadRate{0x3FA66666u};  // 1.3 radians a second

const u32* ListenedIds(const LookController* l) {
  return kListened[CharacterType(l->owner) == kFixedPointType ? 1 : 0];
}

// RotateAndTranslate runs before the matrix is handed out, so take the place from here rather than
// straight from the owner.
ObjectPlace* PlaceOf(const LookController* l) {
  ObjectPlace* place = l->owner->common.base.owner->place;
  RotateAndTranslate(place);
  return place;
}

// Unlike FUN_0015de60 this leaves w alone.
Vector4 Normalised(const Vector4& v) {
  const f32 k = RSQRT_n32(&v, gm::kNormaliseEps);
  return Vector4{v.x * k, v.y * k, v.z * k, v.w};
}

// The joint's matrix turned by the rotation `q` (in its own frame), its translation kept.
void TurnJoint(Matrix4x4* matrix, const Vector4* q) {
  Matrix4x4 r;
  Rotate_(&r, q);
  r.m[12] = r.m[13] = r.m[14] = 0.0f;
  r.m[15] = 1.0f;
  Matrix4x4 x = *matrix;
  x.m[12] = x.m[13] = x.m[14] = 0.0f;
  x.m[15] = 1.0f;
  // Saved before the product, since `matrix` is also where the result is written.
  const f32 kept[4] = {matrix->m[12], matrix->m[13], matrix->m[14], matrix->m[15]};
  MultiplyMatrices(&x, &r, matrix);
  for (s32 i = 0; i < 4; ++i) matrix->m[12 + i] = kept[i];
}

void TurnHead(LookController* l, Matrix4x4* matrix) {
  Vector4 target = l->fixed_point;
  // Without a fixed point the target lies 1000 units along the character's z axis, so the head is
  // still steered, toward straight ahead.
  if (l->fixed == 0) {
    const Matrix4x4& m = PlaceOf(l)->matrix;
    target = Vector4{m.m[12] + 1000.0f * m.m[8], m.m[13] + 1000.0f * m.m[9],
                     m.m[14] + 1000.0f * m.m[10], 1.0f};
  }
  Vector4 wanted{};
  FUN_00147dc0(l, matrix, 0, 1, &target, &wanted);
  // The normalisation scales w by the vector part's inverse length, which is 0 for a vector part
  // too short to normalise: the identity (the head's rotation after a reset) would become the zero
  // quaternion and the turn below a turn by garbage. A rotation without a vector part is kept.
  Vector4 current = l->head;
  if (RSQRT_n32(&current, gm::kNormaliseEps) != 0.0f) FUN_0015de60(&current);
  Vector4 rest{};
  // The combined rotation is split into axis and angle so that the angle alone can be limited.
  RotateVecByVec(&rest, &wanted, &current);
  Vector4 axis{};
  s32 angle = 0;
  FUN_001872e0(&rest, &axis, &angle, 0);
  // The radians allowed for this clock delta, about 0.0217 for 1/60 second. The angle is in
  // integer units, hence the conversion before each comparison.
  const f32 s = kHeadRate * static_cast<f32>(GetContextClock(l->owner->common.base.owner)->delta) *
                qr::guest::TimeToTicks();
  if (angle > FloatToInt(s * gm::kRadiansToUnits)) {
    AngleFrom(&angle, 0, s);
  } else if (angle < FloatToInt(-s * gm::kRadiansToUnits)) {
    AngleFrom(&angle, 0, -s);
  }
  Vector4 step{};
  FUN_0018df28(&step, &axis, &angle, 0);
  // Copied first because `l->head` is both an input and the output.
  const Vector4 previous = l->head;
  RotateVecByVec(&l->head, &step, &previous);
  TurnJoint(matrix, &l->head);
}

}  // namespace

// For example (0, 3, 4, 10) becomes (0, 0.6, 0.8, 2). With a vector part too short to normalise
// the factor is 0 and w is lost too, so a caller that needs w has to test first, as TurnHead does.
void FUN_0015de60(Vector4* v) {
  const f32 k = RSQRT_n32(v, gm::kNormaliseEps);
  v->x *= k;
  v->y *= k;
  v->z *= k;
  v->w *= k;
}

void FUN_0015ebd8(LookController* l, u32 animator) {
  const u32* ids = ListenedIds(l);
  for (s32 i = 0; i < 5; ++i)
    AddJointController(GuestPointer<OgiAnimator>(animator), ids[i], GuestAddress(l));
}
// The ids are worked out again from the owner's type, so the type must still be the one the
// animator was joined with.
void FUN_0015ecc0(LookController* l, u32 animator) {
  const u32* ids = ListenedIds(l);
  for (s32 i = 0; i < 5; ++i)
    RemoveJointController(GuestPointer<OgiAnimator>(animator), ids[i], GuestAddress(l));
}

void FUN_00147dc0(LookController* l, const Matrix4x4* x, s32 row, u32 negate, const Vector4* target,
                  Vector4* out) {
  const Matrix4x4 m = PlaceOf(l)->matrix;
  // A row outside 0 to 3 falls back to row 0.
  const s32 r = row < 0 || row > 3 ? 0 : row;
  const Vector4 axis_row{x->m[4 * r], x->m[4 * r + 1], x->m[4 * r + 2], x->m[4 * r + 3]};
  Vector4 a{};
  TransformVector_(&m, &axis_row, &a);
  a = Normalised(a);
  if (negate != 0) a = Vector4{-a.x, -a.y, -a.z, a.w};
  const Vector4 origin{x->m[12], x->m[13], x->m[14], x->m[15]};
  Vector4 p{};
  MultiplyMatrixByVector(&m, &origin, &p);
  const Vector4 d = Normalised(Vector4{target->x - p.x, target->y - p.y, target->z - p.z, 1.0f});
  Vector4 c{a.y * d.z - a.z * d.y, a.z * d.x - a.x * d.z, a.x * d.y - a.y * d.x, 1.0f};
  // For unit vectors this is the squared sine, so 5e-5 means within about 0.4 degrees. Opposite
  // directions land here too, as does a target on the joint itself, whose direction is zero: none
  // of them gives a usable axis.
  if (c.x * c.x + c.y * c.y + c.z * c.z <= kParallel) {
    *out = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  c = Normalised(c);
  s32 angle = 0;
  FUN_0018bec8_n32(&angle, a.x * d.x + a.y * d.y + a.z * d.z);
  // The axis was found in world space; the inverse of the character's matrix brings it into the
  // character's frame.
  Matrix4x4 inverse = m;
  VuInvertRigidInPlace(&inverse);
  Vector4 local{};
  TransformVector_(&inverse, &c, &local);
  FUN_0018df28(out, &local, &angle, 0);
}

s32 FUN_001480b8(LookController* l, JointAnimator* ja, Matrix4x4* matrix) {
  const auto* node = GuestPointer<const JointNode>(ja->node);
  if (node == nullptr || node->joint == 0) return 1;
  const u32 id = *GuestPointer<const u8>(node->joint + kJointIdByte);
  const bool fixed_type = CharacterType(l->owner) == kFixedPointType;
  if (fixed_type && (id == kHeadJoint || id == kTransformOnlyJoint)) {
    // The transform has to be in `matrix` before TurnHead reads the joint's axis and position from
    // it. Joint 18 gets the transform without a turn.
    CreateJointTransform(ja, GuestPointer<const JointNode>(node->parent), true, matrix);
    if (id == kHeadJoint) TurnHead(l, matrix);
    return 1;
  }
  s32 slot = -1;
  if (!fixed_type) {
    if (id <= 4) slot = static_cast<s32>(id);
  } else if (id == 0 || id == 2 || id == 4) {
    // Ids 0, 2 and 4 take slots 0, 1 and 2, so joint 4 of a type-5 character uses the third set of
    // angles.
    slot = static_cast<s32>(id / 2);
  }
  if (slot < 0) return 1;
  Vector4 q{};
  GetRotationXYZ(&q, &l->joints[slot][0], &l->joints[slot][1], &l->joints[slot][2]);
  OffsetJointRotation(ja, &q);
  return 1;
}

QR_RETAIL_PORT(0x0015EBD8, FUN_0015ebd8);
QR_RETAIL_PORT(0x0015ECC0, FUN_0015ecc0);
QR_RETAIL_PORT(0x001480B8, FUN_001480b8);
QR_RETAIL_PORT(0x00147DC0, FUN_00147dc0);
QR_RETAIL_PORT(0x0015DE60, FUN_0015de60);
