// The object node's controller word (+276): the one node controller an agent's object node holds,
// and how a new one takes its place. The controller is driven through its class table
// (game/title/controllers/node_controller.h). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct NodeController;

inline constexpr u32 kObjectNodeControllerWord = 276;  // NodeController*, 0 = none

// Hands `controller` to `node`: a controller the node already holds gets Stop, then Destroy with
// flags 3; the new one is stored at +276 and gets Start.
void SetNodeController(void* node, NodeController* controller);
