// What an agent asks of the instances around it: the notification of every suitable instance in a
// box about its own.
#include "game/agents/instance_node.h"
#include "game/agents/object_node.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_information.h"
#include "game/world/placement_query.h"

namespace {

constexpr u32 kMostNotified = 64;
constexpr u32 kNotifiedRequired = 0x8010u;  // both instance flags 0x10 and 0x8000
constexpr u32 kNotifiedRejected = 0x1u;     // removed instances
constexpr u32 kNotifySlot = 216;            // the found object node's notification entry (slot 27)

}  // namespace

s32 FUN_0022f018_n32(GameNode* node, f32 size) {
  InstanceContext* self = node->owner;
  BoundingBox box = *WorldBox(&self->collision);
  if (size > 0.0f) {
    const f32 c[3] = {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                      (box.min.z + box.max.z) * 0.5f};
    box.min = Vector4{c[0] - size, c[1] - size, c[2] - size, box.min.w};
    box.max = Vector4{c[0] + size, c[1] + size, c[2] + size, box.max.w};
  } else {
    GrowBox(&box, 0.5f);
  }
  u32 found[kMostNotified];
  PlacementQuery query;
  InitGatherQuery(&query, found, kMostNotified);
  query.words_12[kQueryFlags] = kQueryRequireAll;
  query.words_12[kQueryRequired] = kNotifiedRequired;
  query.words_12[kQueryRejected] = kNotifiedRejected;
  SkipInQuery(&query, self);
  const u32 count = self->chunk != nullptr
                        ? QueryChunkInstances(self->chunk, &box, qr::guest::VisibilityKindMask(), &query)
                        : 0;
  s32 answer = static_cast<s32>(count);
  const u32 n = query.count < kMostNotified ? query.count : kMostNotified;
  for (u32 i = 0; i < n; ++i) {
    auto* other = GuestPointer<InstanceContext>(found[i]);
    GameNode* target = other != nullptr ? GetGameNode_(&other->nodes, kObjectNodeClass) : nullptr;
    if (target == nullptr) continue;
    answer = CallClassTableAt<s32>(target, 20, kNotifySlot, self);
  }
  return answer;
}

QR_RETAIL_PORT(0x0022F018, FUN_0022f018_n32);
