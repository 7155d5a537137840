// The agent's focus as the agents' readers take it: the focus instance while the focus-instance
// flag is set, dropped the first time it is seen marked removed. Game fiber only.
#pragma once

#include "game/agents/instance_node.h"
#include "game/instances/instance_context.h"

// The agents' readers take bit 0 of an instance's flags word (what taking an instance out of the
// game sets, kContextDormant) as "marked removed": they drop what they hold of it.
inline bool ContextMarkedRemoved(const InstanceContext* c) { return (c->flags & kContextDormant) != 0; }

// The focus instance (null without the flag or without an instance). A focus marked removed is
// dropped (focus 0, both focus flags cleared) and gives null.
inline InstanceContext* AwakeFocus(Agent* agent) {
  InstanceNodePrototype& p = agent->prototype;
  if ((p.flags & kAgentFocusInstance) == 0 || p.focus.instance == nullptr) return nullptr;
  if (ContextMarkedRemoved(p.focus.instance)) {
    p.focus.instance = nullptr;
    p.flags &= ~(kAgentFocusInstance | kAgentFocusPosition);
    return nullptr;
  }
  return p.focus.instance;
}
