// The world's collision record of an instance, embedded in its InstanceContext (132 bytes), and the
// operations of it that the instance framework calls. Only the fields the framework touches are
// named; the world's own code fills in the rest. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct ChunkData;
struct InstanceContext;

struct CollisionInformation {
  InstanceContext* owner;
  u8 hulls[20];                // box hull, borrowed hull, ...
  u32 holder;                  // the instance that queries made by the owner skip with it
  u8 rest[104];
};
static_assert(offsetof(CollisionInformation, holder) == 24);
static_assert(sizeof(CollisionInformation) == 132);

// Constructs the record with `owner` as its owner.
CollisionInformation* InitCollisionInformation_(CollisionInformation* info, InstanceContext* owner);
// Destroys the record; bit 0 of `flags` frees it (the context's embedded record is destroyed with 2).
void DestroyObjectCollision(CollisionInformation* info, u32 flags);
// After a move: rebuilds stale hulls and the world box and re-homes the owner in its chunk's
// placement grid; answers the chunk the owner stands in afterwards (0: none).
ChunkData* StepObjectCollision(CollisionInformation* info);
