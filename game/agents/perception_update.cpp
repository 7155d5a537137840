// The per-frame perception update: each enabled perception of an agent's set, once a period, by
// kind (instances sensed around it, a drift, its own speed).
#include "game/agents/perception_update.h"

#include "game/agents/surface_reactions.h"

#include "game/agents/perception_set.h"
#include "game/agents/place_sync.h"
#include "game/core/clock.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/object_node.h"
#include "game/objects/object_instance_context.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kKindSensing = 0;
constexpr u32 kKindDrift = 1;
constexpr u32 kKindSpeed = 2;
constexpr gm::FloatConstant kDriftScale{0x3E99999Au};  // 0.3
constexpr u32 kStrengthRecordWord = 16;  // the linked record's word naming the strength's record
constexpr u32 kStrengthOffset = 8;

InstanceNodeType0* ObjectNodeOf(InstanceContext* instance) {
  return instance != nullptr ? AsObjectNode(GetGameNode_(&instance->nodes, kObjectNodeClass))
                             : nullptr;
}

// The place may hold a translation row newer than its position, so the position is synchronised
// before it is read.
Vector4 PositionOf(InstanceContext* instance) {
  SyncPlacePosition(instance->place);
  return instance->place->position;
}

// a / b, 0 for b = 0: a zero divisor in script data puts nothing non-finite into a value.
f32 Quotient(f32 a, f32 b) { return b != 0.0f ? a / b : 0.0f; }

// v made unit, 0 for a squared length of 2.4999998e-9 or less.
Vector4 Unit(const Vector4& v) {
  // Only x, y and z are scaled; w passes through, which keeps the 1 that the sensed direction
  // starts with.
  const f32 k = RSQRT_n32(&v, gm::kNormaliseEps);
  return Vector4{v.x * k, v.y * k, v.z * k, v.w};
}

// One step of drift, held within the record's limits: from 0.5 with a drift of -0.5 the step is
// -0.15 and the result 0.35. The step does not grow with the time elapsed.
f32 Drifted(const Perception* p, f32 current) {
  return ClampFloat(current + p->drift * kDriftScale, p->low, p->high);
}

// The strength of a sensed instance: the float at +8 of the record its linked object record names
// at +16; 0 when any record is missing.
f32 StrengthOf(InstanceContext* instance) {
  // Follows two guest addresses in turn, testing each for 0 before reading through it.
  const InstanceNodeType0* node = ObjectNodeOf(instance);
  const u32 linked = node != nullptr ? node->prototype.linked_record : 0;
  const u32 record = linked != 0 ? *GuestPointer<const u32>(linked + kStrengthRecordWord) : 0;
  return record != 0 ? *GuestPointer<const f32>(record + kStrengthOffset) : 0.0f;
}

}  // namespace

void StepPerception(PerceptionSet* set, TimeClock* clock, InstanceNodeType0* node) {
  for (u32 j = 0; j < PerceptionCount(set); ++j) {
    if (set->enabled[j] == 0) continue;
    const auto* p = GuestPointer<const Perception>(set->entries[j]);
    if (p == nullptr) continue;
    const s32 now = clock->time;
    // Elapsed ticks are turned into seconds before they are compared with the period. The negated
    // form also skips a period that is not a number, since such a comparison is false. A fresh
    // entry has an update time of 0, so its first wait is measured from tick 0 of the clock.
    if (!(p->period <= qr::guest::TimeToTicks() * static_cast<f32>(now - set->last_update[j])))
      continue;
    // The time restarts from now, not from when the update was due, so a late update does not lead
    // to extra ones catching up.
    set->last_update[j] = now;
    switch (p->kind & 7u) {
      case kKindSensing: FUN_00234ac8(p, 0, node, &set->values[j], &set->direction); break;
      case kKindSpeed: FUN_0023eec0(p, 0, node, &set->values[j]); break;
      case kKindDrift: FUN_0023efa0(p, 0, 0, &set->values[j]); break;
      default: break;
    }
  }
}

void FUN_00234ac8(const Perception* p, u32, InstanceNodeType0* node, f32* value,
                  Vector4* direction) {
  *direction = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  InstanceContext* sensed[kMostSensedInstances];
  const u32 n = FUN_002349c0(p, node, sensed, kMostSensedInstances);
  f32 h = 0.0f;
  // With nothing sensed, h stays 0 and the direction keeps its reset value, so the stored value
  // can still fall through the drift below.
  if (n != 0) {
    const Vector4 self = PositionOf(AgentContext(node));
    f32 sum = 0.0f;
    for (u32 i = 0; i < n && i < kMostSensedInstances; ++i) {
      InstanceContext* x = sensed[i];
      if (x == nullptr) continue;
      const Vector4 there = PositionOf(x);
      f32 s = StrengthOf(x);
      const f32 f = FUN_00234e70(0, node, x);
      // This runs from the sensed instance to the agent, so a positive strength turns the summed
      // direction away from that instance and a negative one turns it toward it.
      const Vector4 e{self.x - there.x, self.y - there.y, self.z - there.z, 1.0f};
      // The nearness loss grows with the squared distance: 5 units away with a scale of 100 gives
      // 25 / 100 = 0.25, and with limits of 0 and 1 the strength below keeps 0.75 of itself. A
      // scale of 0 gives a quotient of 0 before the clamp.
      const f32 q =
          ClampFloat(Quotient(gm::LengthSquared3(&e), p->distance_scale), p->low, p->high);
      s = (s + f * p->facing_weight) * (1.0f - q);
      const Vector4 u = Unit(e);
      direction->x += s * u.x;
      direction->y += s * u.y;
      direction->z += s * u.z;
      // The divisor affects the value only; the direction was summed from the undivided strengths
      // and is made unit afterwards.
      sum += Quotient(s, p->divisor);
    }
    h = ClampFloat(sum, p->low, p->high);
    *direction = Unit(*direction);
  }
  // A rise is taken at once, while a fall goes by one drift step: stored 0.8, new 0.2 and drift
  // -0.5 give 0.65. The step is limited by low and high, not by h, so it may pass h.
  if (h < *value) h = Drifted(p, *value);
  *value = h;
}

f32 FUN_0023efa0(const Perception* p, u32, u32, f32* value) {
  *value = Drifted(p, *value);
  return *value;
}

f32 FUN_0023eec0(const Perception* p, u32, InstanceNodeType0* node, f32* value) {
  Vector4 v;
  ObjectNodeVelocity(node, &v);
  *value = ClampFloat(p->speed_scale * gm::Sqrt(gm::LengthSquared3(&v)), p->low, p->high);
  return *value;
}

f32 FUN_00234e70(u32, InstanceNodeType0* node, InstanceContext* other) {
  InstanceNodeType0* theirs = ObjectNodeOf(other);
  if (theirs == nullptr || ObjectNodeMotionActive(&theirs->prototype.base) == 0) return 0.0f;
  const auto* set = GuestPointer<const PerceptionSet>(theirs->perception_set);
  f32 weight = 0.0f;
  // The weight is the other agent's stored speed value, so an instance that faces the node counts
  // for more the faster it was last measured to move.
  if (set == nullptr || PerceptionKindWeight(set, kKindSpeed, &weight) == 0) return 0.0f;
  const Vector4 from = PositionOf(other);
  const Vector4 to = PositionOf(AgentContext(node));
  const Vector4 u = Unit(Vector4{to.x - from.x, to.y - from.y, to.z - from.z, 1.0f});
  const f32* facing = &other->place->matrix.m[8];
  // With a unit facing row and a weight of 0.5, facing the node squarely gives 1, standing side-on
  // gives 0 and facing away gives -1, which lowers the strength in the caller.
  return 2.0f * weight * ((facing[0] * u.x + facing[1] * u.y) + facing[2] * u.z);
}

QR_RETAIL_PORT(0x00238050, StepPerception);
QR_RETAIL_PORT(0x00234AC8, FUN_00234ac8);
QR_RETAIL_PORT(0x0023EFA0, FUN_0023efa0);
QR_RETAIL_PORT(0x0023EEC0, FUN_0023eec0);
QR_RETAIL_PORT(0x00234E70, FUN_00234e70);
