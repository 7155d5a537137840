// How the agents' readers see a removed instance. The focus itself is read through AwakeFocus
// (game/physics/body_table.h). Game fiber only.
#pragma once

#include "game/agents/instance_node.h"
#include "game/instances/instance_context.h"

// The agents' readers take bit 0 of an instance's flags word (what taking an instance out of the
// game sets, kContextDormant) as "marked removed": they drop what they hold of it.
inline bool ContextMarkedRemoved(const InstanceContext* c) { return (c->flags & kContextDormant) != 0; }

