// The object node's effects and contact-sound stops and its behaviour offer.
#include "game/agents/node_operations.h"

#include "game/agents/node_effects.h"
#include "game/agents/particle_set.h"
#include "game/agents/perception_set.h"
#include "game/core/checked_alloc.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_node.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/behaviour_runner.h"
#include "game/sound/instance_sounds.h"

void StopNodeEffects(InstanceNodeType0* node) {
  // The flags are read once, so the keep decisions below follow their value on entry even if the
  // class-table call changes them.
  const u32 flags = node->prototype.flags;
  if ((flags & kNodeParticleEffects) != 0) {
    if (node->particle_set != 0)
      StopParticleSetKind(GuestPointer<ParticleSet>(node->particle_set), 1);
  } else {
    CallClassTableAt(node, GameNode::kTableWord, agent_slot::kRemoveEffectTriggers);
  }
  if ((flags & kNodeKeepsTrajectory) == 0) ClearNodeTrajectory(node);
  if ((flags & kNodeKeepsPerceptions) == 0) FreePerceptions(node);
}
QR_RETAIL_PORT(0x0023DFB0, StopNodeEffects);

void StopContactSound(InstanceNodeType0* node) {
  if (node->contact_voice == kNoVoice) return;
  StopInstanceSound(node->contact_voice);
  node->contact_voice = kNoVoice;
}
QR_RETAIL_PORT(0x0023DC68, StopContactSound);

s32 OfferNodeBehaviour(InstanceNodeType0* node, HeaderScript* behaviour, InstanceContext* argument,
                       u32 priority, u32 slot) {
  // The higher bits of the slot are ignored: 0x101 picks runner 1, while 0x102 gives 2 and is
  // refused.
  const u32 index = slot & 0xFFu;
  if (index > 1) return 0;
  // A reference to the node's own slot, so the assignment further down installs the new runner in
  // the node.
  BehaviourRunner*& runner = node->runners[index];
  if (runner != nullptr) return OfferPendingBehaviour(runner, behaviour, argument, priority);
  auto* memory =
      static_cast<BehaviourRunner*>(QR_ALLOCATE(sizeof(BehaviourRunner), "OfferNodeBehaviour"));
  // The slot is still null after a failed allocation, so a later offer tries again.
  if (memory == nullptr) return 0;
  runner = ConstructScriptCall(memory, &node->prototype.base, index);
  // A new runner has nothing to compete with, so the behaviour is stored directly and `priority`
  // plays no part.
  runner->pending = behaviour;
  runner->pending_argument = argument;
  return 1;
}
QR_RETAIL_PORT(0x0023EB88, OfferNodeBehaviour);

void FUN_00229060(u32 x, u32 id) {
  if (x != 0 && id == 0xFFFFu) qr::guest::MotionCallbackWord() = 0;
}
QR_RETAIL_PORT(0x00229060, FUN_00229060);
