// The distance, height and path measures: squared distances between the agent, its focus, agent
// reference 1, its spawn point, a key of its key path, its current or previous route node, the
// nearest point of its chunk's route network (to that point's circle) and a key point of its
// model; the height above the focus; the squared axis measures; the distance along the current
// spline path to agent reference 1; and the agent's speed toward a key. Squared distances stay
// squared. Each class has its own value for a missing target (0, 1e30 or -1.0). Key numbers and
// route node indices come from script data and the agent's state: one past the keys, the key
// array or the route names nothing.
#include "game/agents/focus.h"
#include "game/agents/key_points.h"
#include "game/camera/paths.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/motion_records.h"
#include "game/instances/placement_store.h"
#include "game/loading/chunk_manager.h"
#include "game/objects/chunk_table.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/conditions/condition_frame.h"
#include "game/script/conditions/spatial_steps.h"
#include "game/script/key_path.h"

using namespace spatial;

namespace {

constexpr u32 kNoKey = 255;
constexpr f32 kNoSplineDistance = -1.0f;
constexpr u32 kPathLengthBack = 4;  // the total length: the length table's entry n - 4

InstanceContext* Self(GameNode* node) { return AgentContext(AgentOf(node)); }
Vector4 Me(GameNode* node) { return Position(Self(node)); }
bool AgentChecked(GameNode* node) {
  return CallClassTableAt(node, GameNode::kTableWord, agent_slot::kMayAct) != 0;
}

// Key `k` of the class parameter: 0 or 255 the given default key, else a key number from 1.
const Vector4* KeyOfParameter(const KeyPath* path, u32 k, u32 default_key) {
  if (k == 0 || k == kNoKey) return KeyAt(path, default_key);
  if (k > path->key_count) return nullptr;
  return KeyAt(path, k - 1);
}

// The agent's velocity: its physics body's linear velocity, else its mover's, else none.
Vector4 Velocity(Agent* agent) {
  const ObjectRigidBody* body = agent->rigid_body;
  if (body != nullptr && body->dynamic_body != 0) {
    return *GuestPointer<Vector4>(body->dynamic_body + kBodyLinearVelocity);
  }
  if (agent->mover != nullptr) return agent->mover->velocity;
  return Vector4{};
}

f32 RouteNodeDistance(GameNode* node, bool previous) {
  if (!AgentChecked(node)) return kNothingToMeasure;
  const spatial::Target q = RouteNode(AgentOf(node), previous);
  return q.found ? gm::DistanceSquared3(Me(node), q.point) : kNothingToMeasure;
}

// A path of the agent's sub-path table at the current index, null past the table or for an empty
// entry.
LayoutPath* CurrentSubPath(const KeyPath* path) {
  const u32 i = path->sub_path;
  if (path->sub_paths == 0 || i >= path->sub_path_count || i >= path->sub_path_total)
    return nullptr;
  return GuestPointer<LayoutPath>(GuestPointer<u32>(path->sub_paths)[i]);
}

// The path's total length; 0 for a path the path library treats as empty.
f32 PathLength(const LayoutPath* path) {
  if (!PathUsable(path)) return 0.0f;
  return GuestPointer<f32>(path->first_values)[path->point_count - kPathLengthBack];
}

}  // namespace

f32 CheckDistanceFromPlayerCondition(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = Focus(AgentOf(node));
  return f.found ? gm::DistanceSquared3(f.point, Me(node)) : 0.0f;
}
QR_RETAIL_PORT(0x240F70, CheckDistanceFromPlayerCondition);
QR_CONDITION_CLASS_TABLE(Cond10_MeToFocusSqrDist, CheckDistanceFromPlayerCondition);

f32 Cond29_HeightAboveFocus_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = Focus(AgentOf(node));
  return f.found ? Me(node).y - f.point.y : 0.0f;
}
QR_RETAIL_PORT(0x2272C0, Cond29_HeightAboveFocus_Check);
QR_CONDITION_CLASS_TABLE(Cond29_HeightAboveFocus, Cond29_HeightAboveFocus_Check);

f32 Cond88_DistanceToTarget_Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target r = Ref1(AgentOf(node));
  return r.found ? gm::DistanceSquared3(Me(node), r.point) : kNothingToMeasure;
}
QR_RETAIL_PORT(0x241160, Cond88_DistanceToTarget_Check);
QR_CONDITION_CLASS_TABLE(Cond88_DistanceToTarget, Cond88_DistanceToTarget_Check);

// The focus first, then the reference: both are dropped in one call when both are removed.
f32 Cond138_FocusToAgentRef1DistanceSquared_Check(ScriptCondition*, GameNode* node, ExecutionState*,
                                                  s32*) {
  const spatial::Target f = Focus(AgentOf(node));
  const spatial::Target r = Ref1(AgentOf(node));
  return f.found && r.found ? gm::DistanceSquared3(r.point, f.point) : 0.0f;
}
QR_RETAIL_PORT(0x241E60, Cond138_FocusToAgentRef1DistanceSquared_Check);
QR_CONDITION_CLASS_TABLE(Cond138_FocusToAgentRef1DistanceSquared,
                         Cond138_FocusToAgentRef1DistanceSquared_Check);

f32 Cond139_FocusDistanceFromStartSquared_Check(ScriptCondition*, GameNode* node, ExecutionState*,
                                                s32*) {
  Agent* agent = AgentOf(node);
  const spatial::Target f = Focus(agent);
  const CharacterPlacement* spawn = agent->prototype.current_placement;
  if (!f.found || spawn == nullptr) return 0.0f;
  return gm::DistanceSquared3(spawn->position, f.point);
}
QR_RETAIL_PORT(0x242040, Cond139_FocusDistanceFromStartSquared_Check);
QR_CONDITION_CLASS_TABLE(Cond139_FocusDistanceFromStartSquared,
                         Cond139_FocusDistanceFromStartSquared_Check);

// Ids 141 to 146: the squared offset along the agent's X, Y or Z axis of the focus or agent
// reference 1 (spatial_steps.h).
f32 Cond141_FocusOffXAxisDistanceSquared_Check(ScriptCondition*, GameNode* node, ExecutionState*,
                                               s32*) {
  return FocusAlongAxis(node, 0);
}
QR_RETAIL_PORT(0x2421A0, Cond141_FocusOffXAxisDistanceSquared_Check);
QR_CONDITION_CLASS_TABLE(Cond141_FocusOffXAxisDistanceSquared,
                         Cond141_FocusOffXAxisDistanceSquared_Check);

f32 Cond142_FocusHorizontalDistanceSquared_Check(ScriptCondition*, GameNode* node, ExecutionState*,
                                                 s32*) {
  return FocusAlongAxis(node, 1);
}
QR_RETAIL_PORT(0x242438, Cond142_FocusHorizontalDistanceSquared_Check);
QR_CONDITION_CLASS_TABLE(Cond142_FocusHorizontalDistanceSquared,
                         Cond142_FocusHorizontalDistanceSquared_Check);

f32 Cond143_FocusOffForwardAxisDistanceSquared_Check(ScriptCondition*, GameNode* node,
                                                     ExecutionState*, s32*) {
  return FocusAlongAxis(node, 2);
}
QR_RETAIL_PORT(0x2426D0, Cond143_FocusOffForwardAxisDistanceSquared_Check);
QR_CONDITION_CLASS_TABLE(Cond143_FocusOffForwardAxisDistanceSquared,
                         Cond143_FocusOffForwardAxisDistanceSquared_Check);

f32 Cond144_AgentRef1OffXAxisDistanceSquared_Check(ScriptCondition*, GameNode* node,
                                                   ExecutionState*, s32*) {
  return AgentRef1AlongAxis(node, 0);
}
QR_RETAIL_PORT(0x242968, Cond144_AgentRef1OffXAxisDistanceSquared_Check);
QR_CONDITION_CLASS_TABLE(Cond144_AgentRef1OffXAxisDistanceSquared,
                         Cond144_AgentRef1OffXAxisDistanceSquared_Check);

f32 Cond145_AgentRef1HorizontalDistanceSquared_Check(ScriptCondition*, GameNode* node,
                                                     ExecutionState*, s32*) {
  return AgentRef1AlongAxis(node, 1);
}
QR_RETAIL_PORT(0x242B98, Cond145_AgentRef1HorizontalDistanceSquared_Check);
QR_CONDITION_CLASS_TABLE(Cond145_AgentRef1HorizontalDistanceSquared,
                         Cond145_AgentRef1HorizontalDistanceSquared_Check);

f32 Cond146_AgentRef1OffAxisDistanceSquared_Check(ScriptCondition*, GameNode* node, ExecutionState*,
                                                  s32*) {
  return AgentRef1AlongAxis(node, 2);
}
QR_RETAIL_PORT(0x242DC8, Cond146_AgentRef1OffAxisDistanceSquared_Check);
QR_CONDITION_CLASS_TABLE(Cond146_AgentRef1OffAxisDistanceSquared,
                         Cond146_AgentRef1OffAxisDistanceSquared_Check);

// The focus before the key point.
f32 Cond155_FocusFromExitPoint_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const spatial::Target f = Focus(AgentOf(node));
  if (!f.found) return 0.0f;
  Vector4 k{};
  if (!KeyPointPosition(Self(node), ConditionParameterByte(c), &k, nullptr)) return 0.0f;
  return gm::DistanceSquared3(f.point, k);
}
QR_RETAIL_PORT(0x2286A0, Cond155_FocusFromExitPoint_Check);
QR_CONDITION_CLASS_TABLE(Cond155_FocusFromExitPoint, Cond155_FocusFromExitPoint_Check);

f32 Cond104_SubPathKeyDistanceSquared_Check(ScriptCondition*, GameNode* node, ExecutionState*,
                                            s32*) {
  return RouteNodeDistance(node, false);
}
QR_RETAIL_PORT(0x225898, Cond104_SubPathKeyDistanceSquared_Check);
QR_CONDITION_CLASS_TABLE(Cond104_SubPathKeyDistanceSquared,
                         Cond104_SubPathKeyDistanceSquared_Check);

// Node 0 is its own predecessor.
f32 Cond107_SubPathPreviousKeyDistanceSquared_Check(ScriptCondition*, GameNode* node,
                                                    ExecutionState*, s32*) {
  return RouteNodeDistance(node, true);
}
QR_RETAIL_PORT(0x2259A8, Cond107_SubPathPreviousKeyDistanceSquared_Check);
QR_CONDITION_CLASS_TABLE(Cond107_SubPathPreviousKeyDistanceSquared,
                         Cond107_SubPathPreviousKeyDistanceSquared_Check);

// Ids 68 and 69: on the owner's keys when the agent has an owner.
f32 Cond68_MeToCurrentKeySqrDist_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  if (!AgentChecked(node)) return 0.0f;
  const KeyPath* path = OwnerOrSelf(AgentOf(node))->key_path;
  if (path == nullptr) return 0.0f;
  const Vector4* key = KeyOfParameter(path, ConditionParameter(c), path->key);
  return key != nullptr ? gm::DistanceSquared3(Me(node), *key) : 0.0f;
}
QR_RETAIL_PORT(0x241930, Cond68_MeToCurrentKeySqrDist_Check);
QR_CONDITION_CLASS_TABLE(Cond68_MeToCurrentKeySqrDist, Cond68_MeToCurrentKeySqrDist_Check);

// Ids 70 and 71: on the agent's own keys; the next key wraps past the loop range's last key to its
// first (255 + 1 is key 0).
f32 Cond70_SpeedTowardsNextKey_Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  if (!AgentChecked(node)) return 0.0f;
  Agent* agent = AgentOf(node);
  const KeyPath* path = agent->key_path;
  if (path == nullptr) return 0.0f;
  u32 next = (path->key + 1u) & 0xFFu;
  if (path->last_key < next) next = path->first_key;
  const Vector4* key = KeyOfParameter(path, ConditionParameter(c), next);
  if (key == nullptr) return 0.0f;
  const Vector4 d = Unit(Sub(*key, Me(node)));
  return gm::Dot3(d, Velocity(agent));
}
QR_RETAIL_PORT(0x241AA8, Cond70_SpeedTowardsNextKey_Check);
QR_CONDITION_CLASS_TABLE(Cond70_SpeedTowardsNextKey, Cond70_SpeedTowardsNextKey_Check);

// The squared gap between the agent and the edge of the nearest route point's circle, the same
// inside and outside.
f32 Cond160_NearestPointEdgeDistanceSquared_Check(ScriptCondition*, GameNode* node, ExecutionState*,
                                                  s32*) {
  auto* table = GuestPointer<ChunkTable>(qr::guest::ChunkManagerForConditions());
  ChunkEntry* entry =
      table != nullptr ? GetChunkMetaFromInstanceContext(table, Self(node)) : nullptr;
  const Vector4 p = Me(node);
  s16 index = 0;
  const RoutePoint* n = entry != nullptr ? NearestAiPosition(entry, &p, &index) : nullptr;
  if (n == nullptr) return kNothingToMeasure;
  const f32 gap = gm::Sqrt(gm::DistanceSquared3(n->position, p)) - n->position.w;
  return gap * gap;
}
QR_RETAIL_PORT(0x225BE0, Cond160_NearestPointEdgeDistanceSquared_Check);
QR_CONDITION_CLASS_TABLE(Cond160_NearestPointEdgeDistanceSquared,
                         Cond160_NearestPointEdgeDistanceSquared_Check);

// The distance along the current spline path between the agent's progress and the point of the
// path nearest agent reference 1, in length units.
f32 Cond167_SplineDistanceToAgentRef1_Check(ScriptCondition*, GameNode* node, ExecutionState*,
                                            s32*) {
  Agent* agent = AgentOf(node);
  const spatial::Target r = Ref1(agent);
  const KeyPath* keys = agent->key_path;
  if (keys == nullptr || !r.found) return kNoSplineDistance;
  LayoutPath* path = CurrentSubPath(keys);
  if (path == nullptr) return kNoSplineDistance;
  Vector4 nearest{};
  const f32 u = ClampFloat(NearestPointOnPath(path, &r.point, &nearest), 0.0f, 1.0f);
  return __builtin_fabsf((u - keys->parameter) * PathLength(path));
}
QR_RETAIL_PORT(0x225AC8, Cond167_SplineDistanceToAgentRef1_Check);
QR_CONDITION_CLASS_TABLE(Cond167_SplineDistanceToAgentRef1,
                         Cond167_SplineDistanceToAgentRef1_Check);
