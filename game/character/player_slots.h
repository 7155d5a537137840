// The game resource manager's operations for playable characters: the last step of making an
// instance context, which registers a character in the game controller's player slot of its type
// (or folds a later player start into the living player's placement store), gives it its button
// bindings and follow camera, and then finishes every new context (fixed placements, throttle bias,
// the factory's flags); and the manager's camera nodes. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkEntry;
struct GameNode;
struct GameObject;
struct GameResourceManager;
struct InstanceContext;
struct LayoutInstance;
struct LayoutTrigger;

// The finishing operation (the manager's operation at byte 64): the living player's context when
// the new instance was folded into its placement store, else 0. A character type outside 0..6 takes
// no player slot.
InstanceContext* FUN_0012dee0(GameResourceManager* manager, ChunkEntry* entry, GameObject* object,
                              LayoutInstance* record, InstanceContext* context);
// A class operation of the manager that answers 1.
u32 FUN_0013f180();
// The manager's camera-node maker (its operation at byte 48): the factory's camera node, told the
// instance types of the layout's value word (its bit 0 also makes the node always tell), and the
// context on clock 1. Null when the heap refuses the node.
GameNode* FUN_0013f1b8(GameResourceManager* manager, ChunkEntry* entry, const LayoutTrigger* camera,
                       InstanceContext* context);
