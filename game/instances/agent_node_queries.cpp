/*
 * Reaches into node and agent records by fixed byte offsets from guest addresses, so the constants
 * below must match the layout of those records.
 */
#include "game/instances/agent_node_queries.h"

#include "game/instances/game_node.h"
#include "game/instances/props_holder.h"
#include "game/platform/ports.h"

namespace {
constexpr u32 kNodeAgent = 24;
constexpr u32 kAgentHolder = 12;
constexpr u32 kFirstStore = 128;
constexpr u32 kSecondStore = 112;
}  // namespace

s32 FUN_0017abd8(GameNode* node) {
  const u32 agent = *GuestPointer<u32>(GuestAddress(node) + kNodeAgent);
  // A word of 0 at either link ends the walk with 0, before it is used as an address.
  if (agent == 0) return 0;
  const u32 holder = *GuestPointer<u32>(agent + kAgentHolder);
  if (holder == 0) return 0;
  return GetInstanceIntProp(GuestPointer<const InstancePropsHolderBase>(holder), 0) == 1 ? 1 : 0;
}

// The first vector goes to the higher offset, 128, and the second to 112.
void FUN_00140f18(u32 record, const Vector4* a, const Vector4* b) {
  *GuestPointer<Vector4>(record + kFirstStore) = *a;
  *GuestPointer<Vector4>(record + kSecondStore) = *b;
}

QR_RETAIL_PORT(0x0017ABD8, FUN_0017abd8);
QR_RETAIL_PORT(0x00140F18, FUN_00140f18);
