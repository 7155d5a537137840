// The key-path and route conditions: whether the agent has keys, a planned route or a finished
// walk, which key is current (counted from 1), whether it is the last, the route step, the
// progress and counts of its KeyPath (game/script/key_path.h), and whether the agent stands on the
// current or the previous route node. An agent without a KeyPath reads 0.0 everywhere; a route
// node index past the route reads no node.
#include "game/agents/focus.h"
#include "game/agents/route_network.h"
#include "game/script/conditions/condition_frame.h"
#include "game/script/key_path.h"

namespace {

constexpr u32 kNoKey = 255;

Agent* AgentNode(GameNode* node) { return reinterpret_cast<Agent*>(node); }
const KeyPath* Keys(GameNode* node) { return AgentNode(node)->key_path; }
// The agent check (slot 15) first: an agent that fails it reads no KeyPath.
const KeyPath* CheckedKeys(GameNode* node) {
  return CallClassTableAt(node, GameNode::kTableWord, agent_slot::kMayAct) != 0 ? Keys(node)
                                                                                : nullptr;
}

// The on-node test for route node i: 0.0 without a route or that node's point.
f32 OnRouteNode(GameNode* node, const KeyPath* path, u32 i) {
  if (path == nullptr || path->route == nullptr || i >= path->route->count) return 0.0f;
  const RoutePoint* point = GetRoutePoint(path->route, i);
  return point != nullptr ? Truth(FUN_0022c760(point, node)) : 0.0f;
}

}  // namespace

f32 Cond8Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = CheckedKeys(node);
  return path != nullptr ? Truth((path->flags & kKeyPathWrapped) != 0) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond8_IsPathComplete, Cond8Check);

f32 Cond13Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = CheckedKeys(node);
  return path != nullptr ? Truth(path->route != nullptr) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond13_GetRoute, Cond13Check);

f32 Cond14Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = CheckedKeys(node);
  return path != nullptr ? Truth(path->key_count != 0) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond14_GotKeys, Cond14Check);

f32 Cond102Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = CheckedKeys(node);
  return path != nullptr ? static_cast<f32>(path->route_position) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond102_SubPathKeyRaw, Cond102Check);

f32 Cond103Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = CheckedKeys(node);
  if (path == nullptr || path->route == nullptr) return 0.0f;
  return static_cast<f32>(path->route_position);
}
QR_CONDITION_CLASS_TABLE(Cond103_SubPathKey, Cond103Check);

f32 Cond11Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = Keys(node);
  if (path == nullptr || path->key == kNoKey) return 0.0f;
  return static_cast<f32>(path->key + 1u);
}
QR_CONDITION_CLASS_TABLE(Cond11_CurrentKey, Cond11Check);

// Parameter 0 matches no current key (255 + 1 taken modulo 256).
f32 Cond52Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = Keys(node);
  if (path == nullptr) return 0.0f;
  return Truth(ConditionParameter(c) == ((path->key + 1u) & 0xFFu));
}
QR_CONDITION_CLASS_TABLE(Cond52_CurrentKeyEquals, Cond52Check);

f32 Cond154Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = Keys(node);
  return path != nullptr ? Truth(path->key != kNoKey && (path->key & 1u) != 0) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond154_CurrentKeyIsEven, Cond154Check);

// On the owner's keys when the agent has an owner; with no keys any current key is the last.
f32 Cond132Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = OwnerOrSelf(AgentNode(node))->key_path;
  if (path == nullptr || path->key == kNoKey) return 0.0f;
  return Truth(static_cast<s32>(path->key) >= static_cast<s32>(path->key_count) - 1);
}
QR_CONDITION_CLASS_TABLE(Cond132_KeyPathOnLastKey, Cond132Check);

f32 Cond137Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = Keys(node);
  return path != nullptr ? static_cast<f32>(path->key_count) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond137_KeyPathNumKeys, Cond137Check);

f32 Cond134Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = Keys(node);
  return path != nullptr ? path->parameter : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond134_KeyPathProgress, Cond134Check);

f32 Cond135Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = Keys(node);
  return path != nullptr ? static_cast<f32>(path->sub_path_count) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond135_KeyPathByte42, Cond135Check);

f32 Cond20Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = Keys(node);
  return path != nullptr ? OnRouteNode(node, path, path->route_position) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond20_InsideEdgeStartNode, Cond20Check);

// The node before the current one; node 0 is its own predecessor.
f32 Cond21Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const KeyPath* path = Keys(node);
  if (path == nullptr) return 0.0f;
  const u32 i = path->route_position;
  return OnRouteNode(node, path, i != 0 ? i - 1 : 0);
}
QR_CONDITION_CLASS_TABLE(Cond21_InsideEdgeEndNode, Cond21Check);
