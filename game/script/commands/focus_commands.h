// What the focus and agent-reference commands (focus_commands.cpp) share with the focus-position
// and key commands. Game fiber only.
#pragma once

#include "game/agents/instance_node.h"
#include "game/script/key_path.h"

// Stores an instance the command found under a destination code: 0 the focus object, 1 agent
// reference 1, 2 agent reference 2, 3 the focus position (the instance's current position); 4 to 7
// store nothing.
void StoreFoundInstance(Agent* agent, InstanceContext* instance, u32 destination);
