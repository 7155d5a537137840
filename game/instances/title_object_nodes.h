// The title's object nodes the factory builds for pickups and projectiles (node class 1): the
// pickup node of type-1 objects of sub-kind 8 (InstanceNodeType1, 208 bytes) and the projectile node
// of type-8 objects (InstanceNodeType8, 240 bytes), each allocated and constructed by its own code.
// Game fiber only.
#pragma once

struct ChunkEntry;
struct GameNode;

// A new pickup node built in the entry's chunk, or null when none can be made.
GameNode* NewPickupNode(ChunkEntry* entry);
// A new projectile node, or null when none can be made.
GameNode* NewProjectileNode();
