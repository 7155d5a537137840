// The OGI node (node class 3): its construction and the OGI it shows, with its animator.
#include "game/animation/ogi_node.h"

#include "game/animation/animation_player.h"
#include "game/animation/ogi.h"
#include "game/animation/ogi_animator.h"
#include "game/core/checked_alloc.h"
#include "game/core/virtual_call.h"
#include "game/graphics/model_animations.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"
#include "game/render/model_node.h"

namespace {

// Switches a model node to an OGI and keeps its animator, its owner's collision record and the
// model's own animations in step with it. SetInstanceOGI_ does this on a node that InitOgiNode has
// set up. The notify functions read the same node through its context and pass the animator's
// address to a link object's class table. They share the node's animator word: while it is 0, a
// link hears nothing.
const Ogi* OgiAt(u32 address) { return GuestPointer<const Ogi>(address); }

// A one-joint OGI without key points has nothing to animate.
bool WantsAnimator(const Ogi* ogi) {
  return ogi != nullptr && !(ogi->joint_count == 1 && ogi->key_point_count == 0);
}

// Each kind of part is optional, and an address of 0 means the OGI has none; single entries of the
// rigid model table may be 0 too.
void RestartModelAnimations(const Ogi* ogi) {
  if (ogi->skin != 0) Platform::Graphics::RestartAnimations(GuestPointer<Skin>(ogi->skin));
  if (ogi->blend_skin != 0)
    Platform::Graphics::RestartAnimations(GuestPointer<BlendSkin>(ogi->blend_skin));
  for (u32 i = 0; ogi->rigid_models != 0 && i < ogi->rigid_count; ++i) {
    const u32 model = GuestPointer<const u32>(ogi->rigid_models)[i];
    if (model != 0) Platform::Graphics::RestartAnimations(GuestPointer<RigidModel>(model));
  }
}

// The link object's entries that hear of the animator (the animator's address).
constexpr ClassSlot<16, void(u32)> kAnimatorLinked{};
constexpr ClassSlot<24, void(u32)> kAnimatorUnlinked{};

// The animator of the context's OGI node to the link object's entry `slot`, when there is one.
void TellLinkOfAnimator(u32 link, InstanceContext* context, AnySlot<void(u32)> slot) {
  if (context == nullptr) return;
  const auto* node =
      reinterpret_cast<const ModelNode*>(GetGameNode_(&context->nodes, kOgiNodeClass));
  if (node != nullptr && node->animator != 0)
    CallClassTable(GuestPointer<void>(link), slot, node->animator);
}

}  // namespace

void NotifyAnimatorLinked(u32 link, InstanceContext* context) {
  TellLinkOfAnimator(link, context, kAnimatorLinked);
}

void NotifyAnimatorUnlinked(u32 link, InstanceContext* context) {
  TellLinkOfAnimator(link, context, kAnimatorUnlinked);
}

GameNode* InitOgiNode(void* memory) {
  auto* node = static_cast<ModelNode*>(memory);
  InitGameNode_(&node->base);
  // Clearing starts past the GameNode part, so what InitGameNode_ wrote there stays. Model and
  // animator become 0, which SetInstanceOGI_ takes as no OGI and no animator yet.
  memset(reinterpret_cast<u8*>(node) + sizeof(GameNode), 0, kOgiNodeBytes - sizeof(GameNode));
  node->base.table = qr::guest::kOgiNodeMethods;
  return &node->base;
}

void SetInstanceOGI_(GameNode* model_node, u32 ogi_address, u32 slots, u32 key_points) {
  auto* node = reinterpret_cast<ModelNode*>(model_node);
  const Ogi* ogi = OgiAt(ogi_address);
  if (node->model != ogi_address) {
    node->model = ogi_address;
    node->render_state |= kModelAnimateOnce;
    if (!WantsAnimator(ogi)) {
      // Reached for address 0 too. The word is zeroed along with the delete, since the notify
      // functions would otherwise pass on a freed address.
      if (node->animator != 0) DeleteOgiAnimator(node->animator);
      node->animator = 0;
    } else if (node->animator != 0) {
      // The animator object survives a change of model, so an address already handed to a link
      // stays the same.
      SetOgiAnimatorOgi(GuestPointer<OgiAnimator>(node->animator), ogi_address, slots, key_points);
    } else {
      // If the allocation gives null, the animator word stays 0 while the node keeps its new
      // model.
      auto* an = QR_NEW(OgiAnimator, "SetInstanceOGI_");
      if (an != nullptr)
        node->animator = GuestAddress(InitOgiAnimatorService(an, ogi_address, slots, key_points));
    }
    // A node without an owner has no collision record to update yet.
    if (node->base.owner != nullptr) SetCollisionOgi(&node->base.owner->collision, ogi_address);
  }
  // Outside the test above: setting the OGI already shown leaves animator and collision alone but
  // still restarts its animations.
  if (ogi != nullptr) RestartModelAnimations(ogi);
}


QR_RETAIL_PORT(0x00299060, NotifyAnimatorLinked);
QR_RETAIL_PORT(0x002990B8, NotifyAnimatorUnlinked);
