// The game resource manager's operations for playable characters: the last step of making an
// instance context, which registers a character in the game controller's player slot of its type
// (or folds a later player start into the living player's placement store), gives it its button
// bindings and follow camera, and then finishes every new context (fixed placements, throttle bias,
// the factory's flags). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkEntry;
struct GameObject;
struct GameResourceManager;
struct InstanceContext;
struct LayoutInstance;

// The finishing operation (the manager's operation at byte 64): the living player's context when
// the new instance was folded into its placement store, else 0. A character type outside 0..6 takes
// no player slot.
InstanceContext* FUN_0012dee0(GameResourceManager* manager, ChunkEntry* entry, GameObject* object,
                              LayoutInstance* record, InstanceContext* context);
// A class operation of the manager that answers 1.
u32 FUN_0013f180();
