// The agent node's focus model as its readers and writers see it: the focus (an object or a point,
// never both), the focus position, and the two agent references with the rule that drops a removed
// instance when it is read (reference 2 kept under the keep bit). The focus object itself is read
// through AwakeFocus (game/physics/body_table.h). Game fiber only.
#pragma once

#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/physics/body_table.h"

// The agents' readers take bit 0 of an instance's flags word (what taking an instance out of the
// game sets, kContextDormant) as "marked removed": they drop what they hold of it.
inline bool ContextMarkedRemoved(const InstanceContext* c) {
  return (c->flags & kContextDormant) != 0;
}

inline constexpr u32 kAgentFocusBits = kAgentFocusInstance | kAgentFocusPosition;
// The focus position (+224) and its flag; also called the player position.
inline constexpr u32 kAgentFocusPositionSet = kAgentPlayerPositionValid;

inline InstanceContext* FocusObject(Agent* agent) { return AwakeFocus(&agent->prototype); }

inline void SetFocusObject(Agent* agent, InstanceContext* instance) {
  agent->prototype.focus.instance = instance;
  agent->prototype.flags = (agent->prototype.flags & ~kAgentFocusBits) | kAgentFocusInstance;
}
inline void SetFocusPoint(Agent* agent, const Vector4& point) {
  agent->prototype.focus.position = point;
  agent->prototype.flags = (agent->prototype.flags & ~kAgentFocusBits) | kAgentFocusPosition;
}
// The focus word stays as it was.
inline void ClearFocus(Agent* agent) { agent->prototype.flags &= ~kAgentFocusBits; }

// The focus position's flag (bit 13, 0x2000) cleared; the point stays.
inline void ClearFocusPosition(Agent* agent) { agent->prototype.flags &= ~kAgentFocusPositionSet; }

// StoreFocusPosition: the point at +224 and flag bit 13; clearing it leaves the point.
inline void StoreFocusPosition(Agent* agent, const Vector4& point) {
  agent->player_position = point;
  agent->prototype.flags |= kAgentFocusPositionSet;
}
inline bool HasFocusPosition(const Agent* agent) {
  return (agent->prototype.flags & kAgentFocusPositionSet) != 0;
}

// Agent reference 1: a removed one is cleared and reads as none.
inline InstanceContext* AgentRef1(Agent* agent) {
  InstanceContext* ref = agent->agent_ref1;
  if (ref != nullptr && ContextMarkedRemoved(ref)) agent->agent_ref1 = ref = nullptr;
  return ref;
}
// Agent reference 2: a removed one is cleared and reads as none, unless `keep` and the node's keep
// bit (flags bit 20) let the removed instance stand.
inline InstanceContext* AgentRef2(Agent* agent, bool keep) {
  InstanceContext* ref = agent->agent_ref2;
  if (ref == nullptr || !ContextMarkedRemoved(ref)) return ref;
  if (keep && (agent->prototype.flags & kAgentKeepRemovedRef2) != 0) return ref;
  agent->agent_ref2 = nullptr;
  return nullptr;
}

// ActiveObjectNode: the instance's object node (class 1) when its agent check (slot 15) answers
// non-zero, else 0; 0 for no instance.
inline Agent* ActiveObjectNode(InstanceContext* instance) {
  if (instance == nullptr) return nullptr;
  GameNode* node = GetGameNode_(&instance->nodes, 1);
  if (node == nullptr || CallClassTableAt(node, GameNode::kTableWord, agent_slot::kMayAct) == 0)
    return nullptr;
  return reinterpret_cast<Agent*>(node);
}

// The agent's owner node (+152), or the agent itself when it has none.
inline Agent* OwnerOrSelf(Agent* agent) {
  return agent->prototype.parent != nullptr ? reinterpret_cast<Agent*>(agent->prototype.parent)
                                            : agent;
}
