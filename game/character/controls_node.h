// The controls node (node class 11, 52 bytes) that a playable character gets: a game node holding
// the character's own button bindings. Its class table comes with the executable's data. Game
// fiber only.
#pragma once

#include <stddef.h>

#include "game/instances/game_node.h"
#include "game/sound/controls_handler.h"

inline constexpr u32 kControlsNodeBytes = 52;
inline constexpr u32 kControlsNodeHeld = 1u << 0;

struct ControlsNode {
  GameNode base;             // class table ControlsNodeMethods
  u32 pad;                   // +24 the GamePad driving the controls, 0 none
  ControlsHandler controls;  // the character's own controls
  u32 handler;               // +44 a replacing ControlsHandler (owned); 0: the node's own
  u32 flags;                 // bit 0 held
};
static_assert(offsetof(ControlsNode, controls) == 28);
static_assert(offsetof(ControlsNode, flags) == 48);
static_assert(sizeof(ControlsNode) == kControlsNodeBytes);

// Builds the controls node in the 52 bytes at `memory` (the game node, the character's default
// bindings, not held); answers it.
ControlsNode* CreateButtonBindingsNode(void* memory);
