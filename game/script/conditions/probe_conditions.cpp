// The ground, overlap, rest and property probes: how far the ground ahead of (or behind) the agent
// lies from its height along its forward axis, the ground below the focus point against the
// agent, whether an instance occupies the space one box-height above the agent, whether the agent
// is at rest, and whether the focus object's integer property 0 equals the class parameter. A
// probe that finds no ground within 8 below the probed point answers 10000.0.
#include "game/agents/focus.h"
#include "game/core/math/matrix.h"
#include "game/instances/instance_placement.h"
#include "game/instances/motion_records.h"
#include "game/instances/props_holder.h"
#include "game/objects/object_instance_context.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/conditions/condition_frame.h"
#include "game/script/conditions/spatial_steps.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"

using namespace spatial;

namespace {

constexpr f32 kNoGround = 10000.0f;
constexpr f32 kProbeRise = 8.0f;
constexpr f32 kProbeDrop = -16.0f;
constexpr f32 kLookAhead = 5.0f;
constexpr u32 kLookBehind = 1;
constexpr u32 kGroundRoom = 64;
constexpr u32 kOverlapRoom = 16;
constexpr f32 kOverlapClearance = 0.01f;
constexpr u32 kStackHull = 2;  // destroy flags: the data block only
constexpr f32 kBodyRest = 0.05f;
constexpr f32 kMoverRest = 0.001f;
constexpr u16 kNoObjectId = 0xFFFF;

InstanceContext* Self(GameNode* node) { return AgentContext(AgentOf(node)); }

// The ground below `start` (8 above the probed point) within 16: on a hit the hit's height above
// the probed point (offset y + 8) in `height`. The agent itself can be hit.
bool GroundProbe(GameNode* node, const Vector4& start, f32* height) {
  Query<kGroundRoom> q;
  InitQuery(&q.query, q.list, kGroundRoom, 0);
  Vector4 offset{0.0f, kProbeDrop, 0.0f, 1.0f};
  if (LineOfSight(Self(node)->chunk, &start, &offset, kGroundSurfaces, &q.query,
                  qr::guest::SightKindMask()) == 0) {
    return false;
  }
  *height = offset.y + kProbeRise;
  return true;
}

}  // namespace

// 0 on flat ground and on a slope the forward axis follows, larger at a step or a drop.
f32 Cond168_ObstacleAhead_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const Vector4 p = Position(Self(node));
  const Vector4 z = Axis(Self(node), 2);
  const f32 k = ConditionParameter(c) == kLookBehind ? -kLookAhead : kLookAhead;
  const Vector4 start{p.x + k * z.x, (p.y + k * z.y) + kProbeRise, p.z + k * z.z, p.w};
  f32 height = 0.0f;
  return GroundProbe(node, start, &height) ? __builtin_fabsf(height) : kNoGround;
}
QR_RETAIL_PORT(0x240D80, Cond168_ObstacleAhead_Check);
QR_CONDITION_CLASS_TABLE(Cond168_ObstacleAhead, Cond168_ObstacleAhead_Check);

// Only a focus point counts. The measure is |offset.y + 8 - P.y|, the ground's height relative to
// the focus point less the agent's height (what the retail scripts were made against).
f32 Cond90_GroundBelowFocusPosition_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  Agent* agent = AgentOf(node);
  if ((agent->prototype.flags & kAgentFocusPosition) == 0) return kNoGround;
  const Vector4& f = agent->prototype.focus.position;
  const Vector4 start{f.x, f.y + kProbeRise, f.z, f.w};
  const Vector4 p = Position(Self(node));
  f32 height = 0.0f;
  return GroundProbe(node, start, &height) ? __builtin_fabsf(height - p.y) : kNoGround;
}
QR_RETAIL_PORT(0x240BE8, Cond90_GroundBelowFocusPosition_Check);
QR_CONDITION_CLASS_TABLE(Cond90_GroundBelowFocusPosition, Cond90_GroundBelowFocusPosition_Check);

// The agent's own box placed one box-height (and the clearance) higher, against the instances of
// the visibility kinds; the agent and its holder never count. A heap that refuses the hull's block
// leaves nothing to test with: 0.0, no query.
f32 Cond72_BoxAboveIsOverlapped_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  InstanceContext* self = Self(node);
  RotateAndTranslate(self->place);
  Matrix4x4 m = self->place->matrix;
  const BoundingBox* local = LocalBox(&self->collision);
  CollisionHull hull;
  InitHull(&hull);
  BuildBoxHull(&hull, &local->min, &local->max);
  if (hull.data == 0) return 0.0f;
  m.m[13] = m.m[13] + ((local->max.y - local->min.y) + kOverlapClearance);
  Query<kOverlapRoom> q;
  InitQuery(&q.query, q.list, kOverlapRoom, 0);
  SkipInQuery(&q.query, self);
  const u32 n =
      ChunkInstancesInHull(self->chunk, &hull, &m, qr::guest::VisibilityKindMask(), &q.query, 0);
  HullDestroy(&hull, kStackHull);
  return Truth(n != 0);
}
QR_RETAIL_PORT(0x241CC8, Cond72_BoxAboveIsOverlapped_Check);
QR_CONDITION_CLASS_TABLE(Cond72_BoxAboveIsOverlapped, Cond72_BoxAboveIsOverlapped_Check);

// A physics body rests below 0.05 on both squared speeds (the linear one first); an agent carried
// by a motion record rests; else the mover's squared speed below 0.001. An agent with none of them
// is taken as resting (nothing of it moves).
f32 Cond61_IsResting_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  Agent* agent = AgentOf(node);
  const ObjectRigidBody* record = agent->rigid_body;
  if (record != nullptr && record->dynamic_body != 0) {
    const Vector4* linear = GuestPointer<Vector4>(record->dynamic_body + kBodyLinearVelocity);
    const Vector4* angular = GuestPointer<Vector4>(record->dynamic_body + kBodyAngularVelocity);
    return Truth(gm::Dot3(*linear, *linear) < kBodyRest &&
                 gm::Dot3(*angular, *angular) < kBodyRest);
  }
  if (agent->queued_motion != 0) return 1.0f;
  if (agent->mover == nullptr) return 1.0f;
  const Vector4& v = agent->mover->velocity;
  return Truth(gm::Dot3(v, v) < kMoverRest);
}
QR_RETAIL_PORT(0x229868, Cond61_IsResting_Check);
QR_CONDITION_CLASS_TABLE(Cond61_IsResting, Cond61_IsResting_Check);

f32 Cond127_FocusObjectProp0Equals_Check(ScriptCondition* c, GameNode* node, ExecutionState*,
                                         s32*) {
  InstanceContext* focus = FocusObject(AgentOf(node));
  GameNode* object = focus != nullptr ? GetGameNode_(&focus->nodes, 1) : nullptr;
  if (object == nullptr) return 0.0f;
  const auto* record = GuestPointer<ObjectInstanceContextBase>(
      reinterpret_cast<Agent*>(object)->prototype.linked_record);
  if (record == nullptr || record->object_id == kNoObjectId) return 0.0f;
  const s32 v = GetInstanceIntProp(PacketProperties(object), 0);
  return Truth(static_cast<u32>(v) == ConditionParameter(c));
}
QR_RETAIL_PORT(0x241460, Cond127_FocusObjectProp0Equals_Check);
QR_CONDITION_CLASS_TABLE(Cond127_FocusObjectProp0Equals, Cond127_FocusObjectProp0Equals_Check);
