// What an agent asks of the instances around it: the scenery instances near it (all, or those of
// the types a controller record lists), and the notification of every suitable instance in a box
// about its own.
#include "game/agents/nearby_instances.h"

#include "game/agents/perception_update.h"
#include "game/agents/place_sync.h"
#include "game/agents/target_designator.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_information.h"
#include "game/world/placement_query.h"

namespace {

constexpr u32 kMostNotified = 64;
constexpr u32 kNotifiedRequired = 0x8010u;  // both instance flags 0x10 and 0x8000
constexpr u32 kNotifiedRejected = 0x1u;     // removed instances

constexpr u32 kMostControllerIds = 8;  // the u16 ids from +12 up to the count byte at +28
constexpr u32 kTypeIdMask = 0x7FFF;
constexpr u32 kNamesNothing = 255;
constexpr u32 kOwnSpace = 2;

// The centre of the queries: the designator that names nothing in the agent's own space (its
// instance's position), resolved for its behaviour runner; the position itself without a runner.
Vector4 QueryCentre(InstanceNodeType0* node) {
  InstanceContext* own = AgentContext(node);
  SyncPlacePosition(own->place);
  Vector4 centre = own->place->position;
  BehaviourRunner* runner = node->runners[0] != nullptr ? node->runners[0] : node->runners[1];
  if (runner != nullptr) {
    DesignatedPosition(&centre, kOwnSpace, runner, nullptr, kNamesNothing, kNamesNothing);
  }
  return centre;
}

u32 Gather(const Perception* controller, InstanceNodeType0* node, u32* list, u32 parameter) {
  InstanceContext* own = AgentContext(node);
  if (own == nullptr || own->chunk == nullptr) return 0;
  AgentNearbyQuery q{};
  InitGatherQuery(&q.query, list, kNearbyQueryRoom);
  q.query.words_12[kQueryRequired] = 16;
  SkipInQuery(&q.query, own);
  q.value = controller->range;
  const Vector4 centre = QueryCentre(node);
  const f32 point[4] = {centre.x, centre.y, centre.z, centre.w};
  return ChunkInstancesInSphere(own->chunk, point, parameter, &q.query, 1);
}

// The 15-bit type id of an instance: its object node's linked record's u16 at +6; none without.
bool TypeIdOf(InstanceContext* instance, u32* id) {
  auto* node =
      reinterpret_cast<InstanceNodeType0*>(GetGameNode_(&instance->nodes, kObjectNodeClass));
  if (node == nullptr || node->prototype.linked_record == 0) return false;
  u16 word;
  memcpy(&word, GuestPointer<u8>(node->prototype.linked_record) + 6, sizeof word);
  *id = word & kTypeIdMask;
  return true;
}

}  // namespace

bool FUN_0023eff0(const Perception* controller, u32 id) {
  const u8* record = reinterpret_cast<const u8*>(controller);
  u32 count = record[28];
  if (count > kMostControllerIds) count = kMostControllerIds;
  for (u32 i = 0; i < count; ++i) {
    u16 listed;
    memcpy(&listed, record + 12 + 2 * i, sizeof listed);
    if (listed == static_cast<u16>(id)) return true;
  }
  return false;
}

void FUN_0023f038(void* controller, u32 id) {
  const u16 first = static_cast<u16>(id);
  memcpy(static_cast<u8*>(controller) + 12, &first, sizeof first);
}

u32 FUN_002348b8(const Perception* controller, InstanceNodeType0* node, u32* list, u32 parameter) {
  return Gather(controller, node, list, parameter);
}

u32 FUN_002349c0(const Perception* p, InstanceNodeType0* node, InstanceContext** out,
                 u32 capacity) {
  u32 gathered[kNearbyQueryRoom + 3];
  const u32 found = Gather(p, node, gathered, p->gathering);
  u32 n = 0;
  for (u32 i = 0; i < found && i < kNearbyQueryRoom && n < capacity; ++i) {
    auto* instance = GuestPointer<InstanceContext>(gathered[i]);
    u32 id;
    if (instance != nullptr && TypeIdOf(instance, &id) && FUN_0023eff0(p, id)) out[n++] = instance;
  }
  if ((p->kind & kPerceptionSensesPlayer) != 0 && n < capacity) {
    const auto* reference = GuestPointer<const ReferenceRecord>(qr::guest::PlayerContextRef());
    out[n++] = reference != nullptr ? static_cast<InstanceContext*>(reference->target) : nullptr;
  }
  return n;
}

s32 NotifyInstancesAround(GameNode* node, f32 size) {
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
  const u32 count =
      self->chunk != nullptr
          ? QueryChunkInstances(self->chunk, &box, qr::guest::VisibilityKindMask(), &query)
          : 0;
  s32 answer = static_cast<s32>(count);
  const u32 n = query.count < kMostNotified ? query.count : kMostNotified;
  for (u32 i = 0; i < n; ++i) {
    auto* other = GuestPointer<InstanceContext>(found[i]);
    GameNode* target = other != nullptr ? GetGameNode_(&other->nodes, kObjectNodeClass) : nullptr;
    if (target == nullptr) continue;
    answer = CallClassTableAt(target, GameNode::kTableWord, agent_slot::kNotifyDamage,
                              GuestAddress(self), 0.0f);
  }
  return answer;
}

QR_RETAIL_PORT(0x0023EFF0, FUN_0023eff0);
QR_RETAIL_PORT(0x0023F038, FUN_0023f038);
QR_RETAIL_PORT(0x002348B8, FUN_002348b8);
QR_RETAIL_PORT(0x002349C0, FUN_002349c0);
QR_RETAIL_PORT(0x0022F018, NotifyInstancesAround);
