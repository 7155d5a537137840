/*
 * Both hooks share one lookup of the animator word in the instance's animation node and then make
 * the same class-table call on the part, differing only in the operation's byte offset.
 */
#include "game/character/animation_hooks.h"

#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kAnimationNodeClass = 3;
constexpr u32 kAnimatorWord = 36;
constexpr u32 kJoinOperation = 16;
constexpr u32 kLeaveOperation = 24;

u32 AnimatorOf(InstanceContext* context) {
  if (context == nullptr) return 0;
  GameNode* node = GetGameNode_(&context->nodes, kAnimationNodeClass);
  // A null context, an absent node and an empty word all come back as 0, so one test in each hook
  // covers all three.
  return node != nullptr ? *GuestPointer<u32>(GuestAddress(node) + kAnimatorWord) : 0;
}

}  // namespace

void FUN_00299060(void* part, InstanceContext* context) {
  if (const u32 animator = AnimatorOf(context)) CallClassTable<void>(part, kJoinOperation, animator);
}
void FUN_002990b8(void* part, InstanceContext* context) {
  if (const u32 animator = AnimatorOf(context)) CallClassTable<void>(part, kLeaveOperation, animator);
}

QR_RETAIL_PORT(0x00299060, FUN_00299060);
QR_RETAIL_PORT(0x002990B8, FUN_002990b8);
