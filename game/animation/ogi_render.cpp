// Drawing a posed OGI, OGI ids from a game object's slots, the joints and key points other
// subsystems hang things on, and the joint aim controller's construction.
#include "game/animation/animation_player.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/model_joints.h"
#include "game/animation/ogi.h"
#include "game/animation/ogi_animator.h"
#include "game/animation/ogi_node.h"
#include "game/animation/ogi_render.h"
#include "game/core/checked_alloc.h"
#include "game/core/math/matrix.h"
#include "game/platform/model_lights.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/objects/game_object.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"

namespace {

// Draws an OGI from the joint matrices its animator has posed, and looks up the joint and
// key-point matrices other code attaches things to. SetupOGIRender draws rigid models first, then
// changes the pose's matrices in place for the skin and blend skin. ModelJointForSlot finds a
// key-point transform from an instance, and JointWorldMatrix brings such a transform up to date
// before giving its matrix. AnimatorJointMatrix reads a joint node's matrix directly.
constexpr u32 kMostBlendShapes = 3;

const Ogi* OgiAt(u32 address) { return GuestPointer<const Ogi>(address); }

// The joint's matrix of a pose (identity past the joints: a rigid model on a joint index the
// skeleton does not have is drawn at the world matrix).
const Matrix4x4* PoseMatrix(const AnimatorPose* pose, const Ogi* ogi, u32 joint,
                            Matrix4x4* identity) {
  if (joint >= ogi->joint_count) return identity;
  return GuestPointer<const Matrix4x4>(pose->matrices) + joint;
}

// rigid_models and rigid_joints run in parallel: entry i of the byte table is the joint that
// carries model i. The joint's matrix is combined with the world matrix in that order, so the
// model follows its joint first and the instance second.
void DrawRigidModels(const Ogi* ogi, const AnimatorPose* pose, const Matrix4x4* matrix,
                     const Platform::Graphics::ModelLights& lights, u32 flags) {
  Matrix4x4 identity;
  InitIdentityMatrix(&identity);
  for (u32 i = 0; ogi->rigid_models != 0 && i < ogi->rigid_count; ++i) {
    const u32 joint = GuestPointer<const u8>(ogi->rigid_joints)[i];
    Matrix4x4 placed;
    MultiplyMatrices(PoseMatrix(pose, ogi, joint, &identity), matrix, &placed);
    Platform::Graphics::DrawRigidModel(
        GuestPointer<RigidModel>(GuestPointer<const u32>(ogi->rigid_models)[i]), &placed, lights,
        flags);
  }
}

void DrawBlendSkin(const Ogi* ogi, const AnimatorPose* pose, const BlendShapeWeights* weights,
                   const Matrix4x4* matrix, const Platform::Graphics::ModelLights& lights,
                   u32 flags) {
  // At most three shapes reach the draw call: the first non-zero weights by index, not the
  // largest. Weights 0, 0.5, 0, 0.2, 0.7, 0.1 give indices 1, 3, 4 with 0.5, 0.2, 0.7, and the
  // last 0.1 is left out. Unused entries keep index -1 and weight 0.
  f32 chosen[kMostBlendShapes] = {0.0f, 0.0f, 0.0f};
  s32 indices[kMostBlendShapes] = {-1, -1, -1};
  s32 count = 0;
  const f32* w = GuestPointer<const f32>(weights->current);
  // Without a current weight table the count stays 0 and the skin is drawn with no shape chosen.
  for (u32 i = 0; w != nullptr && i < weights->count && count < static_cast<s32>(kMostBlendShapes);
       ++i) {
    if (w[i] == 0.0f) continue;
    chosen[count] = w[i];
    indices[count] = static_cast<s32>(i);
    ++count;
  }
  Platform::Graphics::DrawBlendSkin(GuestPointer<BlendSkin>(ogi->blend_skin),
                                    GuestPointer<const Matrix4x4>(pose->matrices), ogi->joint_count,
                                    matrix, lights, chosen, indices, count, flags);
}

}  // namespace

// Writes the id through out and returns the same pointer; 0xFFFF stands for no OGI, also when the
// object is null or has no slot array.
u16* GetOgiID_FromScriptSlots(u16* out, const GameObject* object, u32 slot) {
  // The slot comes from script data: one past the object's array has no OGI.
  const bool held = object != nullptr && object->ogis.items != 0 && slot < object->ogis.count;
  *out = held ? GuestPointer<const u16>(object->ogis.items)[slot] : 0xFFFF;
  return out;
}

void SetupOGIRender(u32 ogi_address, const Matrix4x4* matrix, u32 pose_address, u32 weights_address,
                    u32 light_set, u32 flags) {
  const Ogi* ogi = OgiAt(ogi_address);
  const auto* pose = GuestPointer<const AnimatorPose>(pose_address);
  if (ogi == nullptr || pose == nullptr || pose->matrices == 0) return;
  // A pose counts for its own frame and the next one: posed in frame 41, it is drawn while the
  // counter is 41 or 42 and skipped from 43 on.
  if (static_cast<u32>(pose->frame) + 1 < qr::guest::FrameCounter()) return;
  const Platform::Graphics::ModelLights lights{light_set + 1136, light_set + 1088,
                                               light_set + 1200};
  // Must come before the loop below, because rigid models need the joint matrices without the bind
  // matrices multiplied in.
  DrawRigidModels(ogi, pose, matrix, lights, flags);
  if (ogi->skin == 0 && ogi->blend_skin == 0) return;
  auto* joints = GuestPointer<Matrix4x4>(pose->matrices);
  for (u32 i = 0; ogi->bind_matrices != 0 && i < ogi->joint_count; ++i) {
    // The result overwrites the joint's matrix in the pose, so from here on these matrices suit
    // skinning and no longer give the joints' placement. Both skins share them.
    Platform::Math::MultiplyByParent(&OgiBindMatrices(ogi)[i], &joints[i], &joints[i]);
  }
  if (ogi->skin != 0) {
    Platform::Graphics::DrawSkin(GuestPointer<Skin>(ogi->skin), joints, ogi->joint_count, matrix,
                                 lights, flags);
  }
  if (ogi->blend_skin != 0) {
    // The weights record is read only for an OGI with a blend skin, and must then exist.
    DrawBlendSkin(ogi, pose, GuestPointer<const BlendShapeWeights>(weights_address), matrix, lights,
                  flags);
  }
}

// Gives the address of a key-point transform, which JointWorldMatrix accepts, or 0 when the
// instance has no model node or the node has no animator.
u32 ModelJointForSlot(InstanceContext* instance, u32 slot) {
  GameNode* node = GetGameNode_(&instance->nodes, kModelNodeClass);
  if (node == nullptr) return 0;
  const auto* an = GuestPointer<const OgiAnimator>(reinterpret_cast<ModelNode*>(node)->animator);
  return an != nullptr ? TableEntry(an->key_points, slot) : 0;
}

// The transform is updated on each call, and the pointer leads into it rather than to a copy, so a
// later update can change what the caller sees.
Matrix4x4* JointWorldMatrix(u32 joint) {
  auto* k = GuestPointer<KeyPointTransform>(joint);
  return k != nullptr ? &UpdateKeyPointTransform(k)->world : nullptr;
}
QR_RETAIL_PORT(0x002943C8, JointWorldMatrix);

// Looks in the slots table, not the key points, and updates nothing: the matrix is whatever the
// joint node holds now. Null for no animator or an empty slot.
Matrix4x4* AnimatorJointMatrix(u32 animator, u32 joint) {
  const auto* an = GuestPointer<const OgiAnimator>(animator);
  const u32 node = an != nullptr ? TableEntry(an->slots, joint) : 0;
  return node != 0 ? &GuestPointer<JointNode>(node)->matrix : nullptr;
}
