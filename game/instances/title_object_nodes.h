// The title's object nodes the factory builds for pickups and projectiles (node class 1): the
// pickup node of type-1 objects of sub-kind 8 (InstanceNodeType1, 208 bytes) and the projectile
// node of type-8 objects (InstanceNodeType8, 240 bytes), each allocated and constructed by its own
// code. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkEntry;
struct GameNode;
struct TimeClock;


// A new pickup node built in the entry's chunk, or null when none can be made.
GameNode* NewPickupNode(ChunkEntry* entry);
// A new projectile node, or null when none can be made.
GameNode* NewProjectileNode();
// Switches a pickup or projectile node (by the kind its class answers) to `mode` with that mode's
// set-up; a node of another kind is left as it is.
void FUN_0010a6e8(GameNode* node, TimeClock* clock, u32 mode);
