// The joint aim controller's constructor and its JointAimer part: attaching to the model's
// animator and posing the aimed joints.
#include "game/animation/joint_aimer.h"

#include "game/agents/place_sync.h"
#include "game/agents/steering.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/model_joints.h"
#include "game/animation/ogi.h"
#include "game/animation/ogi_animator.h"
#include "game/animation/ogi_node.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/frames.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"

namespace {

// Turns weapon joints toward a target while the model's skeleton is being posed. A controller is
// constructed with its weapons free, JointAimer_Attach registers the aimer under the joint ids in
// use, and the animator then reaches JointAimer_PoseJoint through the class table. That call finds
// the weapon, works out the aim in world space, lets PoseAimedJoint advance the weapon's held
// orientation, and converts the result back to model space. The orientation stays in the weapon
// between frames, so a turn continues from where the last posing left it.
constexpr f32 kReturnedWithin = 0.01f;
constexpr f32 kTurnRateScale = 20.0f;

// Follows node, context, model node and animator in turn; a missing link anywhere gives null, so
// the caller needs a single test.
OgiAnimator* ModelAnimator(u32 node) {
  InstanceContext* context =
      node != 0 ? GuestPointer<InstanceNodeType0>(node)->prototype.base.owner : nullptr;
  GameNode* model = context != nullptr ? GetGameNode_(&context->nodes, kModelNodeClass) : nullptr;
  const u32 animator = model != nullptr ? reinterpret_cast<ModelNode*>(model)->animator : 0;
  return animator != 0 ? GuestPointer<OgiAnimator>(animator) : nullptr;
}

// Without a node or context the answer is 0, which makes the slerp step 0, so the joint holds its
// orientation.
f32 Seconds(u32 node) {
  InstanceContext* context =
      node != 0 ? GuestPointer<InstanceNodeType0>(node)->prototype.base.owner : nullptr;
  if (context == nullptr) return 0.0f;
  return static_cast<f32>(GetContextClock(context)->delta) * qr::guest::TimeToTicks();
}

Vector4 Translation(const Matrix4x4& m) { return Vector4{m.m[12], m.m[13], m.m[14], m.m[15]}; }

// Turns `out` (the joint in world space) toward the aim `facing` at the weapon's rate, or back to
// the animated pose while it returns; nothing for a free weapon.
void PoseAimedJoint(AimedWeapon* w, Matrix4x4* out, const Matrix4x4* facing,
                    const Matrix4x4* local) {
  // Pending capture and reset flags survive while the weapon is free and are served at the first
  // posing after that.
  if (w->free != 0) return;
  if (w->capture != 0) {
    w->inverse_rest = *local;
    VuInvertRigidInPlace(&w->inverse_rest);
    w->capture = 0;
  }
  if (w->reset != 0) {
    w->orientation = *out;
    w->reset = 0;
  }
  Matrix4x4 rest_delta;
  // What the animation has moved the joint since the capture; on the capturing call itself this is
  // the identity, give or take rounding.
  MultiplyMatrices(&w->inverse_rest, local, &rest_delta);
  const Vector4 q = UnitRotationOf(&w->orientation);
  Vector4 goal{};
  if (w->returning != 0) {
    goal = UnitRotationOf(out);
    // Within the 0.01 tolerance of the animated pose the weapon is released, but this call still
    // finishes its step; the next one leaves at the free test.
    if (FUN_00186930_n32(&goal, &q, kReturnedWithin) != 0) {
      w->returning = 0;
      w->free = 1;
    }
  } else {
    goal = UnitRotationOf(facing);
  }
  Vector4 turned{};
  // The step is a share of the turn still left, so the joint slows as it nears the goal. With the
  // constructed rate 0.1 and a frame of 1/60 second the share is 0.1 * 20 / 60, about 0.033.
  Platform::Math::SlerpRotations(&q, &goal, (Seconds(w->node) * w->turn_rate) * kTurnRateScale,
                                 &turned);
  Rotate_(&w->orientation, &turned);
  *out = w->orientation;
  // Goes into the output and not into w->orientation, so the animation's movement is applied
  // afresh at each posing and does not build up. The scale below is kept out of the orientation
  // for the same reason.
  if (w->joint_id == 0) {
    Matrix4x4 product;
    MultiplyMatrices(&rest_delta, out, &product);
    *out = product;
  }
  if (w->scale != 1.0f) {
    const Vector4 s{w->scale, w->scale, w->scale, 1.0f};
    FUN_00184570(out, &s);
  }
}

}  // namespace

// The two matrices of a weapon are not filled here: capture makes its first aimed posing store
// inverse_rest, and orientation waits for the reset that JointAimer_Attach requests. Owner 0 makes
// JointAimer_DetachFromModel do nothing.
JointAimController* JointAimController::Construct(JointAimController* c, u32 object_node,
                                                  u32 kind) {
  c->kind = static_cast<u8>(kind);
  c->node = object_node;
  c->table = qr::guest::kJointAimControllerMethods;
  c->aimer.table = qr::guest::kJointAimControllerSecondMethods;
  c->aimer.owner = 0;
  for (AimedWeapon& w : c->aimer.weapons) {
    w.returning = 0;
    w.free = 1;
    w.reset = 0;
    w.capture = 1;
    w.scale = 1.0f;
    w.turn_rate = 0.1f;
    w.joint_id = kNoAimedJoint;
  }
  return c;
}

void JointAimer_Attach(JointAimer* aimer, u32 animator) {
  // Comes before the null test, so the weapons are marked even when there is no animator to listen
  // to.
  for (AimedWeapon& w : aimer->weapons) w.reset = 1;
  auto* an = GuestPointer<OgiAnimator>(animator);
  if (an == nullptr) return;
  for (const AimedWeapon& w : aimer->weapons) {
    if (w.joint_id != kNoAimedJoint) AddJointController(an, w.joint_id, GuestAddress(aimer));
  }
}

// Removal goes by the ids the weapons hold now, so a joint_id must stay the same between attach
// and detach.
void JointAimer_Detach(JointAimer* aimer, u32 animator) {
  auto* an = GuestPointer<OgiAnimator>(animator);
  if (an == nullptr) return;
  for (const AimedWeapon& w : aimer->weapons) {
    if (w.joint_id != kNoAimedJoint) RemoveJointController(an, w.joint_id, GuestAddress(aimer));
  }
}

void JointAimer_DetachFromModel(JointAimer* aimer) {
  if (aimer->owner == 0) return;
  OgiAnimator* an = ModelAnimator(aimer->owner);
  if (an != nullptr) CallClassTable(aimer, kJointAimerDetachSlot, GuestAddress(an));
}

u32 JointAimer_PoseJoint(JointAimer* aimer, JointAnimator* joint, Matrix4x4* out) {
  const auto* node = GuestPointer<const JointNode>(joint->node);
  const u8 id = GuestPointer<const OgiJoint>(node->joint)->id;
  AimedWeapon* w = nullptr;
  for (AimedWeapon& candidate : aimer->weapons) {
    // The test against 255 keeps an unused weapon from matching a joint whose own id is 255.
    if (candidate.joint_id != kNoAimedJoint && candidate.joint_id == id) {
      w = &candidate;
      break;
    }
  }
  // The joint is not marked built on this path, so TransformJoints builds its matrix as usual.
  if (w == nullptr) return 0;
  Matrix4x4 local;
  // Marking the joint built makes the later CreateJointTransform in TransformJoints do nothing.
  // From here on each exit must therefore write `out` itself, or the joint would keep whatever the
  // slot held before.
  CreateJointTransform(joint, GuestPointer<const JointNode>(node->parent), true, &local);
  Vector4 target{};
  if (aimer->aim_mode == kAimAtInstance && aimer->target_instance != 0) {
    ObjectPlace* place = GuestPointer<InstanceContext>(aimer->target_instance)->place;
    SyncPlacePosition(place);
    target = place->position;
  } else if (aimer->aim_mode == kAimAtPoint) {
    target = aimer->target_point;
  }
  // Kept apart from the value of `target`, because a point at the world origin is a valid aim.
  const bool aimed = (aimer->aim_mode == kAimAtInstance && aimer->target_instance != 0) ||
                     aimer->aim_mode == kAimAtPoint;
  if (!aimed || aimer->owner == 0) {
    *out = local;  // built above: the joint keeps its animated matrix
    return 0;
  }
  InstanceContext* owner = GuestPointer<InstanceNodeType0>(aimer->owner)->prototype.base.owner;
  // The place's matrix is brought up to date before it is copied; the aim is computed in world
  // space and needs the current one.
  RotateAndTranslate(owner->place);
  const Matrix4x4 model = owner->place->matrix;
  Matrix4x4 inverse = model;
  VuInvertRigidInPlace(&inverse);
  Matrix4x4 world;
  MultiplyMatrices(&local, &model, &world);
  const Vector4 at = Translation(world);
  Vector4 d{target.x - at.x, target.y - at.y, target.z - at.z, 0.0f};
  const f32 k = RSQRT_n32(&d, gm::kNormaliseEps);
  d = Vector4{d.x * k, d.y * k, d.z * k, 0.0f};
  Matrix4x4 facing;
  InitIdentityMatrix(&facing);
  FUN_001861d0(&facing, &d);
  Matrix4x4 posed = world;
  PoseAimedJoint(w, &posed, &facing, &local);
  MultiplyMatrices(&posed, &inverse, out);
  // Only rotation and scale may change. The held orientation can carry a translation from an
  // earlier frame, so the joint's own position is put back and it stays fixed to its parent.
  out->m[12] = local.m[12];
  out->m[13] = local.m[13];
  out->m[14] = local.m[14];
  out->m[15] = local.m[15];
  return 1;
}

// Joint links on an animator are not removed here, so detaching has to come first.
void JointAimer_Destroy(JointAimer* aimer, u32 flags) {
  aimer->table = qr::guest::kJointHookMethods;
  if ((flags & 1u) != 0) MemoryDeallocate_(aimer);
}

namespace {
// The animator calls entry 4 (joint_controller_slot::kJoint) for an s32 it does not read; this one
// answers nothing, so the entry stays unchecked.
void PoseJointSlot(JointAimer* aimer, JointAnimator* joint, Matrix4x4* out) {
  JointAimer_PoseJoint(aimer, joint, out);
}
const ClassTableSlot kJointAimerSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &JointAimer_Destroy),
    QR_SLOT_METHOD(kJointAimerAttachSlot, 0, &JointAimer_Attach),
    QR_SLOT_METHOD(kJointAimerDetachSlot, 0, &JointAimer_Detach),
    {joint_controller_slot::kJoint, 0, QR_CLASS_METHOD(&PoseJointSlot)},
    QR_SLOT_METHOD(kJointAimerDetachFromModelSlot, 0, &JointAimer_DetachFromModel),
};
}  // namespace
QR_CLASS_TABLE(JointAimer, qr::guest::kJointAimControllerSecondMethods, kJointAimerSlots);
